// The cases of replacing a user's file, run through each program's caller of the file writer
// (Save Log, a listed-file download, the installed record's rewrite), so that all of them meet
// one policy as an ordinary user meets it.
#pragma once

#include <functional>
#include <string>

// What a caller's user learns of one write.
struct TWriteOutcome {
    bool Written = false;
    std::string Failure;  // the failure text shown, where the caller shows one
};

struct TWriterCaller {
    // Writes the caller's bytes to `target` the way the program does. Runs in a child process,
    // as the case's user; must not throw.
    std::function<TWriteOutcome(const std::string& target)> Write;
    std::string Bytes;          // what a successful write leaves in the file
    bool NamesFailure = false;  // a failure text names the file and the system's reason
};

// Runs every case through `caller`, each in a fresh folder and a child process: as the
// unprivileged user 65534 with umask 027, or as root where the case says so. The cases that
// need a file system mounted for them (read-only, full) are skipped, with a note, where the
// system refuses the mount; the test is then reported as skipped if nothing else failed.
void RunFileWriterCases(const TWriterCaller& caller);
