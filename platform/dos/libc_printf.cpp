// snprintf and sprintf of the small C library: the conversions c s d i u x X
// and %%, an optional 'l' (long is 32 bits here, as int is), a field width,
// and the flags '-' (left-justify) and '0' (pad with zeros).
#include <stdint.h>
#include <stdio.h>

namespace {

// Writes into buf while room is left, always counting what would have been
// written, as snprintf reports it.
struct sink {
    char* buf;
    size_t size;
    size_t length;
};

void put(sink& s, char c) {
    if (s.length + 1 < s.size) s.buf[s.length] = c;
    ++s.length;
}

void put_padded(sink& s, const char* text, size_t n, size_t width, bool left, char pad) {
    // A zero pad goes after a sign.
    if (pad == '0' && n > 0 && text[0] == '-') {
        put(s, '-');
        ++text;
        --n;
        if (width > 0) --width;
    }
    size_t fill = width > n ? width - n : 0;
    if (!left)
        while (fill--) put(s, pad);
    for (size_t i = 0; i < n; ++i) put(s, text[i]);
    if (left)
        while (fill--) put(s, ' ');
}

// The digits of v in base 10 or 16, into the end of a 12-byte buffer.
const char* digits(uint32_t v, unsigned base, bool upper, bool negative, char* end, size_t* n) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = set[v % base];
        v /= base;
    } while (v);
    if (negative) *--p = '-';
    *n = (size_t)(end - p);
    return p;
}

}  // namespace

extern "C" int vsnprintf(char* buf, size_t size, const char* format, va_list args) {
    sink s = {buf, size, 0};
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            put(s, *f);
            continue;
        }
        ++f;
        bool left = false;
        char pad = ' ';
        for (;; ++f) {
            if (*f == '-')
                left = true;
            else if (*f == '0')
                pad = '0';
            else
                break;
        }
        if (left) pad = ' ';
        size_t width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (size_t)(*f++ - '0');
        if (*f == 'l') ++f;

        char number[12];
        size_t n = 0;
        const char* p;
        switch (*f) {
            case 'c': {
                char c = (char)va_arg(args, int);
                put_padded(s, &c, 1, width, left, ' ');
                break;
            }
            case 's':
                p = va_arg(args, const char*);
                if (!p) p = "(null)";
                while (p[n]) ++n;
                put_padded(s, p, n, width, left, ' ');
                break;
            case 'd':
            case 'i': {
                int32_t v = va_arg(args, int32_t);
                uint32_t magnitude = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
                p = digits(magnitude, 10, false, v < 0, number + sizeof number, &n);
                put_padded(s, p, n, width, left, pad);
                break;
            }
            case 'u':
                p = digits(va_arg(args, uint32_t), 10, false, false, number + sizeof number, &n);
                put_padded(s, p, n, width, left, pad);
                break;
            case 'x':
            case 'X':
                p = digits(va_arg(args, uint32_t), 16, *f == 'X', false, number + sizeof number,
                           &n);
                put_padded(s, p, n, width, left, pad);
                break;
            case '%': put(s, '%'); break;
            case 0:  // a lone '%' at the end
                --f;
                break;
            default:  // an unknown conversion is copied as it stands
                put(s, '%');
                put(s, *f);
                break;
        }
    }
    if (size > 0) buf[s.length < size ? s.length : size - 1] = 0;
    return (int)s.length;
}

extern "C" int snprintf(char* buf, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, size, format, args);
    va_end(args);
    return n;
}

// No bound: the caller's buffer must hold the result.
extern "C" int sprintf(char* buf, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, (size_t)-1 >> 1, format, args);
    va_end(args);
    return n;
}
