// The installer file's layout, the search for the game directory and the copy
// of the payload.
#pragma once
#include <stdint.h>

#define INSTALLER_NAME "3DfxWrec.exe"
#define PAYLOAD_OFFSET 43380UL
#define INSTALLER_LENGTH 1718998UL
#define PAYLOAD_FILES 10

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
