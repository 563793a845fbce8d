// An installation of Sumstone in a fresh folder and the update server that serves its releases,
// for the tests of the updater's run and window.
#pragma once

#include "support/ProcessIds.h"
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The installed version record that every installation starts with.
inline const std::string InstalledRecord = "Sumstone\r\nMD5 hash check\r\n0.8.1.1\r\n";

// A server version record naming `release`, in the form of the installed one.
inline std::string ServerRecord(const std::string& release) {
    return "Sumstone\r\nMD5 hash check\r\n" + release + "\r\n";
}

// M holds version.ini and a stand-in Sumstone (MainProgramName), U = M/Update holds updates/ and
// the update-host setting (pointing at the server), and the server's folder is served below
// "/Sumstone/update/". The stand-in notes in M/stand-in.log when it starts and ends; the
// installation ends every stand-in it knows of when it goes.
class TTestInstall {
  public:
    // `standIn`: the program that is copied in as M + MainProgramName(). Served over https with
    // `tls`, where given. Fails the test (and leaves M empty) when the folders cannot be made.
    explicit TTestInstall(const std::string& standIn,
                          std::optional<TTlsIdentity> tls = std::nullopt);
    // Waits for the stand-ins counted by ExpectStart to come up, then ends every one that runs.
    ~TTestInstall();
    TTestInstall(const TTestInstall&) = delete;
    TTestInstall& operator=(const TTestInstall&) = delete;

    // Writes U/updater.ini naming `host` and, where given, the publisher's `publicKey`.
    void SetHost(const std::string& host, const std::string& publicKey = "");
    // Puts `bytes` on the server as `name` (a path below the update base URL).
    void Serve(const std::string& name, const std::string& bytes);
    // Puts a server version record naming `release` and that release's file list on the server.
    void ServeRelease(const std::string& release, const std::string& list);

    // The bytes of M + `name`; nothing when that is no file.
    std::optional<std::string> Installed(const std::string& name) const;
    // The names asked of the server, in order, without the base URL's path.
    std::vector<std::string> Fetched() const;
    // True once the server was asked for `name`; false when that does not happen in `wait`.
    bool WaitForFetch(const std::string& name,
                      std::chrono::milliseconds wait = std::chrono::seconds(10)) const;

    // The stand-ins that noted `what` ("started", "refused", "quit", "timeout"), by process id,
    // in order.
    std::vector<TProcessId> StandIns(const std::string& what) const;
    // True once `count` stand-ins have noted `what`; false when that does not happen in `wait`.
    bool WaitForNotes(const std::string& what, size_t count,
                      std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
    // True once `count` stand-ins have started; false when that does not happen in `wait`.
    bool WaitForStarts(size_t count,
                       std::chrono::milliseconds wait = std::chrono::seconds(10)) const {
        return WaitForNotes("started", count, wait);
    }
    // Counts a stand-in started by a run or by the test, to be awaited and ended with the
    // installation.
    void ExpectStart() { ++FExpectedStarts; }

    // "Sumstone" with the system's suffix for programs: the main program's name in M.
    static std::string MainProgramName();
    // M + MainProgramName().
    std::string MainProgram() const { return M + MainProgramName(); }

  private:
    // First, so that it goes last, with everything in it.
    TTempFolder FRoot{"sumstone-install"};

  public:
    std::string M, U, ServerFolder;
    std::unique_ptr<TTestHttpServer> Server;

  private:
    std::vector<TProcessId> Unended() const;
    // Asks every stand-in still running to quit, as a run does, and kills what does not.
    void EndStandIns();

    size_t FExpectedStarts = 0;
};
