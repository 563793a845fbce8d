// What the update run's tests share: a view that records what the run reports, the logs a run
// writes, and a fixture with a session of its own over an installation with the stand-in
// Sumstone.
#pragma once

#include "update/UpdateRun.h"

#include "platform/Exceptions.h"
#include "platform/LineList.h"
#include "support/RunSupport.h"
#include "support/TestInstall.h"
#include "update/UpdateFiles.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

// Log lines and boxes in a failure's message as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& lines, std::ostream* out) {
    *out << "{\n";
    for (const QString& line : lines) *out << "  \"" << line.toStdString() << "\"\n";
    *out << "}";
}

const QString UpToDate = QStringLiteral("Your Sumstone is up-to-date");
const QString NoList = QStringLiteral("Error, we will have it fixed soon.");

// The log of a run that never got the server's record, for `reason`, and the start of every
// other one.
inline QStringList NotFetchedLog(const QString& reason) {
    return {"Closing Sumstone...", "Sumstone Closed...",
            "Server version record not fetched: " + reason, "Opening Sumstone...",
            "Close Updater..."};
}
const QString NotFound = QStringLiteral("the server answered 404 (not found)");
const QString Refused = QStringLiteral("the connection was refused");
const QStringList CheckStartLog = {"Closing Sumstone...", "Sumstone Closed...",
                                   "Checking for updates..."};

// The log of a run that checked for updates and logged `lines` before it ended.
inline QStringList CheckedLogWith(const QStringList& lines) {
    return CheckStartLog + lines + QStringList{"Opening Sumstone...", "Close Updater..."};
}

// The log of a run that checked and fetched `updated` (in slot order) before it ended.
inline QStringList CheckedLog(const QStringList& updated = {}) {
    QStringList lines;
    for (const QString& path : updated) lines << "Updated " + path;
    return CheckedLogWith(lines);
}

// What a run reported, as a window would have shown it.
struct TRun {
    QStringList Log;
    QStringList List;
    bool ButtonEnabled = true;
    QStringList Boxes;                   // message boxes, in order
    std::vector<QStringList> LogAtBox;   // the log as it stood when each box came up
    std::optional<std::string> Failure;  // the failure the run ended at, by its message
};

// Records every report of a run; safe to read while the run goes on in a thread of its own.
class TRecordingView : public TUpdateView {
  public:
    void Log(const std::string& line) override {
        std::lock_guard lock(FLock);
        FRun.Log << QString::fromLocal8Bit(line);
    }
    void ShowMessage(const std::string& text, std::stop_token) override {
        std::lock_guard lock(FLock);
        FRun.Boxes << QString::fromLocal8Bit(text);
        FRun.LogAtBox.push_back(FRun.Log);
    }
    void ShowFileList(const TLineList& list) override {
        std::lock_guard lock(FLock);
        FRun.List.clear();
        for (size_t i = 0; i < list.Count(); ++i) FRun.List << QString::fromLocal8Bit(list.Line(i));
    }
    void DisableButton() override {
        std::lock_guard lock(FLock);
        FRun.ButtonEnabled = false;
    }
    void ShowFailure(std::exception_ptr failure) override {
        std::lock_guard lock(FLock);
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& e) {
            FRun.Failure = e.Message();
        } catch (const std::exception& e) {
            FRun.Failure = std::string("not an Exception: ") + e.what();
        }
    }

    TRun Reported() const {
        std::lock_guard lock(FLock);
        return FRun;
    }

  private:
    mutable std::mutex FLock;
    TRun FRun;
};

// The installed version record as the window reads it.
inline TLineList InstalledRecordOf(const TTestInstall& install) {
    TLineList record;
    record.LoadFromFile(InstalledRecordPath(install.U));
    return record;
}

class UpdateRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FSession.Valid());
        ASSERT_TRUE(FRefused.Valid());
    }

    // Runs a whole update over `install` at `pace` on this thread, `beforeRun` once the
    // installed record was read, and returns what the run reported.
    TRun RunOver(TTestInstall& install, const std::function<void()>& beforeRun = {},
                 const TDownloadPace& pace = {}) {
        TRecordingView view;
        TUpdateRun run(install.U, InstalledRecordOf(install), view);
        run.Pace = pace;
        if (beforeRun) beforeRun();
        run.Run({});
        const TRun reported = view.Reported();
        // The button goes off at the run's last step, which starts Sumstone again.
        if (!reported.ButtonEnabled) install.ExpectStart();
        return reported;
    }

    TPrivateSession FSession;
    TRefusedPort FRefused;
};

// An installation with the stand-in Sumstone.
class TInstall : public TTestInstall {
  public:
    explicit TInstall(std::optional<TTlsIdentity> tls = std::nullopt)
        : TTestInstall(UPDATER_STAND_IN, std::move(tls)) {}
};

// The names in folder `folder`, but the stand-in's notes.
inline std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "stand-in.log")
            names.insert(entry.path().filename().string());
    return names;
}
