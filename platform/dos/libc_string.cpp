// The memory and string functions of the small C library. Plain loops: this
// file is compiled so that the compiler does not turn them back into calls of
// themselves.
#include <string.h>

extern "C" {

void* memset(void* dst, int value, size_t count) {
    unsigned char* d = (unsigned char*)dst;
    while (count--) *d++ = (unsigned char)value;
    return dst;
}

void* memcpy(void* dst, const void* src, size_t count) {
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    while (count--) *d++ = *s++;
    return dst;
}

void* memmove(void* dst, const void* src, size_t count) {
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    if (d <= s || d >= s + count) return memcpy(dst, src, count);
    d += count;
    s += count;
    while (count--) *--d = *--s;
    return dst;
}

int memcmp(const void* a, const void* b, size_t count) {
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (; count; --count, ++p, ++q)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}

size_t strlen(const char* s) {
    const char* e = s;
    while (*e) ++e;
    return (size_t)(e - s);
}

char* strcpy(char* dst, const char* src) {
    char* d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

// As the standard has it: stops at the terminator, pads with zeros up to
// count, and leaves the result unterminated when src is count or longer.
char* strncpy(char* dst, const char* src, size_t count) {
    size_t i = 0;
    for (; i < count && src[i]; ++i) dst[i] = src[i];
    for (; i < count; ++i) dst[i] = 0;
    return dst;
}

int strcmp(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return (unsigned char)*a < (unsigned char)*b ? -1 : (unsigned char)*a > (unsigned char)*b;
}

char* strchr(const char* s, int c) {
    for (;; ++s) {
        if (*s == (char)c) return (char*)s;
        if (!*s) return 0;
    }
}

char* strrchr(const char* s, int c) {
    const char* found = 0;
    for (;; ++s) {
        if (*s == (char)c) found = s;
        if (!*s) return (char*)found;
    }
}

}  // extern "C"
