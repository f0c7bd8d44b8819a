// The search for the game directory and the copy of the payload; the
// installer file's layout is in install_layout.h.
#pragma once
#include <stdint.h>

#include "install_layout.h"

// Result codes of the installation.
#define RESULT_OK 0
#define RESULT_NO_INSTALLER 1
#define RESULT_UNPACK_ERROR 2
#define RESULT_CREATE_ERROR 3
#define RESULT_USER_ABORT 5

extern const char default_paths[8][32];

int16_t is_program_installed_here(char drive, const char* path);
int16_t search_for_program(char* drive, char* path);
int16_t install_software(char drive, const char* path);
// For a platform that can stop the program between two steps of the copy (a
// signal on the host): finishes or undoes what the stopped copy left, as the
// next run would, and lets the game directory go.
void install_interrupted(void);
