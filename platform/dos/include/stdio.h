// Formatted output into memory for the DOS build: %c %s %d %i %u %x %X %%, with
// an optional 'l', a field width and the '-' and '0' flags. The console is
// reached through the platform's con_write, not through stdio streams.
#pragma once
#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int vsnprintf(char* buf, size_t size, const char* format, va_list args);
int snprintf(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int sprintf(char* buf, const char* format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif
