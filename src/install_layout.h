// The installer file's layout: the front part that holds the DOS program, the
// ten payload files behind it in table order, and the check table at the end
// of the front part. The one source of these facts: the program, mkinstaller,
// the tests and the build (CMake reads the numbers below) all take them here.
// Keep each number a plain decimal on its #define line, so that CMake can read it.
#pragma once
#include <stdint.h>

#define INSTALLER_NAME "3DfxWrec.exe"
#define PAYLOAD_OFFSET 43380UL
#define INSTALLER_LENGTH 1718998UL
#define PAYLOAD_FILES 10

// The DOS program (MZ header and load module) may take this much of the front
// part; what follows, up to the payload, is the place of the debugger's symbol
// information.
#define DOS_PROGRAM_LIMIT 27376UL

// The check table that mkinstaller writes at the end of the front part, just
// before the payload, where the program's own bytes never reach: the magic
// word, then the CRC-32 (crc32.h) of each payload file in table order, 4 bytes each,
// least significant byte first. A front part without it is not checked.
#define CRC_TABLE_MAGIC "PAYCRC32"
#define CRC_MAGIC_LENGTH 8
#define CRC_TABLE_LENGTH (CRC_MAGIC_LENGTH + 4 * PAYLOAD_FILES)
#define CRC_TABLE_OFFSET (PAYLOAD_OFFSET - CRC_TABLE_LENGTH)

// The mark that mkinstaller writes just before the check table when it builds
// an installer from the stand-in payload, so that the host's launcher can tell
// the demo from the patch. The program itself never reads it.
#define DEMO_MARK "STAND-IN"
#define DEMO_MARK_LENGTH 8
#define DEMO_MARK_OFFSET (CRC_TABLE_OFFSET - DEMO_MARK_LENGTH)

// The length of the DOS program that starts the front part `front` (its MZ
// header and load module: the bytes that DOS loads), or 0 when those bytes are
// no MZ program (no "MZ" mark, or no page). `front` holds at least the 28
// bytes of the header. An installer's program ends at or before PAYLOAD_OFFSET.
static inline uint32_t dos_program_length(const uint8_t* front) {
    if (front[0] != 'M' || front[1] != 'Z') return 0;
    const uint32_t last = (uint32_t)front[2] | (uint32_t)front[3] << 8;
    const uint32_t pages = (uint32_t)front[4] | (uint32_t)front[5] << 8;
    if (pages == 0) return 0;
    return last ? (pages - 1) * 512 + last : pages * 512;
}

struct filedata {
    char name[34];
    uint32_t size;
};

// The payload files in the order of the installer file, named below the game
// directory.
extern const filedata files[PAYLOAD_FILES];
