// The Windows drives on a real file system (under Wine here): names resolved
// beneath the drive's folder from handles held for the run, exclusive
// creation, renames that never replace, a cut-off rename completed, what a
// replaced file keeps, long paths, another program holding a file, the room
// on a drive, and the removal of unfinished files.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "dos_fs.h"
#include "files.h"
#include "pc.h"
#include "under_wine.h"

namespace fs = std::filesystem;

namespace {

// Removes a folder and all in it, through \\?\ paths of any depth (the
// C++ library's remove_all stops at the old path limit here).
void remove_tree(const std::wstring& dir) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = d.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = dir + L"\\" + name;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(h, &d));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

class Win32Drives : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // The \\?\ form, so that the deep folders of a test can be removed too.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '-';
        root_ = fs::path(L"\\\\?\\" + std::wstring(tmp)) /
                ("3dfxwrec-test-" + std::to_string(GetCurrentProcessId()) + "-" + name);
        remove_tree(root_.wstring());
        fs::create_directories(root_ / "Games" / "Wreck");
        host::machine_reset();
        host::drives_reset();
        std::string error;
        ASSERT_TRUE(host::drives_map('C', root_.u8string(), &error)) << error;
        ASSERT_TRUE(host::drives_set_current('C', "\\", &error)) << error;
    }
    void TearDown() override {
        host::drives_reset();
        remove_tree(root_.wstring());
    }
    fs::path host(const std::string& rel) const {
        return (root_ / fs::u8path(rel)).make_preferred();
    }
    void write(const std::string& rel, const std::string& text) {
        std::ofstream(host(rel), std::ios::binary) << text;
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    DWORD attributes(const std::string& rel) const {
        return GetFileAttributesW(host(rel).wstring().c_str());
    }
    // The host names in a folder.
    std::vector<std::string> names(const std::string& rel) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(host(rel)))
            out.push_back(e.path().filename().u8string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Writes `text` to the new DOS file `name`.
    void create(const char* name, const std::string& text) {
        int16_t status = -1;
        dos_file* f = dos_fcreate(name, &status);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(dos_fwrite(text.data(), uint16_t(text.size()), f), text.size());
        EXPECT_EQ(dos_fclose(f), 0);
    }
    fs::path root_;
};

TEST_F(Win32Drives, ExclusiveCreateNeverOpensATakenName) {
    write("Games/Wreck/Data.Txt", "old");
    int16_t status = -1;
    EXPECT_EQ(dos_fcreate("C:\\GAMES\\WRECK\\DATA.TXT", &status), nullptr);
    EXPECT_EQ(status, DOS_NAME_TAKEN);
    EXPECT_EQ(read("Games/Wreck/Data.Txt"), "old");
    create("C:\\GAMES\\WRECK\\NEW.TXT", "new");
    EXPECT_EQ(read("Games/Wreck/NEW.TXT"), "new");
}

TEST_F(Win32Drives, RenameNeverReplaces) {
    write("Games/Wreck/A.TXT", "a");
    write("Games/Wreck/B.TXT", "b");
    EXPECT_EQ(dos_rename("C:\\GAMES\\WRECK\\A.TXT", "C:\\GAMES\\WRECK\\B.TXT"), DOS_NAME_TAKEN);
    EXPECT_EQ(read("Games/Wreck/A.TXT"), "a");
    EXPECT_EQ(read("Games/Wreck/B.TXT"), "b");
    EXPECT_EQ(dos_rename("C:\\GAMES\\WRECK\\A.TXT", "C:\\GAMES\\WRECK\\C.TXT"), 0);
    EXPECT_EQ(names("Games/Wreck"), (std::vector<std::string>{"B.TXT", "C.TXT"}));
}

// A rename cut off between its link and its unlink leaves two names on one
// file: the rename is completed. Two names on two files are not touched.
TEST_F(Win32Drives, RenameCompletesOneThatWasCutOff) {
    write("Games/Wreck/A.TXT", "a");
    ASSERT_TRUE(CreateHardLinkW(host("Games/Wreck/B.TXT").wstring().c_str(),
                                host("Games/Wreck/A.TXT").wstring().c_str(), nullptr));
    EXPECT_EQ(dos_rename("C:\\GAMES\\WRECK\\A.TXT", "C:\\GAMES\\WRECK\\B.TXT"), 0);
    EXPECT_EQ(names("Games/Wreck"), (std::vector<std::string>{"B.TXT"}));
    EXPECT_EQ(read("Games/Wreck/B.TXT"), "a");
}

// The file that takes a replaced file's place takes its host name's case and
// its attributes too.
TEST_F(Win32Drives, AReplacedFileKeepsItsNamesCaseAndAttributes) {
    write("Games/Wreck/Game.Exe", "old");
    ASSERT_TRUE(
        SetFileAttributesW(host("Games/Wreck/Game.Exe").wstring().c_str(), FILE_ATTRIBUTE_HIDDEN));
    create("C:\\GAMES\\WRECK\\NEW.$$$", "new");
    ASSERT_EQ(dos_rename("C:\\GAMES\\WRECK\\GAME.EXE", "C:\\GAMES\\WRECK\\GAME.OLD"), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\WRECK\\NEW.$$$", "C:\\GAMES\\WRECK\\GAME.EXE"), 0);
    EXPECT_EQ(names("Games/Wreck"), (std::vector<std::string>{"GAME.OLD", "Game.Exe"}));
    EXPECT_EQ(read("Games/Wreck/Game.Exe"), "new");
    EXPECT_TRUE(attributes("Games/Wreck/Game.Exe") & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(Win32Drives, KeepAttrsGivesHiddenAndSystemAndChecksFirst) {
    write("Games/Wreck/OLD.EXE", "old");
    write("Games/Wreck/NEW.EXE", "new");
    ASSERT_TRUE(SetFileAttributesW(host("Games/Wreck/OLD.EXE").wstring().c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(dos_keep_attrs("C:\\GAMES\\WRECK\\OLD.EXE", nullptr), 0);
    EXPECT_NE(dos_keep_attrs("C:\\GAMES\\WRECK\\NONE.EXE", nullptr), 0);
    EXPECT_EQ(dos_keep_attrs("C:\\GAMES\\WRECK\\OLD.EXE", "C:\\GAMES\\WRECK\\NEW.EXE"), 0);
    const DWORD a = attributes("Games/Wreck/NEW.EXE");
    EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(read("Games/Wreck/NEW.EXE"), "new");
}

// The security descriptor of a file as text (SDDL): owner and access list,
// with whether the list is protected from the folder's inheritance.
std::string security_of(const fs::path& file) {
    HANDLE h =
        CreateFileW(file.wstring().c_str(), READ_CONTROL, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "cannot open";
    PSECURITY_DESCRIPTOR sd = nullptr;
    PSID owner;
    PACL dacl;
    std::string text = "cannot read";
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &dacl, nullptr, &sd) == 0) {
        wchar_t* s = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
                sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &s,
                nullptr)) {
            text = fs::path(s).u8string();
            LocalFree(s);
        }
        LocalFree(sd);
    }
    CloseHandle(h);
    return text;
}

// Gives a file the access list of SDDL text `dacl` ("D:P(...)").
bool set_dacl(const fs::path& file, const wchar_t* dacl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(dacl, SDDL_REVISION_1, &sd, nullptr))
        return false;
    BOOL present, defaulted;
    PACL list = nullptr;
    GetSecurityDescriptorDacl(sd, &present, &list, &defaulted);
    HANDLE h = CreateFileW(file.wstring().c_str(), READ_CONTROL | WRITE_DAC, 7, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    const bool ok = h != INVALID_HANDLE_VALUE &&
                    SetSecurityInfo(h, SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, list, nullptr) == 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    LocalFree(sd);
    return ok;
}

// The replacement takes the old file's owner and access list. Wine keeps
// neither in a descriptor of its own: it shows the owner from the Unix
// file's and the list from its mode bits, and a list given is turned into
// mode bits: a list that lets everyone change the file (mode 0777) is what
// shows apart from a new file's here.
TEST_F(Win32Drives, KeepAttrsGivesTheOldFilesOwnerAndAccessList) {
    write("Games/Wreck/OLD.EXE", "old");
    write("Games/Wreck/NEW.EXE", "new");
    const fs::path old_file = host("Games/Wreck/OLD.EXE"), new_file = host("Games/Wreck/NEW.EXE");
    ASSERT_TRUE(set_dacl(old_file, L"D:P(A;;FA;;;SY)(A;;FA;;;OW)(A;;FA;;;WD)"));
    const std::string old_security = security_of(old_file);
    ASSERT_NE(old_security, security_of(new_file)) << "the two must differ to begin with";
    EXPECT_EQ(dos_keep_attrs("C:\\GAMES\\WRECK\\OLD.EXE", nullptr), 0);
    EXPECT_NE(security_of(new_file), old_security) << "a check writes nothing";
    ASSERT_EQ(dos_keep_attrs("C:\\GAMES\\WRECK\\OLD.EXE", "C:\\GAMES\\WRECK\\NEW.EXE"), 0);
    EXPECT_EQ(security_of(new_file), old_security);
    EXPECT_EQ(read("Games/Wreck/NEW.EXE"), "new");
    EXPECT_EQ(host::files_keep_refusal().path, "");
}

// The owner that the process is itself needs no privilege to give: with
// SeRestorePrivilege gone from the token that the thread acts with, the
// old file's owner (this user) is still kept.
TEST_F(Win32Drives, KeepAttrsGivesItsOwnOwnerWithoutPrivilege) {
    write("Games/Wreck/OLD.EXE", "old");
    write("Games/Wreck/NEW.EXE", "new");
    HANDLE process, token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &process));
    ASSERT_TRUE(DuplicateTokenEx(process, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                                 TokenImpersonation, &token));
    CloseHandle(process);
    TOKEN_PRIVILEGES gone = {};
    gone.PrivilegeCount = 1;
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &gone.Privileges[0].Luid));
    gone.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &gone, 0, nullptr, nullptr));
    ASSERT_TRUE(SetThreadToken(nullptr, token));
    gone.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &gone, 0, nullptr, nullptr);
    const DWORD enabling = GetLastError();
    const int16_t checked = dos_keep_attrs("C:\\GAMES\\WRECK\\OLD.EXE", nullptr);
    const int16_t kept = dos_keep_attrs("C:\\GAMES\\WRECK\\OLD.EXE", "C:\\GAMES\\WRECK\\NEW.EXE");
    RevertToSelf();
    CloseHandle(token);
    ASSERT_EQ(enabling, DWORD(ERROR_NOT_ALL_ASSIGNED)) << "the privilege is gone";
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(security_of(host("Games/Wreck/NEW.EXE")), security_of(host("Games/Wreck/OLD.EXE")));
}

TEST_F(Win32Drives, DiskFreeReportsTheRoomOfTheFoldersVolume) {
    uint32_t clusters = 0, bytes = 0;
    ASSERT_EQ(dos_disk_free('C', &clusters, &bytes), 0);
    ULARGE_INTEGER free_bytes;
    ASSERT_TRUE(GetDiskFreeSpaceExW(root_.wstring().c_str(), &free_bytes, nullptr, nullptr));
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(bytes & (bytes - 1), 0u) << "a cluster is a power of two";
    const uint64_t expected = free_bytes.QuadPart / bytes;
    // Other programs write meanwhile: within a few MiB.
    EXPECT_NEAR(double(clusters), double(expected > UINT32_MAX ? UINT32_MAX : expected),
                double(64u << 20) / bytes);
    EXPECT_NE(dos_disk_free('Q', &clusters, &bytes), 0) << "an unmapped drive";
}

// The DOS names of deep folders run past 260 characters of host path.
TEST_F(Win32Drives, NamesPastTheOldPathLimitWork) {
    std::string dos = "C:", rel;
    for (int i = 0; i < 40; ++i) {
        dos += "\\DIRECTRY";
        rel += (rel.empty() ? "" : "/") + std::string("DIRECTRY");
    }
    const std::wstring long_form = host(rel).wstring();
    ASSERT_GT(long_form.size(), 360u);
    std::error_code ec;
    fs::create_directories(fs::path(long_form), ec);
    ASSERT_TRUE(fs::is_directory(fs::path(long_form))) << ec.message();
    create((dos + "\\DEEP.TXT").c_str(), "deep");
    const int16_t h = dos_open((dos + "\\DEEP.TXT").c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_filelength(h), 4);
    dos_close(h);
    EXPECT_EQ(dos_rename((dos + "\\DEEP.TXT").c_str(), (dos + "\\DEEPER.TXT").c_str()), 0);
    EXPECT_TRUE(fs::exists(fs::path(long_form + L"\\DEEPER.TXT")));
}

// A folder renamed while the run writes in it takes the run's files along:
// nothing is resolved by its path again.
TEST_F(Win32Drives, AFolderRenamedMeanwhileTakesTheFileBeingWritten) {
    int16_t status;
    dos_file* f = dos_fcreate("C:\\GAMES\\WRECK\\PART.$$$", &status);
    ASSERT_NE(f, nullptr);
    fs::rename(host("Games/Wreck"), host("Games/Moved"));
    EXPECT_EQ(dos_fwrite("abc", 3, f), 3);
    EXPECT_EQ(dos_fclose(f), 0);
    EXPECT_EQ(read("Games/Moved/PART.$$$"), "abc");
    // The directory stays held by its DOS name for the run, as on Linux.
    create("C:\\GAMES\\WRECK\\NEXT.$$$", "next");
    EXPECT_EQ(read("Games/Moved/NEXT.$$$"), "next");
    EXPECT_FALSE(fs::exists(host("Games/Wreck")));
}

// Wine removes a file marked to go by the path it was opened by, so a file
// whose folder was renamed meanwhile stays there; Windows removes it.
class AbortCleanup : public Win32Drives, public ::testing::WithParamInterface<bool> {};

TEST_P(AbortCleanup, RemovesTheFilesBeingWrittenWhereverTheyAre) {
    const bool moved = GetParam();
    if (moved && under_wine()) GTEST_SKIP() << "Wine removes a file by the path it was opened by";
    write("Games/Wreck/KEPT.TXT", "kept");
    int16_t status;
    dos_file* f = dos_fcreate("C:\\GAMES\\WRECK\\HALF.$$$", &status);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fwrite("abc", 3, f), 3);
    const std::string folder = moved ? "Games/Moved" : "Games/Wreck";
    if (moved) fs::rename(host("Games/Wreck"), host(folder));
    host::files_abort_cleanup();
    EXPECT_EQ(names(folder), std::vector<std::string>{"KEPT.TXT"});
}

INSTANTIATE_TEST_SUITE_P(FolderMoved, AbortCleanup, ::testing::Bool());

TEST_F(Win32Drives, ShortAliasesResolveAsOnLinux) {
    fs::create_directories(host("Program Files/Game"));
    write("Program Files/Game/Read Me.txt", "x");
    uint16_t attrib = 0;
    EXPECT_EQ(dos_getattr("C:\\PROGRA~1", &attrib), 0);
    EXPECT_EQ(attrib, DOS_ATTR_DIRECTORY);
    EXPECT_EQ(dos_getattr("C:\\PROGRA~1\\GAME\\README~1.TXT", &attrib), 0);
    EXPECT_EQ(dos_getattr("c:/progra~1//game/", &attrib), 0) << "either separator, any case";
    EXPECT_EQ(attrib, DOS_ATTR_DIRECTORY);
    EXPECT_EQ(dos_getattr("C:\\PROGRAM FILES", &attrib), 1) << "a long name only by its alias";
    EXPECT_EQ(dos_getattr("C:\\PROGRA~2", &attrib), 1) << "one long name, one alias";
    EXPECT_EQ(dos_getattr("C:\\PROGRA~1\\..\\PROGRA~1", &attrib), 1) << ".. is refused";
}

// A drive's folder that is a file, or is not there, is refused with the
// reason, as on Linux.
TEST_F(Win32Drives, ADriveOntoAFileOrNothingSaysWhich) {
    write("a-file", "x");
    std::string error;
    EXPECT_FALSE(host::drives_map('D', host("a-file").u8string(), &error));
    EXPECT_NE(error.find(": it is a file, not a folder; name the folder that holds it."),
              std::string::npos)
        << error;
    EXPECT_FALSE(host::drives_map('D', host("missing").u8string(), &error));
    EXPECT_NE(error.find(": there is no such folder."), std::string::npos) << error;
}

// A name that DOS cannot hold finds nothing, as on Linux, though the host
// holds an entry that spells it.
TEST_F(Win32Drives, ANameDosCannotHoldFindsNothing) {
    fs::create_directories(host("a=b"));
    write("a=b/x.txt", "x");
    write("c;d", "y");
    uint16_t attrib = 0;
    EXPECT_EQ(dos_getattr("C:\\A=B", &attrib), 1);
    EXPECT_EQ(dos_getattr("C:\\A=B\\X.TXT", &attrib), 1);
    EXPECT_EQ(dos_getattr("C:\\C;D", &attrib), 1);
    EXPECT_EQ(dos_open("C:\\C;D"), -1);
}

TEST_F(Win32Drives, AReadOnlyFileIsNeitherEmptiedNorRemoved) {
    write("Games/Wreck/RO.TXT", "keep");
    ASSERT_TRUE(
        SetFileAttributesW(host("Games/Wreck/RO.TXT").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    uint16_t attrib = 0;
    ASSERT_EQ(dos_getattr("C:\\GAMES\\WRECK\\RO.TXT", &attrib), 0);
    EXPECT_TRUE(attrib & DOS_ATTR_READONLY);
    EXPECT_EQ(dos_fopen("C:\\GAMES\\WRECK\\RO.TXT", "wb"), nullptr);
    EXPECT_NE(dos_remove("C:\\GAMES\\WRECK\\RO.TXT"), 0);
    SetFileAttributesW(host("Games/Wreck/RO.TXT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(read("Games/Wreck/RO.TXT"), "keep");
}

// Another program holds the file, sharing nothing: the open waits briefly for
// it, then fails and names the file.
class SharingViolation : public Win32Drives, public ::testing::WithParamInterface<int> {};

PROCESS_INFORMATION hold(const fs::path& file, int ms, HANDLE* out) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    fs::path helper = fs::path(exe).parent_path() / HOLD_OPEN_NAME;
    std::wstring cmd =
        L"\"" + helper.wstring() + L"\" \"" + file.wstring() + L"\" " + std::to_wstring(ms);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE read_end, write_end;
    CreatePipe(&read_end, &write_end, &sa, 0);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(write_end);
    *out = read_end;
    return pi;
}

TEST_P(SharingViolation, WaitsForTheHolderThenNamesTheFile) {
    const int hold_ms = GetParam();
    write("Games/Wreck/BUSY.TXT", "busy");
    HANDLE out;
    PROCESS_INFORMATION pi = hold(host("Games/Wreck/BUSY.TXT"), hold_ms, &out);
    ASSERT_NE(pi.hProcess, nullptr);
    char word[8] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(out, word, 4, &got, nullptr)) << "the holder has the file";
    ASSERT_EQ(std::string(word, got), "held");
    ::testing::internal::CaptureStderr();
    dos_file* f = dos_fopen("C:\\GAMES\\WRECK\\BUSY.TXT", "wb");
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (hold_ms < 1000) {
        EXPECT_NE(f, nullptr) << "the holder let go within the wait";
        EXPECT_EQ(said, "");
    } else {
        EXPECT_EQ(f, nullptr);
        EXPECT_NE(said.find("BUSY.TXT is in use by another program"), std::string::npos) << said;
    }
    if (f) dos_fclose(f);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(out);
}

INSTANTIATE_TEST_SUITE_P(HeldFor, SharingViolation, ::testing::Values(500, 4000));

// Each failing service leaves the record of files_last_failure as on Linux:
// the service, the DOS name and the cause as the errno that the launcher's
// words take, the Windows error mapped (a sharing violation is EBUSY).
class Win32Failures;

struct FailureCase {
    const char* name;
    host::FileOp op;
    const char* dos_name;
    const char* new_name;
    int error;
    std::function<void(Win32Failures&)> layout;
    std::function<bool()> call;  // true when the service reported the failure
};

void PrintTo(const FailureCase& k, std::ostream* os) { *os << k.name; }

class Win32Failures : public Win32Drives, public ::testing::WithParamInterface<FailureCase> {
public:
    void write_file(const std::string& rel, const std::string& text) { write(rel, text); }
    void read_only(const std::string& rel) {
        SetFileAttributesW(host(rel).wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    }
    fs::path path(const std::string& rel) const { return host(rel); }
};

void no_layout(Win32Failures&) {}

const FailureCase FAILURE_CASES[] = {
    {"CreateInAMissingDirectory", host::FileOp::create, "C:\\NONE\\NEW.TXT", "", ENOENT, no_layout,
     [] { return !dos_fcreate("C:\\NONE\\NEW.TXT", nullptr); }},
    {"CreateOverATakenName", host::FileOp::create, "C:\\OLD.TXT", "", EEXIST,
     [](Win32Failures& d) { d.write_file("OLD.TXT", "old"); },
     [] {
         int16_t status = 0;
         return !dos_fcreate("C:\\OLD.TXT", &status) && status == DOS_NAME_TAKEN;
     }},
    {"CreateBelowAFile", host::FileOp::create, "C:\\OLD.TXT\\NEW.TXT", "", ENOTDIR,
     [](Win32Failures& d) { d.write_file("OLD.TXT", "old"); },
     [] { return !dos_fcreate("C:\\OLD.TXT\\NEW.TXT", nullptr); }},
    {"CreateOnAnUnmappedDrive", host::FileOp::create, "Q:\\NEW.TXT", "", ENODEV, no_layout,
     [] { return !dos_fcreate("Q:\\NEW.TXT", nullptr); }},
    {"CreateOfADotDotName", host::FileOp::create, "C:\\GAMES\\..\\NEW.TXT", "", EINVAL, no_layout,
     [] { return !dos_fcreate("C:\\GAMES\\..\\NEW.TXT", nullptr); }},
    {"CreateRefusedByTheFaultHook", host::FileOp::create, "C:\\NEW.TXT", "", EIO,
     [](Win32Failures&) {
         host::files_set_fault_hook(
             [](uint32_t, host::FileOp, const std::string&) { return false; });
     },
     [] { return !dos_fcreate("C:\\NEW.TXT", nullptr); }},
    {"EmptyingAReadOnlyFile", host::FileOp::open, "C:\\OLD.TXT", "", EACCES,
     [](Win32Failures& d) {
         d.write_file("OLD.TXT", "old");
         d.read_only("OLD.TXT");
     },
     [] { return !dos_fopen("C:\\OLD.TXT", "wb"); }},
    {"OpenOfAMissingFile", host::FileOp::open, "C:\\NONE.TXT", "", ENOENT, no_layout,
     [] { return !dos_fopen("C:\\NONE.TXT", "rb"); }},
    {"OpenOfADirectory", host::FileOp::open, "C:\\GAMES", "", EISDIR, no_layout,
     [] { return !dos_fopen("C:\\GAMES", "rb"); }},
    {"RenameOfAMissingFile", host::FileOp::rename, "C:\\NONE.TXT", "C:\\NEW.TXT", ENOENT, no_layout,
     [] { return dos_rename("C:\\NONE.TXT", "C:\\NEW.TXT") != 0; }},
    {"RenameOntoATakenName", host::FileOp::rename, "C:\\OLD.TXT", "C:\\TAKEN.TXT", EEXIST,
     [](Win32Failures& d) {
         d.write_file("OLD.TXT", "old");
         d.write_file("TAKEN.TXT", "taken");
     },
     [] { return dos_rename("C:\\OLD.TXT", "C:\\TAKEN.TXT") == DOS_NAME_TAKEN; }},
    {"RenameAcrossDrives", host::FileOp::rename, "C:\\OLD.TXT", "D:\\OLD.TXT", EXDEV,
     [](Win32Failures& d) {
         d.write_file("OLD.TXT", "old");
         ASSERT_TRUE(host::drives_map('D', d.path("Games").u8string(), nullptr));
     },
     [] { return dos_rename("C:\\OLD.TXT", "D:\\OLD.TXT") != 0; }},
    {"RenameOfADirectory", host::FileOp::rename, "C:\\GAMES", "C:\\NEW", EISDIR, no_layout,
     [] { return dos_rename("C:\\GAMES", "C:\\NEW") != 0; }},
    {"RemoveOfAMissingFile", host::FileOp::remove, "C:\\NONE.TXT", "", ENOENT, no_layout,
     [] { return dos_remove("C:\\NONE.TXT") != 0; }},
    {"RemoveOfAReadOnlyFile", host::FileOp::remove, "C:\\OLD.TXT", "", EACCES,
     [](Win32Failures& d) {
         d.write_file("OLD.TXT", "old");
         d.read_only("OLD.TXT");
     },
     [] { return dos_remove("C:\\OLD.TXT") != 0; }},
    {"CommitOfAMissingDirectory", host::FileOp::commit_dir, "C:\\NONE\\SUB", "", ENOENT, no_layout,
     [] { return dos_commit_dir("C:\\NONE\\SUB") != 0; }},
};

TEST_P(Win32Failures, LeaveTheirCause) {
    const FailureCase& k = GetParam();
    k.layout(*this);
    ASSERT_TRUE(k.call()) << "the service did not fail";
    const host::FileFailure* f = host::files_last_failure();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->op, k.op);
    EXPECT_EQ(f->dos_name, k.dos_name);
    EXPECT_EQ(f->new_name, k.new_name);
    EXPECT_EQ(f->host_error, k.error) << strerror(f->host_error);
    host::drives_reset();
    EXPECT_EQ(host::files_last_failure(), nullptr) << "drives_reset forgets the record";
}

INSTANTIATE_TEST_SUITE_P(Services, Win32Failures, ::testing::ValuesIn(FAILURE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that another program holds, sharing nothing: the rename that moves
// it aside and the open that would empty it fail as in use, EBUSY.
class HeldFile : public Win32Drives, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldFile, FailsAsInUse) {
    const bool renaming = GetParam();
    write("Games/Wreck/BUSY.TXT", "busy");
    HANDLE out;
    PROCESS_INFORMATION pi = hold(host("Games/Wreck/BUSY.TXT"), 4000, &out);
    ASSERT_NE(pi.hProcess, nullptr);
    char word[8] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(out, word, 4, &got, nullptr)) << "the holder has the file";
    ::testing::internal::CaptureStderr();
    const bool failed =
        renaming ? dos_rename("C:\\GAMES\\WRECK\\BUSY.TXT", "C:\\GAMES\\WRECK\\A.TXT") != 0
                 : dos_fopen("C:\\GAMES\\WRECK\\BUSY.TXT", "wb") == nullptr;
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed);
    const host::FileFailure* f = host::files_last_failure();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->op, renaming ? host::FileOp::rename : host::FileOp::open);
    EXPECT_EQ(f->dos_name, "C:\\GAMES\\WRECK\\BUSY.TXT");
    EXPECT_EQ(f->host_error, EBUSY) << strerror(f->host_error);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(out);
    EXPECT_EQ(read("Games/Wreck/BUSY.TXT"), "busy");
}

INSTANTIATE_TEST_SUITE_P(RenameOrEmpty, HeldFile, ::testing::Bool());

}  // namespace
