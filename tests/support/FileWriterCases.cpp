/*
 * Puts one file writer through a table of situations and compares the disk afterwards with what
 * each entry expects. For each entry RunFileWriterCases makes a folder, lets Prepare fill it and
 * hand back a TSetup, has WriteAs do the write in a child, and then checks names, bytes, mode,
 * owner and inode. The parent has to stay root, because it gives files away and mounts file
 * systems; only the child changes user. Mounts live in a vector local to one entry, so they are
 * released before the folders are removed.
 */
#include "support/FileWriterCases.h"

#include "platform/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Serves as user id and group id alike, since the helpers pass one number for both.
constexpr uid_t Nobody = 65534;
constexpr uid_t Root = 0;
// The child's umask: not the usual 022, so a new file's mode shows that the kernel applied it.
constexpr mode_t ChildUmask = 027;
const std::string OldBytes = "the old bytes\r\n";

// A small tmpfs mounted over a folder for one case, unmounted when the case ends.
class TMount {
  public:
    // Mounts at once and only records a refusal, which a case reads from Mounted() and turns into
    // a skip. Cases hold the object by unique_ptr, because a copy would unmount the folder in its
    // own destructor too.
    TMount(std::string folder, std::string options)
        : FFolder(std::move(folder)), FOptions(std::move(options)) {
        FMounted = ::mount("tmpfs", FFolder.c_str(), "tmpfs", 0, FOptions.c_str()) == 0;
    }
    ~TMount() {
        if (FMounted) ::umount2(FFolder.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return FMounted; }
    bool MakeReadOnly() {
        return ::mount(nullptr, FFolder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                       FOptions.c_str()) == 0;
    }

  private:
    std::string FFolder;
    std::string FOptions;
    bool FMounted = false;
};

// Also hands an existing folder to another owner: create_directories then changes nothing, and
// only owner and mode are set. The chmod gives the exact bits, whatever this process's umask took
// away at creation.
std::string MakeFolder(const std::string& path, uid_t owner, mode_t mode = 0755) {
    fs::create_directories(path);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    return path;
}

std::string MakeFile(const std::string& path, uid_t owner, mode_t mode) {
    WriteBytes(path, OldBytes);
    // The owner is set before the mode, because a chown can clear set-user-ID and set-group-ID
    // bits, and one case needs 02604.
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    return path;
}

std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What a case's folder holds before the write.
struct TSetup {
    std::string Target{};  // handed to the caller
    std::string Result{};  // the file whose bytes change: the target, or the file its link leads to
    // False means that Result is not there yet: no inode is noted before the write, and no old
    // bytes are looked for after a refusal.
    bool Existing = true;
    bool Skipped = false;  // the system refused the mount the case needs
};

// Any leaves the inode unchecked, as for a new file, which has no earlier one to compare with.
enum class TInode { Any, Same, New };

struct TCase {
    const char* Name;
    uid_t User;
    // Builds the case's files in `folder` (an empty folder owned by root, mode 0755).
    std::function<TSetup(const std::string& folder, std::vector<std::unique_ptr<TMount>>& mounts)>
        Prepare;
    int Refusal;                    // 0 when the write goes through, else the error shown
    mode_t Mode = 0;                // a written file's permission bits
    uid_t Owner = Root;             // a written file's owner and group
    TInode Identity = TInode::Any;  // Same: rewritten in place; New: replaced by another file
};

// Runs `caller` on `target` in a child process as `user`; the outcome comes back through a pipe.
TWriteOutcome WriteAs(const TWriterCaller& caller, const std::string& target, uid_t user) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << SystemErrorText(errno);
        return {};
    }
    TChildProcess child([&](TChildProcess&) {
        ::close(channel[0]);
        // The user goes last: once setuid has given up root, the other two calls would be refused.
        // Exit code 10 marks a failed change of user, 11 a report not written whole.
        if (user != Root &&
            (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            return 10;
        ::umask(ChildUmask);
        const TWriteOutcome outcome = caller.Write(target);
        // One character, then the text: a refusal with the text "No space" travels as "0No space"
        // and is split after the first character.
        const std::string report = (outcome.Written ? "1" : "0") + outcome.Failure;
        return ::write(channel[1], report.data(), report.size()) ==
                       static_cast<ssize_t>(report.size())
                   ? 0
                   : 11;
    });
    ::close(channel[1]);
    // The pipe is read only after the child has ended, so a report has to fit in the pipe's
    // buffer. The parent's own write end must be closed before the reading loop, or read would
    // wait for more instead of returning 0.
    const int code = child.Wait();
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) report.append(buffer, got);
    ::close(channel[0]);
    EXPECT_EQ(code, 0) << "the writing child failed";
    if (report.empty()) return {};
    return {report[0] == '1', report.substr(1)};
}

const std::vector<TCase>& Cases() {
    using TMounts = std::vector<std::unique_ptr<TMount>>;
    static const std::vector<TCase> cases = {
        {"new file", Nobody,
         [](const std::string& f, TMounts&) {
             MakeFolder(f, Nobody);
             // No file exists yet, so the umask decides the mode: 0666 & ~027 = 0640.
             return TSetup{f + "/new.txt", f + "/new.txt", false};
         },
         0, 0666 & ~ChildUmask, Nobody, TInode::Any},
        {"new file in a folder the user may not write", Nobody,
         [](const std::string& f, TMounts&) {
             // The folder is still root's with mode 0755, so the user can enter it but make no
             // name in it.
             return TSetup{f + "/new.txt", f + "/new.txt", false};
         },
         EACCES},
        {"existing writable file keeps its mode", Nobody,
         [](const std::string& f, TMounts&) {
             MakeFolder(f, Nobody);
             // A new file made with these bits would lose some to the umask (0604 & ~027 = 0600),
             // so finding 0604 afterwards shows that the old mode was put back explicitly.
             MakeFile(f + "/kept.txt", Nobody, 0604);
             return TSetup{f + "/kept.txt", f + "/kept.txt"};
         },
         0, 0604, Nobody, TInode::New},
        {"file of mode 0444", Nobody,
         [](const std::string& f, TMounts&) {
             MakeFolder(f, Nobody);
             // The user owns the folder and could rename a new file over this one, so the refusal
             // has to come from the file's own missing write bits.
             MakeFile(f + "/protected.txt", Nobody, 0444);
             return TSetup{f + "/protected.txt", f + "/protected.txt"};
         },
         EACCES},
        {"read-only file system", Nobody,
         [](const std::string& f, TMounts& mounts) {
             // Mounted before the files are made, as the mount would hide them, and made read-only
             // after. Owner and mode 0666 would permit the write, which leaves the file system as
             // the reason for refusal.
             auto& mount = mounts.emplace_back(std::make_unique<TMount>(f, "size=64k,mode=0755"));
             if (!mount->Mounted()) return TSetup{.Skipped = true};
             MakeFolder(f, Nobody);
             MakeFile(f + "/frozen.txt", Nobody, 0666);
             if (!mount->MakeReadOnly()) return TSetup{.Skipped = true};
             return TSetup{f + "/frozen.txt", f + "/frozen.txt"};
         },
         EROFS},
        // The link's folder takes no new name: the temporary file must go beside the file.
        {"symbolic link to a file in another folder", Nobody,
         [](const std::string& f, TMounts&) {
             MakeFolder(f + "/files", Nobody);
             MakeFile(f + "/files/real.txt", Nobody, 0640);
             MakeFolder(f + "/links", Root);
             // A relative link is resolved from the folder that holds it, here
             // links/../files/real.txt.
             fs::create_symlink("../files/real.txt", f + "/links/link.txt");
             return TSetup{f + "/links/link.txt", f + "/files/real.txt"};
         },
         0, 0640, Nobody, TInode::New},
        {"name of 250 bytes", Nobody,
         [](const std::string& f, TMounts&) {
             MakeFolder(f, Nobody);
             // 246 + 4 = 250 bytes. With the usual limit of 255, a temporary name that adds more
             // than 5 bytes to this one does not fit.
             const std::string path = f + "/" + std::string(246, 'n') + ".txt";
             MakeFile(path, Nobody, 0640);
             return TSetup{path, path};
         },
         0, 0640, Nobody, TInode::New},
        {"folder not writable, file writable", Nobody,
         [](const std::string& f, TMounts&) {
             // The folder stays root's, so no temporary file can be made beside this one; its
             // write bit for the owner leaves rewriting in place.
             MakeFile(f + "/open.txt", Nobody, 0646);
             return TSetup{f + "/open.txt", f + "/open.txt"};
         },
         0, 0646, Nobody, TInode::Same},
        // Room for the temporary file's name but none for its bytes.
        {"full file system", Nobody,
         [](const std::string& f, TMounts& mounts) {
             auto& mount = mounts.emplace_back(std::make_unique<TMount>(f, "size=64k,mode=0755"));
             if (!mount->Mounted()) return TSetup{.Skipped = true};
             MakeFolder(f, Nobody);
             MakeFile(f + "/full.txt", Nobody, 0644);
             std::FILE* filler = std::fopen((f + "/filler").c_str(), "wb");
             const std::string block(4096, 'f');
             // Flushing each block brings the kernel's refusal out here instead of leaving it in
             // the stdio buffer. At 64k the loop ends after at most 16 blocks of 4096 bytes.
             while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                    std::fflush(filler) == 0) {
             }
             std::fclose(filler);
             return TSetup{f + "/full.txt", f + "/full.txt"};
         },
         ENOSPC},
        // The kernel's rule for links in a shared sticky folder such as /tmp: another user's
        // link there is not followed, so that user cannot aim a save at this user's files.
        {"another user's link in a shared sticky folder", Nobody,
         [](const std::string& f, TMounts&) {
             MakeFolder(f + "/home", Nobody);
             MakeFile(f + "/home/.profile", Nobody, 0644);
             MakeFolder(f + "/shared", Root, 01777);
             fs::create_symlink("../home/.profile", f + "/shared/report.txt");
             // lchown changes the link itself, not the file behind it. Its owner, 65533, is
             // neither the writing user nor the folder's owner, root; a match with either would
             // let the link be followed.
             EXPECT_EQ(::lchown((f + "/shared/report.txt").c_str(), Nobody - 1, Nobody - 1), 0);
             return TSetup{f + "/shared/report.txt", f + "/home/.profile"};
         },
         EACCES},
        {"own link in a shared sticky folder", Nobody,
         [](const std::string& f, TMounts&) {
             MakeFolder(f + "/home", Nobody);
             MakeFile(f + "/home/report.txt", Nobody, 0640);
             MakeFolder(f + "/shared", Root, 01777);
             fs::create_symlink("../home/report.txt", f + "/shared/report.txt");
             EXPECT_EQ(::lchown((f + "/shared/report.txt").c_str(), Nobody, Nobody), 0);
             return TSetup{f + "/shared/report.txt", f + "/home/report.txt"};
         },
         0, 0640, Nobody, TInode::New},
        // Room for bytes but none for another name: the old file must stay whole, not be
        // written in place.
        {"file system with no free inode", Nobody,
         [](const std::string& f, TMounts& mounts) {
             auto& mount =
                 mounts.emplace_back(std::make_unique<TMount>(f, "size=1m,nr_inodes=16,mode=0755"));
             if (!mount->Mounted()) return TSetup{.Skipped = true};
             MakeFolder(f, Nobody);
             MakeFile(f + "/log.txt", Nobody, 0644);
             // Empty files use up inodes but no data space. The mount's root folder and log.txt
             // already count among the 16, so at most 14 fillers fit.
             for (int i = 0;; ++i) {
                 const int filler = ::open((f + "/filler" + std::to_string(i)).c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL, 0644);
                 if (filler < 0) {
                     // Makes sure that the loop ended for lack of inodes and not for another
                     // reason.
                     EXPECT_EQ(errno, ENOSPC);
                     break;
                 }
                 ::close(filler);
             }
             return TSetup{f + "/log.txt", f + "/log.txt"};
         },
         ENOSPC},
        {"another user's file, replaced by the superuser", Root,
         [](const std::string& f, TMounts&) {
             // A plain new file of root's would have another owner and no set-group-ID bit, so
             // both must be carried over from the old file.
             MakeFile(f + "/theirs.txt", Nobody, 02604);
             return TSetup{f + "/theirs.txt", f + "/theirs.txt"};
         },
         0, 02604, Nobody, TInode::New},
    };
    return cases;
}

}  // namespace

void RunFileWriterCases(const TWriterCaller& caller) {
    char pattern[] = "/tmp/sumstone-writer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    // mkdtemp makes the folder with mode 0700, which would keep the unprivileged child from
    // reaching its case folder.
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    std::vector<std::string> skipped;
    int index = 0;
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const std::string folder = base + "/case" + std::to_string(index++);
        MakeFolder(folder, Root);
        // Local to the loop body, so that a continue unmounts as well.
        std::vector<std::unique_ptr<TMount>> mounts;
        const TSetup setup = c.Prepare(folder, mounts);
        if (setup.Skipped) {
            skipped.push_back(c.Name);
            continue;
        }
        struct stat before {};
        if (setup.Existing) {
            ASSERT_EQ(::stat(setup.Result.c_str(), &before), 0);
        }
        const std::set<std::string> namesBefore = NamesIn(FolderOf(setup.Result));

        const TWriteOutcome outcome = WriteAs(caller, setup.Target, c.User);

        std::set<std::string> namesAfter = namesBefore;
        // A successful write may add the file's own name and no other; for an existing file the
        // insert changes nothing.
        if (c.Refusal == 0) namesAfter.insert(fs::path(setup.Result).filename().string());
        EXPECT_EQ(NamesIn(FolderOf(setup.Result)), namesAfter) << "a temporary file stayed";
        if (setup.Target != setup.Result) {
            EXPECT_TRUE(fs::is_symlink(setup.Target)) << "the link did not stay";
        }
        if (c.Refusal != 0) {
            EXPECT_FALSE(outcome.Written);
            if (setup.Existing) {
                EXPECT_EQ(ReadBytes(setup.Result), OldBytes);
            }
            if (caller.NamesFailure) {
                // The text must name the path that the user gave, so the link and not the file
                // behind it, in quotes and followed by a full stop and a space.
                EXPECT_NE(outcome.Failure.find('"' + DisplayPath(setup.Target) + "\". "),
                          std::string::npos)
                    << outcome.Failure;
                EXPECT_NE(outcome.Failure.find(SystemErrorText(c.Refusal)), std::string::npos)
                    << outcome.Failure;
            }
            continue;
        }
        EXPECT_TRUE(outcome.Written) << outcome.Failure;
        EXPECT_EQ(ReadBytes(setup.Result), caller.Bytes);
        struct stat after {};
        ASSERT_EQ(::stat(setup.Result.c_str(), &after), 0);
        // The mask drops the file type but keeps the set-id and sticky bits, which 02604 depends
        // on.
        EXPECT_EQ(after.st_mode & 07777, c.Mode);
        EXPECT_EQ(after.st_uid, c.Owner);
        EXPECT_EQ(after.st_gid, c.Owner);
        if (c.Identity == TInode::Same) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
        } else if (c.Identity == TInode::New) {
            EXPECT_NE(after.st_ino, before.st_ino) << "not replaced by a new file";
        }
    }
    std::error_code ignored;
    fs::remove_all(base, ignored);
    // A skip is reported only when nothing failed, so that it cannot cover up a failure.
    if (!skipped.empty() && !::testing::Test::HasFailure()) {
        std::string names;
        for (const std::string& name : skipped) names += (names.empty() ? "" : ", ") + name;
        GTEST_SKIP() << "the other cases passed; the system refused the mount for: " << names;
    }
}
