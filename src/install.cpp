#include "install.h"
// Stub: to be written.
const filedata files[PAYLOAD_FILES] = {};
const char default_paths[8][32] = {};
int16_t is_program_installed_here(char, const char*) { return 0; }
int16_t search_for_program(char*, char*) { return 0; }
int16_t install_software(char, const char*) { return RESULT_NO_INSTALLER; }
