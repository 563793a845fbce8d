// The file writer: the one way the programs create or replace a file, refusing what the system
// would refuse and, wherever the folder allows, leaving the old file whole when a write fails.
#pragma once

#include <memory>
#include <string>
#include <string_view>

// Replaces one file. The bytes go to a short temporary file in the target's folder, open to this
// user alone until Commit renames it over the target; a failure before that leaves the old file
// as it was. A symbolic link is followed as the kernel's rule for shared folders would let this
// user follow it: in a sticky folder that everybody may write (/tmp), only the user's own links
// and the folder owner's. The file it leads to is replaced and the link stays. A replaced file
// keeps its permission bits, and its owner and group where the process may set them; a new file
// gets the system's default mode for new files. When the folder refuses new names to this user
// but the target may be written, the target is written in place (see WritesInPlace); a folder
// out of room for another file (a full disk or quota) fails the write, the old file whole.
class TFileWriter {
  public:
    // Checks the target and prepares the write; nothing is written yet. Throws EFCreateError
    // (naming `target`, with the system's reason) when an existing target may not be written
    // (its mode, a read-only file system, an immutable file, a folder), when `target` is a link
    // that the rule above does not follow ("Permission denied"), when no temporary file can be
    // made for want of room ("No space left on device", "Disk quota exceeded"), or when neither
    // a temporary file nor the target can be created (the folder is missing or not writable).
    explicit TFileWriter(const std::string& target);
    // Without a successful Commit: removes the temporary file, leaving the target as it was; in
    // place, the target keeps what was written so far.
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    // Appends bytes. In place, the first call empties the target first. Throws EWriteError on
    // failure (disk full, an I/O error).
    void Write(std::string_view bytes);
    // True when no temporary file could be made, so the bytes go straight into the target and a
    // failure may leave it emptied or partly written.
    bool WritesInPlace() const;
    // Puts the written bytes in place: flushed to the disk, then renamed over the target (or, in
    // place, the target cut to what was written). Throws EWriteError when the bytes cannot be
    // flushed and EFCreateError when the rename fails; the target is then as it was (in place:
    // possibly partly written) and no temporary file is left.
    void Commit();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Removes from `folder` the temporary files that writers killed before their end (an updater
// killed while it fetched) left there, as every writer does in the folder it writes to; a live
// writer's file stays. Best effort: what cannot be removed stays. Never throws but for memory.
void RemoveWriteLeftovers(const std::string& folder);

// Replaces `target` by `bytes` through a TFileWriter. Throws as TFileWriter does.
void WriteWholeFile(const std::string& target, std::string_view bytes);
