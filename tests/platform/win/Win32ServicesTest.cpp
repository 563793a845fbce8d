// The platform layer's Windows half against real Win32 (under Wine on the build machine): second
// processes for the named mutex, the quit request and files held open, the shell's "open", and the
// sharing and replacing rules that only Windows has.
#include "digest/HashFile.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileUri.h"
#include "platform/FileWriter.h"
#include "platform/FolderListing.h"
#include "platform/NamedMutex.h"
#include "platform/PathForm.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramNames.h"
#include "platform/ShellStart.h"
#include "platform/TopWindows.h"
#include "platform/win/SenderCheck.h"

#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "support/TitleLoop.h"
#include "support/WindowsChild.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

const std::string Helper = PLATFORM_PROCESS_HELPER;

// The system's own words for `code`, as the failure texts carry them.
std::string Reason(DWORD code) { return SystemErrorText(static_cast<int>(code)); }

class Win32ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Folder.Valid()); }
    std::string Make(const std::string& name, const std::string& bytes) {
        const std::string path = Folder.PathOf(name);
        WriteBytes(path, bytes);
        return path;
    }
    TTempFolder Folder;
};

// A unique name per test run, so that runs side by side never meet.
std::string UniqueName(const std::string& stem) {
    return stem + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(::GetTickCount64());
}

TEST_F(Win32ServicesTest, ANamedMutexIsHeldAcrossProcessesUntilItsLastHolderEnds) {
    const std::string name = UniqueName("mutex");
    EXPECT_FALSE(NamedMutexHeld(name, Folder.Path()));
    TWindowsChild holder(Helper, {"hold-mutex", name, Folder.Path()});
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(holder.ReadLine(), "created");
    EXPECT_TRUE(NamedMutexHeld(name, Folder.Path()));
    {
        const TNamedMutex second(name, Folder.Path());
        EXPECT_EQ(second.Outcome(), TNamedMutex::AlreadyExists);
        holder.WriteLine("end");
        ASSERT_EQ(holder.Wait(), 0);
        // The refused second start holds the name too.
        EXPECT_TRUE(NamedMutexHeld(name, Folder.Path()));
    }
    EXPECT_FALSE(NamedMutexHeld(name, Folder.Path()));
    // Another folder is another set of names.
    TTempFolder other;
    const TNamedMutex here(name, Folder.Path());
    const TNamedMutex there(name, other.Path());
    EXPECT_EQ(here.Outcome(), TNamedMutex::Created);
    EXPECT_EQ(there.Outcome(), TNamedMutex::Created);
}

TEST_F(Win32ServicesTest, AQuitRequestEndsAProgramsLoopAndItsBox) {
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "a box is up" : "no box");
        const std::string title = UniqueName("Sumstone test");
        EXPECT_FALSE(FindTopWindow(title));
        std::vector<std::string> arguments{"publish", title};
        if (modal) arguments.push_back("modal");
        TWindowsChild program(Helper, arguments);
        ASSERT_TRUE(program.Started());
        ASSERT_EQ(program.ReadLine(), "ready");
        EXPECT_TRUE(FindTopWindow(title));
        EXPECT_FALSE(FindTopWindow(title + " "));
        EXPECT_FALSE(FindTopWindow(title.substr(1)));
        EXPECT_TRUE(PostQuit(title));
        if (modal) {
            EXPECT_EQ(program.ReadLine(), "box closed");
        }
        EXPECT_EQ(program.ReadLine(), "exit 0");
        EXPECT_EQ(program.Wait(), 0);
        EXPECT_FALSE(FindTopWindow(title));
        EXPECT_FALSE(PostQuit(title));
    }
}

// Waits, at most ten seconds, until `listener` tells `loop` that requests wait, and takes them in.
TTitleRequests Take(TTitleLoop& loop, TTitleListener& listener) {
    loop.WaitTold(std::chrono::seconds(10));
    return listener.TakeRequests();
}

// Files handed over come in on the listener's own thread, which tells the program and waits
// until the program's thread takes them in; a listener that takes no files refuses them.
TEST_F(Win32ServicesTest, FilesHandedOverArriveWholeAndInOrder) {
    const std::string title = UniqueName("Sumstone files");
    TTitleLoop loop;
    TTitleListener listener(title, true, loop.Ready());
    ASSERT_TRUE(listener.Published());
    const std::vector<std::string> paths{"C:\\a b\\one.txt", "D:/two", "\xc3\xa9t\xc3\xa9.iso"};
    bool handedOver = false;
    std::thread sender([&] { handedOver = PostFiles(title, paths); });
    const TTitleRequests requests = Take(loop, listener);
    sender.join();
    EXPECT_TRUE(handedOver);
    ASSERT_EQ(requests.FileLists.size(), 1u);
    EXPECT_EQ(requests.FileLists[0], paths);
    EXPECT_FALSE(requests.Quit);

    EXPECT_TRUE(PostRaise(title));
    EXPECT_TRUE(Take(loop, listener).Raise);

    // Sent straight to the window, the same request is refused without a sender's window, and
    // with one that belongs to no process any more.
    const HWND window = ::FindWindowA(nullptr, title.c_str());
    ASSERT_NE(window, nullptr);
    std::string bytes = "C:\\a.txt";
    bytes += '\0';
    COPYDATASTRUCT data{};
    data.dwData = 0x53554d46;  // the files request's tag
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = bytes.data();
    const HWND gone =
        ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    ::DestroyWindow(gone);
    for (const HWND from : {HWND(nullptr), gone}) {
        DWORD_PTR answer = TRUE;
        EXPECT_NE(::SendMessageTimeoutA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                                        reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                                        &answer),
                  0);
        EXPECT_EQ(answer, static_cast<DWORD_PTR>(FALSE));
    }
    EXPECT_TRUE(listener.TakeRequests().FileLists.empty());

    const std::string closedTitle = UniqueName("Sumstone no files");
    TTitleListener closed(closedTitle);
    ASSERT_TRUE(closed.Published());
    EXPECT_FALSE(PostFiles(closedTitle, paths));
}

// Paths in the system's form: either separator parts names, a drive or a share is a root, and a
// dropped file's URI gives the path as the shell would, with backslashes.
TEST(WindowsPathFormTest, PathsSplitAtEitherSeparatorAndComeInTheSystemsForm) {
    const struct {
        const char* Path;
        const char* Folder;
        const char* Name;
        size_t Root;
    } cases[] = {
        {"C:\\dl\\a.iso", "C:\\dl", "a.iso", 3},
        {"C:/dl/sub\\a.iso", "C:/dl/sub", "a.iso", 3},
        {"C:\\a.iso", "C:\\", "a.iso", 3},
        {"C:a.iso", "C:", "a.iso", 2},
        {"\\\\server\\share\\a.iso", "\\\\server\\share\\", "a.iso", 15},
        {"//server/share/dl/a.iso", "//server/share/dl", "a.iso", 15},
        {"\\a.iso", "\\", "a.iso", 1},
        {"dl\\a.iso", "dl", "a.iso", 0},
        {"a.iso", "", "a.iso", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathRootLength(c.Path), c.Root) << c.Path;
        EXPECT_EQ(PathFolder(c.Path), c.Folder) << c.Path;
        EXPECT_EQ(PathName(c.Path), c.Name) << c.Path;
    }
    EXPECT_EQ(PathBelow("C:\\dl", "a"), "C:\\dl\\a");
    EXPECT_EQ(PathBelow("C:\\", "a"), "C:\\a");
    EXPECT_EQ(PathBelow("C:", "a"), "C:a");
    EXPECT_EQ(NativePath("Z:/tmp/a b/c"), "Z:\\tmp\\a b\\c");
    EXPECT_TRUE(SamePath("C:\\Users\\Ann", "c:/users/ANN"));
    EXPECT_FALSE(SamePath("C:\\Users\\Ann", "C:\\Users\\Anna"));
    EXPECT_FALSE(SamePath("C:\\Users\\Ann", "C:\\Users-Ann"));

    EXPECT_EQ(LocalPathOfUri("file:///Z:/tmp/a%20b/c%C3%A9.iso"), "Z:\\tmp\\a b\\c\xC3\xA9.iso");
    EXPECT_EQ(LocalPathOfUri("file://server/share/a.iso"), "\\\\server\\share\\a.iso");
    EXPECT_EQ(LocalPathOfUri("file:///tmp/a"), std::nullopt);
}

// Files are answered only for a sender of the same user in the same login session, as its token
// and session tell; one whose identity cannot be read is not answered.
TEST(SenderCheckTest, OnlyTheSameUserInTheSameSessionIsAnswered) {
    const std::optional<TProcessIdentity> own = IdentityOfProcess(::GetCurrentProcessId());
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->User.empty());
    DWORD session = 0;
    ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &session));
    EXPECT_EQ(own->Session, session);

    TProcessIdentity otherUser = *own;
    otherUser.User.back() = static_cast<char>(otherUser.User.back() ^ 1);
    TProcessIdentity otherSession = *own;
    otherSession.Session += 1;
    const struct {
        const char* What;
        std::optional<TProcessIdentity> Own;
        std::optional<TProcessIdentity> Sender;
        bool Answered;
    } cases[] = {
        {"the same user in the same session", own, own, true},
        {"another user", own, otherUser, false},
        {"the same user in another session", own, otherSession, false},
        {"a sender whose identity is unknown", own, std::nullopt, false},
        {"a program that does not know its own", std::nullopt, own, false},
        {"neither known", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Answered(c.Own, c.Sender), c.Answered) << c.What;

    // A window tells its process's identity; no window, or one that is gone, tells none.
    const HWND window =
        ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(IdentityOfWindow(window), own);
    ::DestroyWindow(window);
    EXPECT_EQ(IdentityOfWindow(window), std::nullopt);
    EXPECT_EQ(IdentityOfWindow(nullptr), std::nullopt);
}

// Deny-write sharing is the system's own: a file another process has open for writing cannot be
// opened to digest, and while it is open no writer gets in.
TEST_F(Win32ServicesTest, AFileOpenForWritingElsewhereIsRefusedAndAReadFileHoldsWritersOff) {
    const std::string path = Make("held.txt", "abc");
    {
        TWindowsChild writer(Helper, {"hold-write", path});
        ASSERT_EQ(writer.ReadLine(), "holding");
        try {
            TFileStream stream(path);
            FAIL() << "opened a file held open for writing";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), FileFailureText("open", path, Reason(ERROR_SHARING_VIOLATION)));
        }
        writer.WriteLine("end");
        EXPECT_EQ(writer.Wait(), 0);
    }
    TFileStream stream(path);
    TWindowsChild writer(Helper, {"hold-write", path});
    EXPECT_EQ(writer.ReadLine(), "failed");
    char bytes[4] = {};
    EXPECT_EQ(stream.Read(bytes, sizeof bytes), 3);
    EXPECT_NO_THROW(stream.CheckUnchanged());
    EXPECT_EQ(std::string(bytes, 3), "abc");
}

TEST_F(Win32ServicesTest, AFolderOrAMissingFileIsAnOpenFailureWithTheSystemsReason) {
    const struct {
        std::string Path;
        DWORD Code;
    } cases[] = {
        {Folder.PathOf("missing.txt"), ERROR_FILE_NOT_FOUND},
        {Folder.PathOf("no folder\\file.txt"), ERROR_PATH_NOT_FOUND},
        {Folder.Path(), ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        try {
            TFileStream stream(c.Path);
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), FileFailureText("open", c.Path, Reason(c.Code)));
            EXPECT_NE(e.Message().find("\\"), std::string::npos)
                << "names the path as Windows does";
        }
    }
}

// More than 4 GiB, nearly all of it a hole: the digest goes through every byte the system
// reports, and agrees with the one that Linux gives the same bytes.
TEST_F(Win32ServicesTest, ASparseFileOfMoreThan4GiBHasTheDigestLinuxGives) {
    const std::string path = Folder.PathOf("sparse.bin");
    {
        const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD returned = 0;
        ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        LARGE_INTEGER size;
        size.QuadPart = (int64_t{1} << 32) + 67;
        EXPECT_TRUE(::SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
        EXPECT_TRUE(::SetEndOfFile(file));
        ::CloseHandle(file);
    }
    EXPECT_EQ(HashFile(path), "B8B3B7226036B11E553EB9A4EEC87172");
}

// Names outside any one-byte code page come and go as UTF-8, as the manifest's code page makes
// every 8-bit call take them.
TEST_F(Win32ServicesTest, NamesOutsideTheOneByteCodePagesAreUtf8Bytes) {
    EXPECT_EQ(::GetACP(), 65001u);
    const std::string name = "\xce\xa9mega-\xe6\x97\xa5\xe6\x9c\xac.txt";  // "Ωmega-日本.txt"
    const std::string path = Make(name, "abc");
    EXPECT_EQ(NamesInFolder(Folder.Path()), std::vector<std::string>{name});
    EXPECT_EQ(HashFile(path), "900150983CD24FB0D6963F7D28E17F72");
    // A failure names the file by the same bytes.
    const std::string missing = Folder.PathOf("\xe6\x97\xa5-missing");
    try {
        TFileStream stream(missing);
        ADD_FAILURE() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("\\\xe6\x97\xa5-missing\". "), std::string::npos) << e.Message();
    }
    WriteWholeFile(path, "message digest");
    EXPECT_EQ(ReadBytes(path), "message digest");
    EXPECT_TRUE(NamesInFolder(Folder.PathOf("missing")).empty());
}

// The file writer replaces through a temporary file beside the target: a new file, an existing
// one, and what the system refuses, each leaving nothing of ours behind.
TEST_F(Win32ServicesTest, TheFileWriterReplacesWholeOrLeavesTheOldFile) {
    const std::string fresh = Folder.PathOf("fresh.txt");
    WriteWholeFile(fresh, "new\r\n");
    EXPECT_EQ(ReadBytes(fresh), "new\r\n");

    const std::string old = Make("old.txt", "old bytes");
    {
        TFileWriter writer(old);
        EXPECT_FALSE(writer.WritesInPlace());
        writer.Write("replaced");
        EXPECT_EQ(ReadBytes(old), "old bytes") << "nothing reaches the target before Commit";
        writer.Commit();
    }
    EXPECT_EQ(ReadBytes(old), "replaced");
    {
        TFileWriter writer(old);
        writer.Write("dropped");
    }
    EXPECT_EQ(ReadBytes(old), "replaced") << "a writer without Commit leaves the old file";

    const std::string readOnly = Make("read-only.txt", "keep");
    ASSERT_TRUE(::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        WriteWholeFile(readOnly, "lost");
        ADD_FAILURE() << "wrote a read-only file";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), FileFailureText("create", readOnly, Reason(ERROR_ACCESS_DENIED)));
    }
    EXPECT_EQ(ReadBytes(readOnly), "keep");
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::string nowhere = Folder.PathOf("missing\\file.txt");
    try {
        WriteWholeFile(nowhere, "lost");
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), FileFailureText("create", nowhere, Reason(ERROR_PATH_NOT_FOUND)));
    }

    std::vector<std::string> names = NamesInFolder(Folder.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fresh.txt", "old.txt", "read-only.txt"}));
}

// A leftover of a writer that died is removed by the next writer into that folder; a live
// writer's temporary file is not.
TEST_F(Win32ServicesTest, ALeftoverTemporaryFileGoesAndALiveOneStays) {
    Make(".sumstone-AbCd1234.part", "leftover");
    Make(".sumstone-other.part", "not one of ours");
    TFileWriter live(Folder.PathOf("live.txt"));
    WriteWholeFile(Folder.PathOf("second.txt"), "2");
    std::vector<std::string> names = NamesInFolder(Folder.Path());
    EXPECT_EQ(std::count(names.begin(), names.end(), ".sumstone-AbCd1234.part"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".sumstone-other.part"), 1);
    // The live writer's file, and the second writer's target.
    EXPECT_EQ(names.size(), 3u);
    live.Write("1");
    live.Commit();
    EXPECT_EQ(ReadBytes(Folder.PathOf("live.txt")), "1");
}

// The file that a running program was started from may not be replaced: the system says why, and
// the program's file stays whole.
TEST_F(Win32ServicesTest, ARunningProgramsFileIsRefusedWithTheSystemsReason) {
    const std::string copy = Folder.PathOf("running.exe");
    ASSERT_TRUE(::CopyFileA(Helper.c_str(), copy.c_str(), TRUE));
    const std::string before = ReadBytes(copy);
    TWindowsChild running(copy, {"wait"});
    ASSERT_EQ(running.ReadLine(), "waiting");
    try {
        WriteWholeFile(copy, "not a program");
        ADD_FAILURE() << "replaced a running program";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), FileFailureText("create", copy, Reason(ERROR_SHARING_VIOLATION)));
    }
    EXPECT_EQ(ReadBytes(copy), before);
    running.WriteLine("end");
    EXPECT_EQ(running.Wait(), 0);
    WriteWholeFile(copy, "not a program");
    EXPECT_EQ(ReadBytes(copy), "not a program");
}

TEST_F(Win32ServicesTest, TheShellStartsAProgramInTheCurrentFolderAndNothingElse) {
    char current[MAX_PATH * 4] = {};
    ASSERT_NE(::GetCurrentDirectoryA(sizeof current, current), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryA(Folder.Path().c_str()));
    const bool started = ShellStart(Helper);
    const std::string report = Folder.PathOf("shell-start-report.txt");
    for (int i = 0; i < 2000 && ::GetFileAttributesA(report.c_str()) == INVALID_FILE_ATTRIBUTES;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::SetCurrentDirectoryA(current);
    EXPECT_TRUE(started);
    const std::string text = ReadBytes(report);
    EXPECT_NE(text.find("argc 1\n"), std::string::npos) << text;
    // The folder as the system names it, whatever separators the test's path has.
    std::string folder = Folder.Path();
    std::replace(folder.begin(), folder.end(), '/', '\\');
    EXPECT_NE(text.find("folder " + folder + "\n"), std::string::npos) << text;

    EXPECT_FALSE(ShellStart(Folder.PathOf("missing.exe")));
    EXPECT_FALSE(ShellStart(Folder.Path()));
    EXPECT_FALSE(ShellStart(""));
}

// The program as built, from its layout with the DLLs and the windows platform plugin beside it
// and none found elsewhere, in this test's session (WindowsSessionIsolation): it publishes its
// title, and a quit request ends it with 0. (Wine's null display driver takes its window.)
TEST(Win32ProgramsTest, SumstoneRunsFromItsLayoutAndEndsOnAQuitRequest) {
    // The program's own platform plugin, not the tests' offscreen one, which its layout lacks;
    // an empty value removes the setting.
    _putenv_s("QT_QPA_PLATFORM", "");
    ASSERT_FALSE(FindTopWindow(SumstoneTitle)) << "another Sumstone runs in this session";
    // Only Windows' own folders on the search path: every other DLL must come from beside it.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    _putenv_s("PATH", "C:\\windows\\system32;C:\\windows");
    TWindowsChild sumstone(SUMSTONE_EXE, {});
    _putenv_s("PATH", path.c_str());
    ASSERT_TRUE(sumstone.Started());
    bool found = false;
    for (int i = 0; i < 2000 && !(found = FindTopWindow(SumstoneTitle)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(found) << "Sumstone published no title";
    EXPECT_TRUE(PostQuit(SumstoneTitle));
    EXPECT_EQ(sumstone.Wait(), 0);
    EXPECT_FALSE(FindTopWindow(SumstoneTitle));
}

TEST(Win32ProgramFolderTest, TheProgramFolderHoldsTheRunningExecutable) {
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_STREQ(ExecutableSuffix(), ".exe");
    EXPECT_NE(::GetFileAttributesA((folder + "platform_tests.exe").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

// The system's words, without the full stop and line break that FormatMessage ends them with.
TEST(Win32ErrorTextTest, ReasonsAreTheSystemsWordsTrimmed) {
    for (const DWORD code :
         {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
        const std::string text = Reason(code);
        SCOPED_TRACE(text);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(text.back(), '.');
        EXPECT_NE(text.back(), ' ');
    }
    EXPECT_NE(Reason(ERROR_FILE_NOT_FOUND), Reason(ERROR_ACCESS_DENIED));
}

}  // namespace
