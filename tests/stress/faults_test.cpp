// Every way the installation can end early, done for real: Esc after each of
// the 212 chunks of the copy; an installer file that is missing, a byte
// short, a byte long, unreadable, a directory or a FIFO; a game directory
// with a subdirectory missing, a read-only target or a directory in a
// target's place; a file-size limit and a file system that fills up; an
// unmapped drive; links out of the drive and names with . or .. components;
// files of the user's named like the copy's temporary files.
// Each row runs in a child process of its own (some drop privileges, limit
// file sizes or mount a file system) and checks the result code, what the
// result screen or the console says, and every file that was or was not written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "chunk_hook.h"
#include "dos_fs.h"
#include "ega.h"
#include "ega_adapter.h"
#include "ega_probe.h"
#include "gui.h"
#include "headless.h"
#include "install.h"
#include "install_fixture.h"
#include "main.h"
#include "mouse.h"
#include "pc.h"
#include "run_control.h"
#include "run_fixture.h"
#include "script.h"
#include "session_tree.h"
#include "video.h"

int program_main();

namespace fs = std::filesystem;

namespace {

constexpr const char* GAME = "C/Games/Wreck";  // the game directory, below the scratch folder
constexpr uint64_t PAGE = 4096;
constexpr const char* SELF_CHECK_MESSAGE =
    "\n\nERROR: Installer file size is incorrect\n\nProbably cause is a bad (incomplete) download.\n";

enum class Run { self_check, install };

// What a row does in its child before the run (the scratch folder is laid out).
struct Env {
    std::string root;
    std::string operator/(const std::string& rel) const { return root + "/" + rel; }
    void write(const std::string& rel, const std::string& bytes) const {
        fs::create_directories(fs::path(*this / rel).parent_path());
        std::ofstream(*this / rel, std::ios::binary | std::ios::trunc) << bytes;
    }
};

struct Row {
    std::string name;
    Run run;
    int expect;        // the exit code of main, or the result code of the copy
    int complete = 0;  // 10: every payload file complete afterwards; 0: everything as before
    std::function<void(const Env&)> setup = nullptr;
    char drive = 'C';
    std::string path = "games\\wreck";
    std::string game = GAME;       // the host folder that drive:\path names
    bool path_refused = false;     // the game directory test must say no
    uint16_t old_files = 0;        // bit i: payload file i exists beforehand with other bytes
    int esc_after_chunk = 0;       // Esc is pressed once this chunk has been written
    bool other_user = false;       // run as a user other than root, so that mode 000 bites
    uint64_t file_size_limit = 0;  // RLIMIT_FSIZE in bytes
    uint64_t tmpfs_pages = 0;      // D: is a fresh file system of this many pages
};

std::string old_bytes(int i) { return "an older " + std::string(files[i].name) + "\r\n"; }

// The chunks of 8,192 bytes that each payload file takes.
int chunks_of(int i) { return (int)((files[i].size + 8191) / 8192); }

// Pages that payload files 0..n-1 fill on a file system of 4 KiB pages.
uint64_t pages_of_first(int n) {
    uint64_t p = 0;
    for (int i = 0; i < n; ++i) p += (files[i].size + PAGE - 1) / PAGE;
    return p;
}

void make_game(const Env& e, const std::string& rel) {
    for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
        fs::create_directories(e / (rel + "/" + d));
}

// ---------------------------------------------------------------- the result screen

// Where page 0 (the result screen, stars included) and page 1 (the expected
// lines) differ in the text colours, below the title; "" when they agree.
// The stars are white and greys, so they never count as text.
std::string result_screen_differences(int t) {
    support::draw_expected_result_text(t);
    int n = 0, fx = -1, fy = -1;
    for (int y = 50; y < 260; ++y)
        for (int x = 0; x < 640; ++x) {
            uint8_t a = host::ega_probe().pixel(0x0000, x, y),
                    b = host::ega_probe().pixel(0x8000, x, y);
            bool ta = a == 1 || a == 12, tb = b == 1 || b == 12;
            if (ta != tb || (ta && a != b)) {
                if (n++ == 0) fx = x, fy = y;
            }
        }
    if (n == 0) return "";
    return "the result screen for code " + std::to_string(t) + " differs from its text in " +
           std::to_string(n) + " pixels, the first at (" + std::to_string(fx) + ", " +
           std::to_string(fy) + ")";
}

// ---------------------------------------------------------------- one row, in a child

struct Report {
    std::vector<std::string> problems;
    std::string skip;  // why the row cannot run here
};

void lay_out_base(const Env& e, const Row& row) {
    e.write("A/3DfxWrec.exe", built_installer());
    make_game(e, GAME);
    make_game(e, "outside/Wreck");  // never mapped: must stay as it is
    fs::create_directories(e / "D");
    for (int i = 0; i < PAYLOAD_FILES; ++i)
        if (row.old_files & (1u << i)) e.write(row.game + "/" + payload_host_name(i), old_bytes(i));
}

Report run_row(const Row& row, const std::string& root) {
    Report rep;
    auto problem = [&](const std::string& p) { rep.problems.push_back(p); };
    Env e{root};

    if (row.tmpfs_pages) {
        // A mount of our own, in a mount namespace of our own: it goes when the child does.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            rep.skip = std::string("this sandbox lets no process mount a file system (") +
                       strerror(errno) + "), so the full file system cannot be made";
            return rep;
        }
        std::string opts = "size=" + std::to_string(row.tmpfs_pages * PAGE);
        fs::create_directories(e / "D");
        if (mount("tmpfs", (e / "D").c_str(), "tmpfs", 0, opts.c_str()) != 0) {
            rep.skip = std::string("cannot mount a small tmpfs: ") + strerror(errno);
            return rep;
        }
    }
    lay_out_base(e, row);
    if (row.setup) row.setup(e);

    if (row.other_user && geteuid() == 0) {
        // Root reads mode-000 files; another user does not.
        chmod(root.c_str(), 0755);
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            rep.skip = std::string("cannot become another user to make a file unreadable: ") +
                       strerror(errno);
            return rep;
        }
    }
    if (row.file_size_limit) {
        struct rlimit lim = {row.file_size_limit, row.file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) problem("cannot set the file-size limit");
    }

    support::Tree before = support::snapshot(root);
    host::machine_reset();
    host::drives_reset();
    mouseok = 0;
    std::string error;
    for (char d : {'A', 'C', 'D'})
        if (!host::drives_map(d, e / std::string(1, d), &error)) problem(error);
    if (!host::drives_set_current('A', "\\", &error)) problem(error);

    try {
        if (row.run == Run::self_check) {
            host::use_headless(host::Script{}, true);
            int code = program_main();
            if (code != row.expect)
                problem("main returned " + std::to_string(code) + ", not " +
                        std::to_string(row.expect));
            if (host::stdout_log() != SELF_CHECK_MESSAGE)
                problem("the console shows \"" + host::stdout_log() + "\"");
            std::vector<uint16_t> tones;
            for (const host::SpeakerEvent& ev : host::speaker_log()) tones.push_back(ev.hz);
            if (tones != std::vector<uint16_t>{500, 1000, 0})
                problem("the speaker did not sound 500 Hz, then 1000 Hz, then fall silent");
        } else {
            if (row.path_refused && is_program_installed_here(row.drive, row.path.c_str()) != 0)
                problem("the game directory test accepts " + std::string(1, row.drive) + ":\\" +
                        row.path);
            graphics_setup();
            if (row.esc_after_chunk)
                set_chunk_hook([c = row.esc_after_chunk](uint32_t n) {
                    if (n == (uint32_t)c) host::kb_push(27, 0x01);
                });
            int16_t t = install_software(row.drive, row.path.c_str());
            set_chunk_hook(nullptr);
            if (t != row.expect)
                problem("install_software returned " + std::to_string(t) + ", not " +
                        std::to_string(row.expect));
            // The result screen for what came back, left by a key.
            host::Script s;
            host::parse_script("wait 5\nkey Space\nwait 5\n", "end.script", &s, &error);
            host::use_headless(s, true);
            outro_screen(t);
            std::string d = result_screen_differences(t);
            if (!d.empty()) problem(d);
        }
    } catch (const host::RunAborted& a) {
        problem("the run did not end by itself: " + a.why);
    }
    REGS r = {};
    r.h.ah = 0x0F;
    int10(&r);
    if (row.run == Run::self_check && r.h.al != 3)
        problem("the video mode is " + std::to_string(r.h.al) + " after a failed self-check");

    support::WriteCheck wc =
        support::check_writes(before, support::snapshot(root), root, {"A", "C", "D"});
    for (const std::string& p : wc.problems) problem(p);
    if (wc.written != row.complete)
        problem(std::to_string(wc.written) + " payload files were written, not " +
                std::to_string(row.complete));
    if (wc.written > 0 && wc.dir != row.game)
        problem("the files went to " + wc.dir + ", not " + row.game);
    return rep;
}

// Runs the row in a child process; its report comes back through a pipe.
Report run_in_child(const Row& row, const std::string& root) {
    int fds[2];
    if (pipe(fds) != 0) return {{"cannot make a pipe"}, ""};
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(120);
        // The self-check's message is read from the model's console log.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        Report r = run_row(row, root);
        std::string out = r.skip.empty() ? "" : "SKIP " + r.skip + "\n";
        for (const std::string& p : r.problems) out += p + "\n";
        if (write(fds[1], out.data(), out.size()) != (ssize_t)out.size()) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t k;
    while ((k = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, (size_t)k);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Report rep;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        rep.problems.push_back("the row's process ended abnormally (status " +
                               std::to_string(status) + ")");
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "SKIP ") == 0)
            rep.skip = line.substr(5);
        else
            rep.problems.push_back(line);
    }
    return rep;
}

// ---------------------------------------------------------------- the table

std::string shortened(int by) {
    const std::string& b = built_installer();
    return by < 0 ? b.substr(0, b.size() + by) : b + std::string((size_t)by, 'x');
}

void replace_installer(const Env& e, const std::function<void(const std::string&)>& make) {
    fs::remove(e / "A/3DfxWrec.exe");
    make(e / "A/3DfxWrec.exe");
}

std::vector<Row> rows() {
    auto no_installer = [](const Env& e) { fs::remove(e / "A/3DfxWrec.exe"); };
    auto short_installer = [](const Env& e) { e.write("A/3DfxWrec.exe", shortened(-1)); };
    auto long_installer = [](const Env& e) { e.write("A/3DfxWrec.exe", shortened(+1)); };
    auto unreadable = [](const Env& e) { chmod((e / "A/3DfxWrec.exe").c_str(), 0); };
    auto dir_installer = [](const Env& e) {
        replace_installer(e, [](const std::string& p) { fs::create_directory(p); });
    };
    auto fifo_installer = [](const Env& e) {
        replace_installer(e, [](const std::string& p) { mkfifo(p.c_str(), 0644); });
    };
    auto game_on_d = [](const Env& e) { make_game(e, "D/Games/Wreck"); };

    std::vector<Row> v = {
        {"SelfCheckInstallerMissing", Run::self_check, 1, 0, no_installer},
        {"SelfCheckInstallerOneByteShort", Run::self_check, 1, 0, short_installer},
        {"SelfCheckInstallerOneByteLong", Run::self_check, 1, 0, long_installer},
        {"SelfCheckInstallerIsADirectory", Run::self_check, 1, 0, dir_installer},
        {"SelfCheckInstallerIsAFifo", Run::self_check, 1, 0, fifo_installer},
        {"InstallerMissing", Run::install, RESULT_NO_INSTALLER, 0, no_installer},
        {"InstallerIsADirectory", Run::install, RESULT_NO_INSTALLER, 0, dir_installer},
        {"InstallerIsAFifo", Run::install, RESULT_NO_INSTALLER, 0, fifo_installer},
        // The copy trusts the fixed offsets: a short file fails at its last
        // chunk, which undoes the run; a long one installs.
        {"InstallerOneByteShort", Run::install, RESULT_UNPACK_ERROR, 0, short_installer},
        {"InstallerOneByteLong", Run::install, RESULT_OK, 10, long_installer},
        {"FontsDirectoryMissing", Run::install, RESULT_CREATE_ERROR, 0,
         [](const Env& e) { fs::remove_all(e / "C/Games/Wreck/Data/64x48x8"); }},
        {"RacesDirectoryMissing", Run::install, RESULT_CREATE_ERROR, 0,
         [](const Env& e) { fs::remove_all(e / "C/Games/Wreck/Data/Races"); }},
        {"DataDirectoryMissing", Run::install, RESULT_CREATE_ERROR, 0,
         [](const Env& e) { fs::remove_all(e / "C/Games/Wreck/Data"); }},
        {"GameDirectoryMissing", Run::install, RESULT_CREATE_ERROR, 0,
         [](const Env& e) { fs::remove_all(e / "C/Games/Wreck"); }},
        {"TargetReadOnly", Run::install, RESULT_CREATE_ERROR, 0,
         [](const Env& e) { chmod((e / "C/Games/Wreck/Data/Races/voodoo.txt").c_str(), 0444); }},
        {"FirstTargetReadOnly", Run::install, RESULT_CREATE_ERROR, 0,
         [](const Env& e) { chmod((e / "C/Games/Wreck/voodo2c.exe").c_str(), 0444); }},
        {"TargetNameTakenByADirectory", Run::install, RESULT_CREATE_ERROR, 0,
         [](const Env& e) { fs::create_directory(e / "C/Games/Wreck/Wrec3Dfx.bat"); }},
        {"FileSizeLimit", Run::install, RESULT_UNPACK_ERROR, 0},
        {"FileSystemFullDuringAWrite", Run::install, RESULT_UNPACK_ERROR, 0, game_on_d},
        {"FileSystemFullWhenAFileIsClosed", Run::install, RESULT_UNPACK_ERROR, 0, game_on_d},
        {"DriveUnmapped", Run::install, RESULT_CREATE_ERROR, 0},
        {"LinkOutOfTheDrive", Run::install, RESULT_CREATE_ERROR, 0,
         [](const Env& e) {
             fs::create_directory_symlink("../../outside/Wreck", e / "C/Games/Link");
         }},
        {"TargetIsALinkOutOfTheDrive", Run::install, RESULT_CREATE_ERROR, 0,
         [](const Env& e) {
             e.write("outside/Wreck/Wrec3Dfx.bat", "outside\r\n");
             fs::create_symlink("../../../outside/Wreck/Wrec3Dfx.bat",
                                e / "C/Games/Wreck/Wrec3Dfx.bat");
         }},
        // A target that is a link to a file elsewhere on the drive: the
        // link's name gets the new file; the file it pointed to stays.
        {"TargetIsALinkInsideTheDrive", Run::install, RESULT_OK, 10,
         [](const Env& e) {
             e.write("C/Games/Wrec3Dfx.own", "the user's own\r\n");
             fs::create_symlink("../Wrec3Dfx.own", e / "C/Games/Wreck/Wrec3Dfx.bat");
         }},
        // Files of the user's under the names that the temporary files have
        // or had, and links of such names: they stay as they are.
        {"UsersFilesNamedLikeTheTemporaryFiles", Run::install, RESULT_OK, 10,
         [](const Env& e) {
             e.write("C/Games/Elsewhere.txt", "the user's own\r\n");
             for (const char* dir : {"C/Games/Wreck/", "C/Games/Wreck/Data/64x48x8/Fonts/"}) {
                 for (const char* n :
                      {"PATCHNEW.$$$", "patchold.$$$", "WRNEW000.$$$", "wrold000.$$$"})
                     e.write(dir + std::string(n), std::string("the user's ") + n + "\r\n");
                 for (const char* n :
                      {"patchnew.$$$", "PATCHOLD.$$$", "WRNEW001.$$$", "WROLD001.$$$"})
                     fs::create_symlink(e / "C/Games/Elsewhere.txt", e / (dir + std::string(n)));
             }
         }},
        {"DotDotComponent", Run::install, RESULT_CREATE_ERROR, 0},
        {"DotComponent", Run::install, RESULT_CREATE_ERROR, 0},
        {"DotDotOutOfTheRoot", Run::install, RESULT_CREATE_ERROR, 0},
        {"TrailingDotComponent", Run::install, RESULT_CREATE_ERROR, 0},
    };
    auto find = [&](const std::string& n) -> Row& {
        for (Row& r : v)
            if (r.name == n) return r;
        throw std::logic_error("no row " + n);
    };
    find("TargetReadOnly").old_files = 1u << 5;
    find("FirstTargetReadOnly").old_files = 1u << 0;
    find("UsersFilesNamedLikeTheTemporaryFiles").old_files = 0x3FF;
    find("FileSizeLimit").file_size_limit = 1000000;
    for (const char* n : {"FileSystemFullDuringAWrite", "FileSystemFullWhenAFileIsClosed"}) {
        find(n).drive = 'D';
        find(n).game = "D/Games/Wreck";
    }
    // Room for files 0..6 and two pages: the 16,730-byte wrec_FAQ.txt, written
    // straight through in chunks of 8,192, runs out during a write.
    find("FileSystemFullDuringAWrite").tmpfs_pages = pages_of_first(7) + 2;
    // Room for files 0..2 exactly: the 78 bytes of newbiggr.txt stay in the
    // stream's buffer until it is closed.
    find("FileSystemFullWhenAFileIsClosed").tmpfs_pages = pages_of_first(3);
    find("DriveUnmapped").drive = 'G';
    Row& link = find("LinkOutOfTheDrive");
    link.path = "games\\link";
    link.path_refused = true;
    const std::pair<const char*, const char*> dots[] = {
        {"DotDotComponent", "games\\..\\games\\wreck"},
        {"DotComponent", "games\\.\\wreck"},
        {"DotDotOutOfTheRoot", "..\\outside\\wreck"},
        {"TrailingDotComponent", "games\\wreck\\."}};
    for (auto& [n, p] : dots) {
        find(n).path = p;
        find(n).path_refused = true;
    }
    for (const char* n : {"SelfCheckInstallerUnreadable", "InstallerUnreadable"}) {
        Row r{n, n[0] == 'S' ? Run::self_check : Run::install, RESULT_NO_INSTALLER, 0, unreadable};
        r.other_user = true;
        v.push_back(r);
    }

    // Esc after each chunk: every target is as before: absent, or the older
    // copy that files 0, 2, 4, 6 and 8 have.
    for (int c = 1; c <= 212; ++c) {
        Row r{"EscAfterChunk" + std::to_string(c), Run::install, RESULT_USER_ABORT, 0};
        r.esc_after_chunk = c;
        r.old_files = 0x155;
        v.push_back(r);
    }
    return v;
}

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class Fault : public ::testing::TestWithParam<Row> {};

TEST_P(Fault, ResultScreenAndFilesAreRight) {
    ASSERT_EQ(built_installer().size(), INSTALLER_LENGTH) << "build the installer file first";
    ScratchDir scratch;
    Report r = run_in_child(GetParam(), scratch.path());
    // The scratch folder may hold a file that only its owner can remove.
    chmod((scratch / "A/3DfxWrec.exe").c_str(), 0644);
    if (!r.skip.empty()) GTEST_SKIP() << r.skip;
    std::string all;
    for (const std::string& p : r.problems) all += "\n  - " + p;
    EXPECT_TRUE(r.problems.empty()) << GetParam().name << ":" << all;
}

INSTANTIATE_TEST_SUITE_P(EveryAbortAndFault, Fault, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return i.param.name; });

// The chunk table that the Esc rows rest on: 212 chunks in all.
TEST(FaultTable, TheCopyHas212ChunksAnd199OfThemForTheFirstFile) {
    int total = 0;
    for (int i = 0; i < PAYLOAD_FILES; ++i) total += chunks_of(i);
    EXPECT_EQ(total, 212);
    EXPECT_EQ(chunks_of(0), 199);
}

}  // namespace
