// The updater window on the offscreen platform: its shape, its keys, reading the installed
// version record while it is created, and one updater at a time.
#include "updater/Unit1.h"

#include "platform/Exceptions.h"
#include "platform/TopWindows.h"
#include "support/FileBytes.h"
#include "support/RunSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/TestInstall.h"
#include "ui/Application.h"
#include "ui/Fonts.h"
#include "ui/SkinPicture.h"
#include "update/UpdateFiles.h"

#include "UpdaterSystem.h"
#include "UpdaterWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>

namespace {

TEST_F(UpdaterWindowTest, WindowHasItsDesignedShape) {
    WriteRecord("Sumstone\r\nMD5 hash check\r\n0.8.1.1\r\n");
    TForm1 form(U);

    EXPECT_EQ(form.windowTitle(), "Sumstone Updater");
    EXPECT_EQ(form.size(), QSize(220, 460));
    EXPECT_EQ(form.minimumSize(), QSize(220, 460)) << "resizable";
    EXPECT_EQ(form.maximumSize(), QSize(220, 460)) << "resizable";

    // A close box only. Qt::Tool would make it a transient of the application on X11, which
    // takes its entry off the taskbar, so it is a plain window with a customised title bar.
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_EQ(form.windowType(), Qt::Window);
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));

    struct TPlace {
        QWidget* Control;
        QRect Geometry;
    } places[] = {
        {form.background, {0, 0, 220, 460}},
        {form.LogMemo, {8, 50, 210, 77}},
        {form.updatebutton, {16, 8, 185, 25}},
        {form.UpdateList, {8, 149, 209, 297}},
    };
    for (const TPlace& place : places) {
        SCOPED_TRACE(place.Control->metaObject()->className());
        EXPECT_EQ(place.Control->geometry(), place.Geometry);
    }
    // Painted back to front in the order the controls were made.
    const QObjectList order = {form.background,         form.noticelabel, form.LogLabel,
                               form.filestoupdatelabel, form.LogMemo,     form.updatebutton,
                               form.UpdateList};
    EXPECT_EQ(form.children(), order);

    struct TLabel {
        QLabel* Label;
        QPoint Place;
        QString Text;
    } labels[] = {
        {form.LogLabel, {8, 35}, "Log:"},
        {form.filestoupdatelabel, {8, 133}, "Following files will be updated:"},
        {form.noticelabel, {36, 445}, form.noticelabel->text()},
    };
    for (const TLabel& label : labels) {
        SCOPED_TRACE(label.Text.toStdString());
        EXPECT_EQ(label.Label->pos(), label.Place);
        EXPECT_EQ(label.Label->text(), label.Text);
        EXPECT_EQ(label.Label->palette().color(QPalette::WindowText), QColor(Qt::white));
        EXPECT_EQ(label.Label->font().pixelSize(), 11);
    }
    const QFontMetrics metrics(form.noticelabel->font());
    EXPECT_FALSE(form.noticelabel->text().isEmpty());
    EXPECT_FALSE(form.noticelabel->text().contains('\n'));
    EXPECT_LE(metrics.horizontalAdvance(form.noticelabel->text()), 157);
    EXPECT_LE(form.noticelabel->width(), 157);

    // The background picture at its natural size, and the updater icon.
    EXPECT_EQ(form.background->Picture().Size(), QSize(220, 460));
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_TRUE(FDialogs.Boxes.empty());

    EXPECT_EQ(form.updatebutton->text(), "Check for updates");
    EXPECT_TRUE(form.updatebutton->isDefault());
    EXPECT_TRUE(form.updatebutton->isEnabled());
    for (QPlainTextEdit* field : {form.LogMemo, form.UpdateList}) {
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_TRUE(field->toPlainText().isEmpty());
        EXPECT_EQ(field->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(field->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    EXPECT_EQ(form.LogMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form.UpdateList->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(form.UpdateList->palette().color(QPalette::Base),
              form.LogMemo->palette().color(QPalette::Base));

    // Placed where the system puts new windows: the form never moves itself.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(form.testAttribute(Qt::WA_Moved));
    EXPECT_EQ(form.size(), QSize(220, 460));
}

TEST_F(UpdaterWindowTest, EnterPressesTheButtonOnlyWhileItHasTheFocus) {
    WriteRecord("a\r\nb\r\n1.0\r\n");
    // A press starts a whole run, which ends with the button disabled: each key gets a window
    // of its own, in a session of its own, with an update host that refuses at once.
    TPrivateSession session;
    TRefusedPort refused;
    ASSERT_TRUE(session.Valid() && refused.Valid());
    WriteBytes(UpdateHostSettingPath(U), "UpdateHost=" + refused.Host() + "\r\n");

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        TForm1 form(U);
        QSignalSpy clicks(form.updatebutton, &QPushButton::clicked);
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        ASSERT_EQ(QApplication::focusWidget(), form.LogMemo);

        QTest::keyClick(form.LogMemo, Qt::Key_Return);
        QTest::keyClick(form.LogMemo, Qt::Key_Enter);
        EXPECT_EQ(clicks.count(), 0) << "Enter in LogMemo pressed the button";
        EXPECT_TRUE(form.LogMemo->toPlainText().isEmpty());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), form.updatebutton);
        QSignalSpy ended(&form, &TForm1::RunEnded);
        QTest::keyClick(form.updatebutton, key);
        EXPECT_EQ(clicks.count(), 1);
        EXPECT_TRUE(ended.wait(20000)) << "the run did not end";
        EXPECT_FALSE(form.updatebutton->isEnabled()) << "the run did not complete";
    }

    TForm1 form(U);
    QSignalSpy clicks(form.updatebutton, &QPushButton::clicked);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.UpdateList);
    QTest::keyClick(form.UpdateList, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 0) << "Enter in UpdateList pressed the button";
    EXPECT_TRUE(form.UpdateList->toPlainText().isEmpty());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.LogMemo) << "the tab order goes round";
    EXPECT_TRUE(FDialogs.Boxes.empty());
}

TEST_F(UpdaterWindowTest, ReadsTheInstalledRecordAtCreation) {
    struct TCase {
        const char* Name;
        std::string Record;
        std::string Release;
    } cases[] = {
        {"three lines", "Sumstone\r\nMD5 hash check\r\n0.8.1.1\r\n", "0.8.1.1"},
        {"two lines", "Sumstone\r\n0.8\r\n", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteRecord(c.Record);
        TForm1 form(U);
        EXPECT_EQ(ReleaseVersion(form.version), c.Release);
        EXPECT_TRUE(form.updatebutton->isEnabled());
    }
    EXPECT_TRUE(FDialogs.Boxes.empty());
}

TEST_F(UpdaterWindowTest, MissingRecordShowsTheFailureBoxThenTheWindow) {
    TForm1 form(U);
    const TRecordedBox expected{
        TRecordedBox::Failure, "Sumstone Updater",
        // The system's words for a missing file: error 2 on either system.
        QString::fromStdString("Cannot open file \"" + DisplayPath(M + "version.ini") + "\". " +
                               SystemErrorText(2) + ".")};
    ASSERT_EQ(FDialogs.Boxes.size(), 1u);
    EXPECT_EQ(FDialogs.Boxes[0], expected);

    EXPECT_EQ(form.version.Count(), 0u);
    EXPECT_EQ(ReleaseVersion(form.version), "");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.updatebutton->isEnabled());
    EXPECT_TRUE(form.LogMemo->toPlainText().isEmpty());
    EXPECT_TRUE(form.UpdateList->toPlainText().isEmpty());
    EXPECT_EQ(FDialogs.Boxes.size(), 1u);
}

QStringList Lines(const QPlainTextEdit* field) {
    const QString text = field->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// A run under the window, in a session of its own, over an installation with a stand-in
// Sumstone.
class UpdaterWindowRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FSession.Valid());
        SetApplicationTitle(QStringLiteral("Sumstone Updater"));
        RegisterWindowFont();
    }
    TPrivateSession FSession;
    TScriptedDialogs FDialogs;
};

// The window shows what its run reports as it comes: the log, the file list, the run's boxes and
// the failure box; the button goes off only at the run's end.
TEST_F(UpdaterWindowRunTest, ShowsWhatTheRunReports) {
    const QStringList checked = {"Closing Sumstone...", "Sumstone Closed...",
                                 "Checking for updates..."};
    const QStringList ending = {"Opening Sumstone...", "Close Updater..."};
    struct TCase {
        const char* Name;
        std::function<void(TTestInstall&)> Arrange;
        QStringList Log;
        QStringList List;
        std::vector<TRecordedBox> Boxes;  // a failure box by the start of its text
        bool Completed;
    } cases[] = {
        {"update",
         [](TTestInstall& i) {
             i.ServeRelease("0.9", "a.txt\r\nmissing.txt\r\n");
             i.Serve("a.txt", "A");
         },
         checked +
             QStringList{"Updated a.txt",
                         "Not updated missing.txt: the server answered 404 (not found)"} +
             ending,
         {"a.txt", "missing.txt"},
         {},
         true},
        {"same release",
         [](TTestInstall& i) { i.ServeRelease("0.8.1.1", "a.txt\r\n"); },
         checked + ending,
         {},
         {{TRecordedBox::Message, "Sumstone Updater", "Your Sumstone is up-to-date"}},
         true},
        {"no host",
         [](TTestInstall& i) { WriteBytes(i.U + "updater.ini", ""); },
         {},
         {},
         {{TRecordedBox::Failure, "Sumstone Updater", "No update host is set in \""}},
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestInstall install(UPDATER_STAND_IN);
        c.Arrange(install);
        FDialogs.Boxes.clear();
        TForm1 form(install.U);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QSignalSpy ended(&form, &TForm1::RunEnded);
        QTest::mouseClick(form.updatebutton, Qt::LeftButton);
        ASSERT_TRUE(ended.wait(20000)) << "the run did not end";
        if (c.Completed) install.ExpectStart();

        EXPECT_EQ(Lines(form.LogMemo), c.Log);
        EXPECT_EQ(Lines(form.UpdateList), c.List);
        ASSERT_EQ(FDialogs.Boxes.size(), c.Boxes.size());
        for (size_t i = 0; i < c.Boxes.size(); ++i) {
            EXPECT_EQ(FDialogs.Boxes[i].Kind, c.Boxes[i].Kind);
            EXPECT_EQ(FDialogs.Boxes[i].Caption, c.Boxes[i].Caption);
            EXPECT_TRUE(FDialogs.Boxes[i].Text.startsWith(c.Boxes[i].Text))
                << FDialogs.Boxes[i].Text.toStdString();
        }
        EXPECT_EQ(form.updatebutton->isEnabled(), !c.Completed);
    }
}

// Where the package manager keeps the install up to date, the updater stands aside: its log
// says so, the button is off (a click, Enter or Space does nothing), the running Sumstone is not
// asked to quit and nothing is fetched. The same install without the marker updates as before.
TEST_F(UpdaterWindowRunTest, LeavesAPackagedInstallToThePackageManager) {
    TTestInstall install(UPDATER_STAND_IN);
    install.ServeRelease("0.9", "a.txt\r\n");
    install.Serve("a.txt", "A");
    WriteBytes(PackageManagerMarkerPath(install.U), "dpkg\n");
    QProcess running;
    running.start(QString::fromStdString(install.MainProgram()), {});
    ASSERT_TRUE(running.waitForStarted(10000));
    install.ExpectStart();
    ASSERT_TRUE(install.WaitForStarts(1));
    {
        TForm1 form(install.U);
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QSignalSpy ended(&form, &TForm1::RunEnded);
        EXPECT_EQ(Lines(form.LogMemo),
                  QStringList{"The system's software updates keep this Sumstone up to date."});
        EXPECT_FALSE(form.updatebutton->isEnabled());

        QTest::mouseClick(form.updatebutton, Qt::LeftButton);
        QTest::keyClick(form.LogMemo, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        form.updatebuttonClick();
        EXPECT_FALSE(ended.wait(1000)) << "a run started";
        EXPECT_EQ(Lines(form.LogMemo).size(), 1);
    }
    EXPECT_TRUE(install.Fetched().empty());
    EXPECT_TRUE(install.StandIns("quit").empty()) << "Sumstone was asked to quit";
    EXPECT_EQ(running.state(), QProcess::Running);
    EXPECT_EQ(install.Installed("a.txt"), std::nullopt);
    EXPECT_TRUE(FDialogs.Boxes.empty());
    running.kill();
    running.waitForFinished(10000);
}

// While a listed file downloads slowly, the window takes its events: it shows the run's reports
// so far, and another click starts no second run. Closing it stops the run: the file under way
// keeps its old bytes, and the Sumstone that the run asked to quit is started again.
TEST_F(UpdaterWindowRunTest, ClosingTheWindowDuringADownloadStopsTheRun) {
    TTestInstall install(UPDATER_STAND_IN);
    install.ServeRelease("0.9", "a.txt\r\nslow.bin\r\n");
    install.Serve("a.txt", "A");
    install.Serve("slow.bin", std::string(4 << 20, 'S'));
    install.Server->Trickle("slow.bin", 4096);
    WriteBytes(install.M + "slow.bin", "old");
    {
        TForm1 form(install.U);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.updatebutton, Qt::LeftButton);
        const QStringList sofar = {"Closing Sumstone...", "Sumstone Closed...",
                                   "Checking for updates...", "Updated a.txt"};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Lines(form.LogMemo) != sofar && std::chrono::steady_clock::now() < end)
            QTest::qWait(20);
        ASSERT_EQ(Lines(form.LogMemo), sofar);
        ASSERT_TRUE(install.WaitForFetch("slow.bin"));
        EXPECT_EQ(Lines(form.UpdateList), (QStringList{"a.txt", "slow.bin"}));

        QTest::mouseClick(form.updatebutton, Qt::LeftButton);
        form.close();
        EXPECT_FALSE(form.isVisible());
    }
    install.ExpectStart();
    EXPECT_EQ(install.Installed("slow.bin"), "old");
    EXPECT_EQ(install.Installed("a.txt"), "A");
    EXPECT_EQ(install.Fetched(),
              (std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "a.txt", "slow.bin"}))
        << "a second run started";
    EXPECT_TRUE(FDialogs.Boxes.empty());
    EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
}

// A refused certificate is told apart by a second handshake; where the server takes that
// connection and never answers, closing the window still ends the run at once, not at the end
// of the half-minute connect wait.
TEST_F(UpdaterWindowRunTest, ClosingTheWindowDuringAStalledSecondHandshakeEndsTheRunAtOnce) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TTestCertificates certificates(folder.path().toStdString());
    TrustAuthoritiesIn(nullptr);  // the system knows no test authority
    TTestInstall install(UPDATER_STAND_IN, certificates.Server);
    install.ServeRelease("0.9", "a.txt\r\n");
    install.Server->StallConnectionsAfter(1);
    auto form = std::make_unique<TForm1>(install.U);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::mouseClick(form->updatebutton, Qt::LeftButton);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (install.Server->Connections() < 2 && std::chrono::steady_clock::now() < end)
        QTest::qWait(10);
    ASSERT_EQ(install.Server->Connections(), 2) << "the second handshake never began";

    const auto start = std::chrono::steady_clock::now();
    form->close();
    form.reset();  // waits for the run's last step
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    install.ExpectStart();
    EXPECT_TRUE(install.Fetched().empty());
    EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);
    EXPECT_TRUE(FDialogs.Boxes.empty());
    EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
}

// The built updater, started as a program of its own: a second start while it runs shows no
// window, brings the running one forward (TopWindowsTest shows the window coming forward) and
// ends with status 0; once the running one has ended, a start runs again.
TEST(SingleUpdaterTest, ASecondStartEndsAtOnceWhileOneRuns) {
    TPrivateSession session;
    ASSERT_TRUE(session.Valid());
    const QString program = QStringLiteral(SUMSTONE_U "Sumstone Updater");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The plugins beside the built updater are those an install carries, the offscreen one not
    // among them on Windows: it takes this program's.
    environment.insert("QT_PLUGIN_PATH", QLibraryInfo::path(QLibraryInfo::PluginsPath));
    const auto start = [&](QProcess& process) {
        process.setProcessEnvironment(environment);
        process.start(program, {});
        return process.waitForStarted(10000);
    };
    // The title is published once the window shows.
    const auto shown = [] {
        for (int i = 0; i < 200 && !FindTopWindow("Sumstone Updater"); ++i) QTest::qWait(50);
        return FindTopWindow("Sumstone Updater");
    };

    QProcess first;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(shown()) << "the first updater shows no window";

    QProcess second;
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    AskToEnd(first);
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess third;
    ASSERT_TRUE(start(third));
    EXPECT_TRUE(shown()) << "a start after the first had ended shows no window";
    EXPECT_EQ(third.state(), QProcess::Running);
    third.kill();
    third.waitForFinished(10000);
}

}  // namespace
