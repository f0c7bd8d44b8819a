// The DOS program's CRC-32 service made to do nothing, for bench.sh: linked in
// place of platform/dos/crc32.cpp and crc32_386.asm, it shows what the install
// takes in DOSBox without the check, beside the real program.
#include "crc32.h"

uint32_t crc32_update(uint32_t crc, const void*, uint32_t) { return crc; }
