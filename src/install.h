// The installer file's layout, the search for the game directory and the copy
// of the payload.
#pragma once
#include <stdint.h>

#define INSTALLER_NAME "3DfxWrec.exe"
#define PAYLOAD_OFFSET 43380UL
#define INSTALLER_LENGTH 1718998UL
#define PAYLOAD_FILES 10

// The check table that mkinstaller writes at the end of the front part, just
// before the payload, where the program's own bytes never reach: the magic
// word, then the CRC-32 of each payload file in table order, 4 bytes each,
// least significant byte first. A front part without it is not checked.
#define CRC_TABLE_MAGIC "PAYCRC32"
#define CRC_MAGIC_LENGTH 8
#define CRC_TABLE_LENGTH (CRC_MAGIC_LENGTH + 4 * PAYLOAD_FILES)
#define CRC_TABLE_OFFSET (PAYLOAD_OFFSET - CRC_TABLE_LENGTH)

// Result codes of the installation.
#define RESULT_OK 0
#define RESULT_NO_INSTALLER 1
#define RESULT_UNPACK_ERROR 2
#define RESULT_CREATE_ERROR 3
#define RESULT_USER_ABORT 5

struct filedata {
    char name[34];
    uint32_t size;
};

extern const filedata files[PAYLOAD_FILES];
extern const char default_paths[8][32];

int16_t is_program_installed_here(char drive, const char* path);
int16_t search_for_program(char* drive, char* path);
int16_t install_software(char drive, const char* path);

// The CRC-32 (IEEE 802.3, reflected, polynomial EDB88320h) of `length` more
// bytes at `data`, going on from `crc`, the CRC of the bytes before them (0
// for none).
uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length);
