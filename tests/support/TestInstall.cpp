#include "support/TestInstall.h"

#include "platform/ProgramFolder.h"
#include "platform/TopWindows.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An array rather than a pointer, so that sizeof gives its length in Fetched.
constexpr char Prefix[] = "/Sumstone/update/";

// Polls `done` until it holds; false when `wait` passes first.
template <class Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Tested before the time, so a wait of zero still checks once and a condition met during
        // the last sleep counts.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace

TTestInstall::TTestInstall(const std::string& standIn, std::optional<TTlsIdentity> tls) {
    // ADD_FAILURE does not leave the constructor, so the return is needed; M stays empty and
    // Server null.
    if (!FRoot.Valid()) {
        ADD_FAILURE() << "no folder for the installation";
        return;
    }
    M = FRoot.PathOf("M/");
    U = M + "Update/";
    ServerFolder = FRoot.PathOf("server/");
    // Makes M and U on the way, which the writes below need.
    fs::create_directories(U + "updates");
    fs::create_directories(ServerFolder);
    WriteBytes(M + "version.ini", InstalledRecord);
    // Turns a failed copy into a test failure with its message instead of an exception.
    std::error_code copied;
    fs::copy_file(standIn, MainProgram(), copied);
    EXPECT_FALSE(copied) << "the stand-in Sumstone could not be copied: " << copied.message();
    fs::permissions(MainProgram(), fs::perms::owner_exec, fs::perm_options::add, copied);
    Server = std::make_unique<TTestHttpServer>(ServerFolder, Prefix, std::move(tls));
    // Has to follow the server's start, since the system picks the port only then.
    SetHost(Server->Host());
}

std::string TTestInstall::MainProgramName() { return std::string("Sumstone") + ExecutableSuffix(); }

// Waiting for the starts comes first, because EndStandIns can end only those that have noted their
// process id in the log.
TTestInstall::~TTestInstall() {
    // A run that reached its end started a stand-in that may not have noted it yet.
    EXPECT_TRUE(WaitForStarts(FExpectedStarts)) << "a started Sumstone never came up";
    EndStandIns();
    Server.reset();
}

void TTestInstall::SetHost(const std::string& host, const std::string& publicKey) {
    // Replaces the whole file, so a later call without a key also removes a key set before.
    WriteBytes(U + "updater.ini", "UpdateHost=" + host + "\r\n" +
                                      (publicKey.empty() ? "" : "PublicKey=" + publicKey + "\r\n"));
}

void TTestInstall::Serve(const std::string& name, const std::string& bytes) {
    // `name` may contain folders, which are made here as needed.
    fs::create_directories(fs::path(ServerFolder + name).parent_path());
    WriteBytes(ServerFolder + name, bytes);
}

void TTestInstall::ServeRelease(const std::string& release, const std::string& list) {
    Serve("versioninfo.ini", ServerRecord(release));
    Serve("update" + release + ".upd", list);
}

std::optional<std::string> TTestInstall::Installed(const std::string& name) const {
    if (!fs::is_regular_file(M + name)) return std::nullopt;
    return ReadBytes(M + name);
}

std::vector<std::string> TTestInstall::Fetched() const {
    std::vector<std::string> names;
    for (const THttpRequest& request : Server->Requests()) {
        // rfind from position 0 can match only at the start, so this means "begins with".
        const bool below = request.Target.rfind(Prefix, 0) == 0;
        // sizeof counts the closing NUL, hence 18 - 1 = 17 characters to drop:
        // "/Sumstone/update/versioninfo.ini" becomes "versioninfo.ini". Escapes and queries stay
        // as sent.
        names.push_back(below ? request.Target.substr(sizeof Prefix - 1) : request.Target);
    }
    return names;
}

bool TTestInstall::WaitForFetch(const std::string& name, std::chrono::milliseconds wait) const {
    return WaitUntil(
        [&] {
            for (const std::string& fetched : Fetched())
                if (fetched == name) return true;
            return false;
        },
        wait);
}

std::vector<TProcessId> TTestInstall::StandIns(const std::string& what) const {
    std::vector<TProcessId> pids;
    // Read afresh on each call, so polling sees new notes.
    std::istringstream log(ReadBytes(M + "stand-in.log"));
    std::string note;
    TProcessId pid;
    // Takes pairs of a word and a process id; a last note whose id is still missing ends the loop
    // and is found by a later call.
    while (log >> note >> pid)
        if (note == what) pids.push_back(pid);
    return pids;
}

bool TTestInstall::WaitForNotes(const std::string& what, size_t count,
                                std::chrono::milliseconds wait) const {
    return WaitUntil([&] { return StandIns(what).size() >= count; }, wait);
}

std::vector<TProcessId> TTestInstall::Unended() const {
    // Those that noted "started" but neither "quit" nor "timeout"; a "refused" note does not count
    // as an end.
    std::set<TProcessId> ended;
    for (const char* what : {"quit", "timeout"})
        for (TProcessId pid : StandIns(what)) ended.insert(pid);
    std::vector<TProcessId> unended;
    for (TProcessId pid : StandIns("started"))
        if (!ended.count(pid)) unended.push_back(pid);
    return unended;
}

void TTestInstall::EndStandIns() {
    // M is empty when the constructor gave up, and then there is nothing to end.
    if (M.empty()) return;
    WaitUntil(
        [&] {
            if (Unended().empty()) return true;
            PostQuit("Sumstone");
            return false;
        },
        5s);
    // Works from a fresh list, so the outcome of the wait above need not be checked.
    for (TProcessId pid : Unended()) KillProcess(pid);
}
