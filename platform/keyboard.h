// Console keyboard and standard output.
#pragma once
#include <stdint.h>

// 1 when a key is waiting, else 0. Does not consume it.
int16_t kb_hit(void);

// Reads one byte of a key, without echo, waiting if none is there. An extended
// key reads as 0 and then, on the next call, its scan code.
uint8_t kb_read(void);

// Writes a zero-terminated string to standard output; '\n' ends a line.
void con_write(const char* text);

// The process exit code is the value that the program's main returns.
