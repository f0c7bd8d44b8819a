// SELFTEST.EXE: exercises the DOS platform on its own, without the installer.
// The command tail names one check; each prints what it found and exits with
// the number of failures (0 when all is well).
//
//   SELFTEST FILES     file services, streams, a drive's room, kept attributes
//                      and the C library
//   SELFTEST KEYS n    reads n key bytes and prints them in decimal
//   SELFTEST CLOCK     millisecond waits against the BIOS tick count
//   SELFTEST VIDEO     mode 10h: latched writes and plane reads, then the old mode
//   SELFTEST MOUSE     resets the mouse driver and prints what it said
//   SELFTEST HANDLERS  the Ctrl+Break and critical-error handlers: their
//                      vectors, calls of each, probes of drives that fail
//   SELFTEST VECTORS   prints the vectors that DOS kept in the PSP at the start
//                      and the Ctrl+Break checking that was on then
//   SELFTEST BREAKON   turns DOS's Ctrl+Break checking on for the programs after it
//                      and ends at once
//   SELFTEST MODE      prints the video mode
//   SELFTEST CRC       prints CRC-32s of pieces of A:\CRC.DAT, for the test to
//                      compare with its own
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "../../clock.h"
#include "../../crc32.h"
#include "../../files.h"
#include "../../keyboard.h"
#include "../../mouse_driver.h"
#include "../../speaker.h"
#include "../../video.h"
#include "../machine.h"

static int failures;

static void say(const char* text) { con_write(text); }

static void check(bool ok, const char* what) {
    char line[96];
    snprintf(line, sizeof line, "%s %s\n", ok ? "ok  " : "FAIL", what);
    say(line);
    if (!ok) ++failures;
}

// The command tail from the PSP, which starts our segment: a length at 80h and
// the text from 81h.
static void command_tail(char* out, uint16_t size) {
    const volatile uint8_t* psp;
    asm("xorl %0, %0" : "=r"(psp));  // offset 0, which the compiler may not take for null
    uint16_t n = psp[0x80];
    uint16_t j = 0;
    for (uint16_t i = 0; i < n && j + 1 < size; ++i) {
        char c = (char)psp[0x81 + i];
        if (c == '\r') break;
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
        if (c == ' ' && j == 0) continue;
        out[j++] = c;
    }
    out[j] = 0;
}

// ---------------------------------------------------------------- FILES

static uint8_t pattern_byte(uint32_t i) { return (uint8_t)(i * 7 + (i >> 8)); }

// The one transfer buffer of write_pattern and read_pattern, which never run
// at once: the segment has room for a stack of 16 KiB beside only one.
static uint8_t buffer[8192];

static bool write_pattern(const char* name, uint32_t total, const uint16_t* chunks,
                          uint16_t nchunks) {
    dos_file* f = dos_fopen(name, "wb");
    if (!f) return false;
    uint32_t at = 0;
    bool ok = true;
    for (uint16_t c = 0; at < total; c = (uint16_t)((c + 1) % nchunks)) {
        uint16_t n = chunks[c];
        if (n > total - at) n = (uint16_t)(total - at);
        for (uint16_t i = 0; i < n; ++i) buffer[i] = pattern_byte(at + i);
        if (dos_fwrite(buffer, n, f) != n) ok = false;
        at += n;
    }
    return dos_fclose(f) == 0 && ok;
}

static bool read_pattern(const char* name, uint32_t total, const uint16_t* chunks,
                         uint16_t nchunks) {
    dos_file* f = dos_fopen(name, "rb");
    if (!f) return false;
    uint32_t at = 0;
    bool ok = true;
    for (uint16_t c = 0; at < total && ok; c = (uint16_t)((c + 1) % nchunks)) {
        uint16_t n = chunks[c];
        if (n > total - at) n = (uint16_t)(total - at);
        if (dos_fread(buffer, n, f) != n) ok = false;
        for (uint16_t i = 0; i < n && ok; ++i)
            if (buffer[i] != pattern_byte(at + i)) ok = false;
        at += n;
    }
    // Nothing beyond the end.
    if (dos_fread(buffer, 10, f) != 0) ok = false;
    dos_fclose(f);
    return ok;
}

// Exclusive create, and the commit of a file that is still open.
static void test_create_and_commit(void) {
    static const uint8_t data[600] = {1, 2, 3};
    int16_t status = -1;
    dos_file* f = dos_fcreate("T6.DAT", &status);
    check(f && status == 0, "create a new file");
    int16_t again = -1;
    dos_file* g = dos_fcreate("T6.DAT", &again);
    check(!g && again == DOS_NAME_TAKEN, "create of a name that exists: name taken");
    if (g) dos_fclose(g);
    g = dos_fcreate("SUB", &again);
    check(!g && again == DOS_NAME_TAKEN, "create of a directory's name: name taken");
    if (g) dos_fclose(g);
    g = dos_fcreate("NODIR\\X.DAT", &again);
    check(!g && again == 1, "create in a missing directory fails, no name taken");
    if (g) dos_fclose(g);
    if (!f) return;

    // 600 bytes go straight to the file, 10 wait in the buffer: the commit
    // writes them and the directory entry, which a second handle sees.
    bool written = dos_fwrite(data, 600, f) == 600 && dos_fwrite(data, 10, f) == 10;
    check(written && dos_fcommit(f) == 0, "commit of an open file");
    int16_t h = dos_open("T6.DAT");
    check(h >= 0 && dos_filelength(h) == 610,
          "after the commit the file's length is all that was written");
    if (h >= 0) dos_close(h);
    check(dos_fwrite(data, 5, f) == 5 && dos_fclose(f) == 0, "the stream goes on after a commit");
    h = dos_open("T6.DAT");
    check(h >= 0 && dos_filelength(h) == 615, "and the close writes the rest");
    if (h >= 0) dos_close(h);
    check(dos_commit_dir("T6.DAT") == 0, "commit of the directory");
    dos_remove("T6.DAT");
}

// Sets the attribute word of `name` (43h, subfunction 1). 0 on success.
static int16_t set_attributes(const char* name, uint16_t attrib) {
    REGS r;
    r.x.ax = 0x4301;
    r.x.cx = attrib;
    r.x.dx = (uint16_t)(uintptr_t)name;
    intcall_21(&r);
    return (r.x.flags & FLAG_CARRY) ? 1 : 0;
}

// The free room of a drive, and what a replaced file keeps: its hidden and
// system bits, where the drive keeps them (DOSBox's folders keep none).
static void test_room_and_kept_attributes(void) {
    uint32_t clusters = 0, bytes = 0;
    check(dos_disk_free('A', &clusters, &bytes) == 0 && bytes >= 512 && clusters > 0,
          "free room of A:");
    check(dos_disk_free('Q', &clusters, &bytes) != 0,
          "free room of a drive that is not there fails");
    static const uint16_t one[] = {1};
    write_pattern("T7.DAT", 10, one, 1);
    write_pattern("T8.DAT", 10, one, 1);
    check(dos_keep_attrs("T7.DAT", 0) == 0, "a plain file may be replaced");
    check(dos_keep_attrs("NOSUCH.DAT", 0) != 0, "a missing file keeps nothing");
    check(dos_keep_attrs("T7.DAT", "T8.DAT") == 0, "a new file takes what a plain one had");
    uint16_t attrib = 0;
    set_attributes("T7.DAT", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
    if (dos_getattr("T7.DAT", &attrib) == 0 && (attrib & DOS_ATTR_HIDDEN)) {
        check(dos_keep_attrs("T7.DAT", 0) == 0, "a hidden system file may be replaced");
        check(dos_keep_attrs("T7.DAT", "T8.DAT") == 0 && dos_getattr("T8.DAT", &attrib) == 0 &&
                  (attrib & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM)) ==
                      (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM),
              "the new file takes the hidden and system bits");
        set_attributes("T7.DAT", 0);
        set_attributes("T8.DAT", 0);
    } else {
        say("skip the drive keeps no hidden bit\n");
    }
    dos_remove("T7.DAT");
    dos_remove("T8.DAT");
}

static void print_dos_version(void) {
    REGS r;
    r.x.ax = 0x3000;
    intcall_21(&r);
    char line[32];
    snprintf(line, sizeof line, "DOS %u.%02u\n", (unsigned)r.h.al, (unsigned)r.h.ah);
    say(line);
}

static void test_files(void) {
    print_dos_version();
    static const uint16_t small[] = {1, 100, 511, 3, 512, 700};
    static const uint16_t large[] = {8192};
    static const uint16_t mixed[] = {8192, 1, 4000, 513, 2};
    const uint32_t total = 40000;

    check(write_pattern("T1.DAT", total, small, 6), "write 40000 bytes in small pieces");
    check(read_pattern("T1.DAT", total, large, 1), "read them back in 8 KiB chunks");
    check(write_pattern("T2.DAT", total, mixed, 5), "write 40000 bytes in mixed pieces");
    check(read_pattern("T2.DAT", total, small, 6), "read them back in small pieces");

    int16_t h = dos_open("T1.DAT");
    check(h >= 0 && dos_filelength(h) == (int32_t)total, "open by handle and take the length");
    if (h >= 0) dos_close(h);
    check(dos_open("NOSUCH.DAT") < 0, "open of a missing file fails");

    // Seek from the start, then a short read at the end.
    dos_file* f = dos_fopen("T1.DAT", "rb");
    uint8_t b[16];
    bool seek_ok = f && dos_fread(b, 5, f) == 5 && dos_fseek(f, 30000) == 0 &&
                   dos_fread(b, 1, f) == 1 && b[0] == pattern_byte(30000) &&
                   dos_fseek(f, total - 4) == 0 && dos_fread(b, 16, f) == 4 &&
                   b[3] == pattern_byte(total - 1);
    if (f) dos_fclose(f);
    check(seek_ok, "seek from the start; a read at the end is short");

    uint16_t attrib = 0xFFFF;
    check(dos_getattr("T1.DAT", &attrib) == 0 && !(attrib & DOS_ATTR_DIRECTORY),
          "attributes of a file");
    check(dos_getattr("SUB", &attrib) == 0 && (attrib & DOS_ATTR_DIRECTORY),
          "attributes of a directory");
    check(dos_getattr("NOSUCH.DAT", &attrib) != 0, "attributes of a missing name fail");
    check(dos_fopen("NOSUCH.DAT", "rb") == 0, "stream open of a missing file fails");
    check(dos_fopen("SUB", "wb") == 0, "a directory cannot be opened for writing");
    check(dos_fopen("NODIR\\X.DAT", "wb") == 0, "a file in a missing directory cannot be created");

    // A stream left open must not leak the others: four at once, a fifth refused.
    dos_file* s[5];
    for (int i = 0; i < 5; ++i) s[i] = dos_fopen("T1.DAT", "rb");
    check(s[0] && s[1] && s[2] && s[3] && !s[4], "four streams at once, a fifth refused");
    for (int i = 0; i < 4; ++i)
        if (s[i]) dos_fclose(s[i]);

    check(dos_rename("T1.DAT", "T2.DAT") == DOS_NAME_TAKEN,
          "rename onto an existing file: name taken");
    check(dos_rename("T1.DAT", "SUB") == DOS_NAME_TAKEN, "rename onto a directory: name taken");
    check(dos_rename("NOSUCH.DAT", "T5.DAT") == 1, "rename of a missing file fails, no name taken");
    check(dos_rename("T1.DAT", "SUB\\T3.DAT") == 0, "rename into a subdirectory");
    check(dos_getattr("T1.DAT", &attrib) != 0 && dos_getattr("SUB\\T3.DAT", &attrib) == 0,
          "the renamed file is there and only there");
    check(dos_remove("SUB\\T3.DAT") == 0 && dos_remove("T2.DAT") == 0, "delete files");
    check(dos_remove("T2.DAT") != 0, "delete of a missing file fails");
    check(dos_remove("SUB") != 0, "delete of a directory fails");

    // "wb" empties an existing file.
    static const uint16_t one[] = {1};
    write_pattern("T4.DAT", 10, one, 1);
    f = dos_fopen("T4.DAT", "wb");
    if (f) dos_fclose(f);
    h = dos_open("T4.DAT");
    check(h >= 0 && dos_filelength(h) == 0, "\"wb\" empties an existing file");
    if (h >= 0) dos_close(h);
    dos_remove("T4.DAT");

    test_create_and_commit();
    test_room_and_kept_attributes();

    // The C library as the program uses it.
    char line[64];
    int n = snprintf(line, sizeof line, "%c:\\%s\\%s", 'C', "games\\wreck", "DATA\\RACES");
    check(n == 25 && strcmp(line, "C:\\games\\wreck\\DATA\\RACES") == 0, "snprintf %c and %s");
    snprintf(line, sizeof line, "%d %u %lu %ld %x|%5d|%-3d|%03d", -12345, 65535u, 1718998UL,
             -70000L, 0xBEEFu, 42, 7, -5);
    check(strcmp(line, "-12345 65535 1718998 -70000 beef|   42|7  |-05") == 0, "snprintf numbers");
    n = snprintf(line, 6, "Path: %s", "games");
    check(n == 11 && strcmp(line, "Path:") == 0, "snprintf cuts off and counts the whole");
    char moved[8] = "abcdef";
    memmove(moved + 1, moved, 5);
    check(memcmp(moved, "aabcde", 7) == 0, "memmove overlapping");
    char padded[6];
    strncpy(padded, "ab", sizeof padded);
    check(padded[1] == 'b' && padded[2] == 0 && padded[5] == 0, "strncpy pads with zeros");
    check(strcmp("abc", "abd") < 0 && strcmp("b", "a") > 0 && strcmp("x", "x") == 0, "strcmp");
    const char* path = "C:\\A\\B.TXT";
    check(strrchr(path, '\\') == path + 4 && strlen(path) == 10, "strrchr and strlen");
}

// ---------------------------------------------------------------- HANDLERS

// Our segment, which holds the PSP at offset 0.
static uint16_t our_segment(void) {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// A vector as segment:offset, from the vector table or the PSP.
static uint32_t far_vector(uint16_t seg, uint16_t off) { return far_read32(seg, off); }

static bool is_ours(uint32_t vector, void (*handler)(void)) {
    return vector == ((uint32_t)our_segment() << 16 | (uint16_t)(uintptr_t)handler);
}

static uint8_t break_checking(void) {
    REGS r;
    r.x.ax = 0x3300;
    intcall_21(&r);
    return r.h.dl;
}

// The vectors of 23h and 24h that DOS kept in our PSP (at 0Eh and 12h) when it
// loaded us, which it puts back when we end.
static void print_saved_vectors(void) {
    char line[64];
    uint32_t v23 = far_vector(our_segment(), 0x0E), v24 = far_vector(our_segment(), 0x12);
    snprintf(line, sizeof line, "kept 23h %x:%x 24h %x:%x\n", (unsigned)(v23 >> 16),
             (unsigned)(v23 & 0xFFFF), (unsigned)(v24 >> 16), (unsigned)(v24 & 0xFFFF));
    say(line);
}

static void test_handlers(void) {
    char line[64];
    print_saved_vectors();
    snprintf(line, sizeof line, "break checking %u\n",
             (unsigned)platform_break_checking_at_start());
    say(line);
    check(is_ours(far_vector(0, 0x23 * 4), break_handler), "int 23h is ours");
    check(is_ours(far_vector(0, 0x24 * 4), critical_error_handler), "int 24h is ours");
    check(!is_ours(far_vector(our_segment(), 0x0E), break_handler) &&
              !is_ours(far_vector(our_segment(), 0x12), critical_error_handler),
          "the PSP keeps the vectors from before");
    check(break_checking() == 0, "Ctrl+Break checking is off while we run");

    // A critical error as DOS raises it: drive not ready (error 2) on a read
    // of drive A:, every answer allowed (AH bits 3 to 5). The handler says Fail.
    uint16_t before = critical_errors;
    uint16_t ax = 0x3800, di = 2;
    asm volatile("int $0x24" : "+a"(ax), "+D"(di) : : "memory", "cc");
    check((ax & 0xFF) == 3 && critical_errors == before + 1, "int 24h answers Fail");

    before = breaks;
    ax = 0x1234;
    asm volatile("int $0x23" : "+a"(ax) : : "memory", "cc");
    check(ax == 0x1234 && breaks == before + 1, "int 23h returns and we go on");

    // Drives that cannot be read are failed calls; whether DOS raised a
    // critical error for them is counted.
    uint16_t attrib;
    before = critical_errors;
    static const char* const probes[] = {"A:\\NOSUCH\\DATA", "Q:\\GAMES\\DATA", "D:\\GAMES\\DATA",
                                         "E:\\GAMES\\DATA"};
    for (uint16_t i = 0; i < 4; ++i) {
        bool failed = dos_getattr(probes[i], &attrib) != 0;
        snprintf(line, sizeof line, "probe of %s fails", probes[i]);
        check(failed, line);
    }
    snprintf(line, sizeof line, "critical errors during the probes: %u\n",
             (unsigned)(critical_errors - before));
    say(line);
}

// ---------------------------------------------------------------- KEYS

static void test_keys(uint16_t count) {
    char line[16];
    for (uint16_t i = 0; i < count; ++i) {
        while (!kb_hit()) {
        }
        snprintf(line, sizeof line, "%u\n", (unsigned)kb_read());
        say(line);
    }
    check(!kb_hit(), "no byte left over");
}

// ---------------------------------------------------------------- CLOCK

static void test_clock(void) {
    char line[64];
    uint32_t t0 = clock_ticks();
    check(t0 < 5, "the tick count starts near 0");
    // Align to a tick edge, then wait one second in 10 ms steps.
    while (clock_ticks() == t0) {
    }
    uint32_t t1 = clock_ticks();
    for (int i = 0; i < 100; ++i) delay_ms(10);
    uint32_t t2 = clock_ticks();
    snprintf(line, sizeof line, "100 waits of 10 ms: %lu ticks\n", (unsigned long)(t2 - t1));
    say(line);
    check(t2 - t1 >= 17 && t2 - t1 <= 20, "100 x 10 ms is about 18 ticks");
    delay_ms(1000);
    uint32_t t3 = clock_ticks();
    snprintf(line, sizeof line, "one wait of 1000 ms: %lu ticks\n", (unsigned long)(t3 - t2));
    say(line);
    check(t3 - t2 >= 17 && t3 - t2 <= 20, "1000 ms is about 18 ticks");
    spk_sound(440);
    delay_ms(20);
    spk_nosound();
}

// ---------------------------------------------------------------- VIDEO

static REGS regs;

static void gc(uint8_t index, uint8_t value) {
    port_out(0x3CE, index);
    port_out(0x3CF, value);
}

static void test_video(void) {
    // Display combination (int 10h 1A00h) is a VGA BIOS function; an EGA
    // BIOS leaves AL as it was.
    regs.x.ax = 0x1A00;
    int10(&regs);
    say(regs.h.al == 0x1A ? "adapter: VGA\n" : "adapter: EGA\n");

    regs.h.ah = 0x0F;
    int10(&regs);
    uint8_t oldmode = regs.h.al;

    regs.x.ax = 0x0010;
    int10(&regs);
    regs.h.ah = 0x0F;
    int10(&regs);
    bool mode_ok = regs.h.al == 0x10;

    // Colour 5 into the whole of row 10 by Set/Reset, then one pixel of
    // colour 10 through the bit mask and the latches.
    gc(5, 0);
    gc(3, 0);
    gc(1, 0x0F);
    gc(0, 5);
    gc(8, 0xFF);
    for (uint16_t i = 0; i < 80; ++i) vmem_write(0xA000, (uint16_t)(800 + i), 0);
    gc(0, 10);
    gc(8, 0x10);  // pixel x = 3
    uint8_t v = vmem_read(0xA000, 800);
    vmem_write(0xA000, 800, v);
    gc(8, 0xFF);
    gc(1, 0);

    // Each plane's byte at offset 800 through Read Map Select.
    uint8_t planes[4];
    for (uint8_t p = 0; p < 4; ++p) {
        gc(4, p);
        planes[p] = vmem_read(0xA000, 800);
    }
    // Colour 5 = planes 0 and 2; colour 10 = planes 1 and 3 at bit 0x10.
    bool ok = planes[0] == 0xEF && planes[1] == 0x10 && planes[2] == 0xEF && planes[3] == 0x10;
    vmem_writew(0xA000, 1600, 0x1234);

    regs.x.ax = oldmode;
    int10(&regs);
    check(mode_ok, "mode 10h set");
    check(ok, "latched pixel write and plane reads");
}

// ---------------------------------------------------------------- CRC

// One line for the piece of `length` bytes at `start`: its CRC on its own, and
// going on from the CRC of the bytes before it (the CRC of the first
// start + length bytes).
static void print_crc(const uint8_t* data, uint16_t start, uint16_t length) {
    char line[48];
    uint32_t alone = crc32_update(0, data + start, length);
    uint32_t going_on = crc32_update(crc32_update(0, data, start), data + start, length);
    snprintf(line, sizeof line, "crc %u %u %x %x\n", start, length, alone, going_on);
    say(line);
}

// Every start within 16 bytes with every length up to five 16-byte blocks,
// then long pieces from odd starts, and the whole file in pieces of odd
// lengths, each going on from the ones before.
static void test_crc(void) {
    static uint8_t data[5120];
    check(crc32_update(0, "123456789", 9) == 0xCBF43926UL, "the CRC-32 of 123456789");
    dos_file* f = dos_fopen("CRC.DAT", "rb");
    uint16_t n = f ? dos_fread(data, sizeof data, f) : 0;
    if (f) dos_fclose(f);
    check(n > 4096 + 16, "CRC.DAT read");
    if (n <= 4096 + 16) return;
    for (uint16_t start = 0; start < 16; ++start)
        for (uint16_t length = 0; length <= 80; ++length) print_crc(data, start, length);
    for (uint16_t start = 1; start < 8; start += 2)
        for (uint16_t length = 4095; length <= 4097; ++length) print_crc(data, start, length);
    print_crc(data, 0, n);
    static const uint16_t chunks[] = {4093, 1021, 17, 1};
    for (uint16_t c = 0; c < sizeof chunks / sizeof chunks[0]; ++c) {
        uint32_t crc = 0;
        for (uint16_t at = 0; at < n; at = (uint16_t)(at + chunks[c]))
            crc =
                crc32_update(crc, data + at, at + chunks[c] <= n ? chunks[c] : (uint16_t)(n - at));
        char line[40];
        snprintf(line, sizeof line, "chunks %u %x\n", chunks[c], crc);
        say(line);
    }
}

// ---------------------------------------------------------------- MOUSE

static void test_mouse(void) {
    char line[48];
    regs.x.ax = 0;
    regs.x.bx = 0;
    int33(&regs);
    snprintf(line, sizeof line, "reset: ax=%x bx=%u\n", regs.x.ax, regs.x.bx);
    say(line);
    check(regs.x.ax == 0xFFFF, "a mouse driver is installed");
}

int main(void) {
    char tail[64];
    command_tail(tail, sizeof tail);
    if (strcmp(tail, "FILES") == 0) {
        test_files();
    } else if (memcmp(tail, "KEYS ", 5) == 0) {
        uint16_t n = 0;
        for (const char* p = tail + 5; *p >= '0' && *p <= '9'; ++p)
            n = (uint16_t)(n * 10 + (*p - '0'));
        test_keys(n);
    } else if (strcmp(tail, "CLOCK") == 0) {
        test_clock();
    } else if (strcmp(tail, "VIDEO") == 0) {
        test_video();
    } else if (strcmp(tail, "MOUSE") == 0) {
        test_mouse();
    } else if (strcmp(tail, "HANDLERS") == 0) {
        test_handlers();
    } else if (strcmp(tail, "VECTORS") == 0) {
        print_saved_vectors();
        snprintf(tail, sizeof tail, "break checking %u\n",
                 (unsigned)platform_break_checking_at_start());
        say(tail);
        return 0;
    } else if (strcmp(tail, "BREAKON") == 0) {
        // Ends at once, so that the platform's end does not put the old
        // setting back.
        REGS r;
        r.x.ax = 0x3301;
        r.h.dl = 1;
        intcall_21(&r);
        r.x.ax = 0x4C00;
        intcall_21(&r);
    } else if (strcmp(tail, "CRC") == 0) {
        test_crc();
    } else if (strcmp(tail, "MODE") == 0) {
        regs.h.ah = 0x0F;
        int10(&regs);
        snprintf(tail, sizeof tail, "mode %u\n", (unsigned)regs.h.al);
        say(tail);
        return 0;
    } else {
        say("Usage: SELFTEST FILES | KEYS n | CLOCK | VIDEO | MOUSE | HANDLERS | VECTORS | BREAKON | "
            "MODE | CRC\n");
        return 255;
    }
    char line[32];
    snprintf(line, sizeof line, "%d failed\n", failures);
    say(line);
    return failures;
}
