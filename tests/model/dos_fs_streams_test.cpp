// Handles, buffered streams, rename and remove on the host drives.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "dos_fs.h"
#include "files.h"
#include "machine_time.h"
#include "install_fixture.h"
#include "headless.h"
#include "realtime.h"
#include "script.h"

namespace {

// The multiplier 131 is odd, so the low byte runs through 256 values before it repeats; adding i
// >> 9 shifts the sequence by one in each further 512 bytes. With seed 1, bytes 0 and 256 are both
// 17 but byte 512 is 18, so a block read from or written to the wrong 512-byte offset shows up in
// a comparison.
std::string pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 9)) & 0xFF);
    return s;
}

class DosStreams : public DriveFixture {
protected:
    // The host names are in mixed case while the tests mostly ask in capitals, so nearly every
    // open here also exercises the lookup that ignores case.
    void SetUp() override {
        DriveFixture::SetUp();
        scratch.mkdirs("C/Games");
        scratch.write("C/Games/Data.bin", pattern(20000));
        scratch.write("C/Games/Locked.dat", "keep me");
        scratch.set_readonly("C/Games/Locked.dat");
    }
};

TEST_F(DosStreams, HandlesGiveTheLength) {
    int16_t h = dos_open("C:\\GAMES\\DATA.BIN");
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_filelength(h), 20000);
    dos_close(h);
    EXPECT_EQ(dos_filelength(h), -1);      // closed
    EXPECT_EQ(dos_open("C:\\GAMES"), -1);  // a directory
    EXPECT_EQ(dos_open("C:\\GAMES\\MISSING"), -1);
}

TEST_F(DosStreams, ReadsInAnyPiecesAndSeeks) {
    const std::string want = pattern(20000);
    dos_file* f = dos_fopen("c:\\games\\data.bin", "rb");
    ASSERT_NE(f, nullptr);
    std::string got;
    char buf[9000];
    // The first four reads take 1 + 100 + 8192 + 5000 = 13,293 bytes, so the request for 9000
    // comes back with the 6707 that are left.
    for (uint16_t n : {1, 100, 8192, 5000, 9000}) {  // the last one runs into the end
        uint16_t r = dos_fread(buf, n, f);
        got.append(buf, r);
    }
    EXPECT_EQ(got, want);
    // At the end a read gives 0, and the seek that follows must make the same stream readable
    // again.
    EXPECT_EQ(dos_fread(buf, 10, f), 0);
    ASSERT_EQ(dos_fseek(f, 12345), 0);
    ASSERT_EQ(dos_fread(buf, 3000, f), 3000);
    EXPECT_EQ(std::string(buf, 3000), want.substr(12345, 3000));
    EXPECT_EQ(dos_fwrite(buf, 10, f), 0);  // a read stream takes no writes
    EXPECT_EQ(dos_fclose(f), 0);
}

TEST_F(DosStreams, WritesReachTheFile) {
    const std::string data = pattern(30000, 7);
    dos_file* f = dos_fopen("C:\\GAMES\\New.Bin", "wb");
    ASSERT_NE(f, nullptr);
    size_t at = 0;
    // The sizes add up to 30,000, in pieces from one byte to 10,000, so the joins fall at uneven
    // places.
    for (uint16_t n : {3, 4093, 8192, 1, 10000, 7711}) {
        ASSERT_EQ(dos_fwrite(data.data() + at, n, f), n);
        at += n;
    }
    ASSERT_EQ(at, data.size());
    EXPECT_EQ(dos_fclose(f), 0);
    // The content is compared only after the close, because written bytes may wait in the stream's
    // buffer until then.
    EXPECT_EQ(scratch.read("C/Games/New.Bin"), data);
}

TEST_F(DosStreams, WriteEmptiesAnExistingFileFoundInAnotherCase) {
    dos_file* f = dos_fopen("C:\\GAMES\\DATA.BIN", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dos_fwrite("abc", 3, f), 3);
    ASSERT_EQ(dos_fclose(f), 0);
    EXPECT_EQ(scratch.read("C/Games/Data.bin"), "abc");
    // The listing proves that the open reused Data.bin: on a host that tells case apart, a plain
    // create would have left a second file, DATA.BIN, beside it.
    EXPECT_EQ(scratch.files_below("C/Games"), (std::vector<std::string>{"Data.bin", "Locked.dat"}));
}

TEST_F(DosStreams, WriteRefusesReadOnlyFilesAndDirectories) {
    EXPECT_EQ(dos_fopen("C:\\GAMES\\LOCKED.DAT", "wb"), nullptr);
    // A refused open must not have emptied the file on its way to failing.
    EXPECT_EQ(scratch.read("C/Games/Locked.dat"), "keep me");
    EXPECT_EQ(dos_fopen("C:\\GAMES", "wb"), nullptr);
    EXPECT_EQ(dos_fopen("C:\\GAMES", "rb"), nullptr);
    EXPECT_EQ(dos_fopen("C:\\GAMES\\MISSING", "rb"), nullptr);
    EXPECT_EQ(dos_fopen("C:\\GAMES\\DATA.BIN", "r+"), nullptr);  // only rb and wb
    dos_file* f = dos_fopen("C:\\GAMES\\LOCKED.DAT", "rb");      // reading is fine
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fclose(f), 0);
}

TEST_F(DosStreams, StreamsComeFromAFixedPool) {
    std::vector<dos_file*> open;
    for (;;) {
        dos_file* f = dos_fopen("C:\\GAMES\\DATA.BIN", "rb");
        if (!f) break;
        open.push_back(f);
        // Stops the loop if opens never fail, so that a pool without a limit fails the test
        // instead of hanging it.
        ASSERT_LT(open.size(), 100u) << "the pool does not run out";
    }
    EXPECT_GE(open.size(), 4u);
    // One closed stream must be enough for the next open to succeed.
    EXPECT_EQ(dos_fclose(open.back()), 0);
    open.pop_back();
    dos_file* again = dos_fopen("C:\\GAMES\\DATA.BIN", "rb");
    EXPECT_NE(again, nullptr);
    open.push_back(again);
    for (dos_file* f : open) dos_fclose(f);
}

TEST_F(DosStreams, EveryByteCostsTime) {
    char buf[5000];
    dos_file* f = dos_fopen("C:\\GAMES\\DATA.BIN", "rb");
    ASSERT_NE(f, nullptr);
    uint64_t t0 = host::now_us();
    ASSERT_EQ(dos_fread(buf, 5000, f), 5000);
    // Only a lower bound: 5000 bytes must cost at least 5000 us, and further charges are allowed.
    EXPECT_GE(host::now_us() - t0, 5000u);
    dos_fclose(f);
}

// Virtual time charges 1 us a byte, as scripts and snapshots expect; real time
// adds no wait of its own, so the window copies at the host's speed.
TEST_F(DosStreams, ATransferCostsAMicrosecondAByteInVirtualTimeAndNoWaitInRealTime) {
    const std::string data = pattern(60000);
    const int rounds = 40;  // 2.4 MB each way: 4.8 s if it were charged
    // 2 directions * 40 rounds * 60,000 bytes at 1 us each is 4,800,000 us. The block of 60,000
    // also has to stay below 65,536, as the stream calls take 16-bit counts.
    const uint64_t charge = 2 * uint64_t(rounds) * data.size() * host::cost::DISK_US_PER_BYTE;
    for (bool real : {false, true}) {
        if (real) host::use_real_time(nullptr, host::Script());
        // Read after the switch of clocks, so that both ends of the measurement come from the same
        // one.
        uint64_t t0 = host::now_us();
        dos_file* w = dos_fopen("C:\\GAMES\\COPY.BIN", "wb");
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < rounds; ++i)
            ASSERT_EQ(dos_fwrite(data.data(), uint16_t(data.size()), w), data.size());
        ASSERT_EQ(dos_fclose(w), 0);
        dos_file* r = dos_fopen("C:\\GAMES\\COPY.BIN", "rb");
        ASSERT_NE(r, nullptr);
        std::string buf(data.size(), '\0');
        for (int i = 0; i < rounds; ++i)
            ASSERT_EQ(dos_fread(&buf[0], uint16_t(buf.size()), r), buf.size());
        dos_fclose(r);
        uint64_t took = host::now_us() - t0;
        // Real time gets a margin for the host's own work, a quarter of the charge or 1.2 s.
        // Virtual time must match exactly, which also shows that opening and closing cost nothing.
        if (real)
            EXPECT_LT(took, charge / 4) << "real time waited for the disk charge";
        else
            EXPECT_EQ(took, charge);
    }
    // Puts the virtual clock back for the tests that run after this one.
    host::use_headless(host::Script(), false);
}

TEST_F(DosStreams, RenameRefusesAnExistingDestination) {
    scratch.write("C/Games/Other.txt", "other");
    EXPECT_NE(dos_rename("C:\\GAMES\\DATA.BIN", "C:\\GAMES\\OTHER.TXT"), 0);
    // The clash must be found in any case, since the file on the host is Other.txt.
    EXPECT_NE(dos_rename("C:\\GAMES\\DATA.BIN", "C:\\GAMES\\other.txt"), 0);
    EXPECT_NE(dos_rename("C:\\GAMES\\MISSING", "C:\\GAMES\\NEW.TXT"), 0);
    EXPECT_EQ(scratch.read("C/Games/Other.txt"), "other");
    EXPECT_EQ(dos_rename("C:\\GAMES\\DATA.BIN", "C:\\GAMES\\Moved.bin"), 0);
    EXPECT_FALSE(scratch.exists("C/Games/Data.bin"));
    EXPECT_EQ(scratch.read("C/Games/Moved.bin"), pattern(20000));
    EXPECT_EQ(dos_rename("C:\\GAMES\\LOCKED.DAT", "C:\\GAMES\\LOCKED.OLD"), 0);  // DOS allows it
}

TEST_F(DosStreams, RemoveRefusesReadOnlyFilesDirectoriesAndMissingNames) {
    // POSIX lets a file be unlinked by the permissions of its directory, whatever its own are, so
    // this refusal can't be left to the host.
    EXPECT_NE(dos_remove("C:\\GAMES\\LOCKED.DAT"), 0);
    EXPECT_TRUE(scratch.exists("C/Games/Locked.dat"));
    EXPECT_NE(dos_remove("C:\\GAMES"), 0);
    EXPECT_NE(dos_remove("C:\\GAMES\\MISSING"), 0);
    EXPECT_EQ(dos_remove("C:\\GAMES\\DATA.BIN"), 0);
    EXPECT_FALSE(scratch.exists("C/Games/Data.bin"));
}

TEST_F(DosStreams, AbortCleanupRemovesOnlyUnfinishedFiles) {
    dos_file* done = dos_fopen("C:\\GAMES\\DONE.TXT", "wb");
    ASSERT_NE(done, nullptr);
    dos_fwrite("done", 4, done);
    ASSERT_EQ(dos_fclose(done), 0);
    dos_file* reading = dos_fopen("C:\\GAMES\\DATA.BIN", "rb");
    dos_file* writing = dos_fopen("C:\\GAMES\\PART.TXT", "wb");
    ASSERT_NE(reading, nullptr);
    ASSERT_NE(writing, nullptr);
    dos_fwrite("part", 4, writing);
    // Three streams have been used by now: one written and closed, one open for reading, one open
    // for writing. Only the file of the last may go.
    host::files_abort_cleanup();
    EXPECT_FALSE(scratch.exists("C/Games/PART.TXT"));
    EXPECT_EQ(scratch.read("C/Games/DONE.TXT"), "done");
    EXPECT_EQ(scratch.read("C/Games/Data.bin"), pattern(20000));
    EXPECT_EQ(dos_fwrite("x", 1, writing), 0);  // the stream is gone
}

TEST_F(DosStreams, WriteHookCountsWrites) {
    std::vector<uint32_t> seen;
    host::files_set_write_hook([&](uint32_t n) { seen.push_back(n); });
    dos_file* f = dos_fopen("C:\\GAMES\\NEW.TXT", "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 3; ++i) dos_fwrite("x", 1, f);
    dos_fclose(f);
    // The hook gets a running number, not a size, which would give 1, 1, 1. It counts the calls to
    // dos_fwrite, although three single bytes fit the buffer together.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
}

// Writes under a file-size limit in a child process, which reports through its
// exit code which expectation failed (0: all held).
int child_under_size_limit(const std::string& drive_dir, bool big_chunks) {
    // The limit needs a process of its own: an unprivileged process can't raise a hard limit
    // again, so it would hold for the rest of the test run.
    pid_t pid = fork();
    // The child leaves through _exit on each path, so it neither returns into the test framework
    // nor flushes output buffers copied from the parent.
    if (pid == 0) {
        rlimit lim = {10000, 10000};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(10);
        host::drives_reset();
        if (!host::drives_map('C', drive_dir, nullptr)) _exit(11);
        dos_file* f = dos_fopen("C:\\BIG.BIN", "wb");
        if (!f) _exit(12);
        std::string data = pattern(8192);
        if (big_chunks) {
            // Eight chunks fill the stream's buffer. The ninth sends it out,
            // of which only 10,000 bytes fit: that write comes back empty, and
            // so does every later one.
            for (int i = 0; i < 8; ++i)
                if (dos_fwrite(data.data(), 8192, f) != 8192) _exit(13);
            if (dos_fwrite(data.data(), 8192, f) != 0) _exit(14);
            if (dos_fwrite(data.data(), 8192, f) != 0) _exit(15);
        } else {
            // Small writes all fit the stream's buffer: the close must report the loss.
            for (int i = 0; i < 3; ++i)
                if (dos_fwrite(data.data(), 1000, f) != 1000) _exit(16);
            // The 3000 bytes are still in the buffer, so lowering the limit now lets the close put
            // only 1000 of them on the disk.
            lim = {1000, 1000};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(17);
        }
        // Both branches end here: the close must report the loss even when an earlier write has
        // already come back empty.
        if (dos_fclose(f) == 0) _exit(18);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A write that starts at the limit raises SIGXFSZ, which by default kills the process. Death
    // by a signal gives 100 or more, apart from the exit codes 10 to 18.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(DosStreams, FileSizeLimitGivesShortWrites) {
    EXPECT_EQ(child_under_size_limit(scratch / "C", true), 0);
    // The part that fitted stays on the disk, although the write that sent it out returned 0.
    EXPECT_EQ(scratch.read("C/BIG.BIN").size(), 10000u);
}

TEST_F(DosStreams, FileSizeLimitFailsTheClose) {
    EXPECT_EQ(child_under_size_limit(scratch / "C", false), 0);
    EXPECT_EQ(scratch.read("C/BIG.BIN").size(), 1000u);
}

}  // namespace
