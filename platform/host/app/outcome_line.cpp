#include "outcome_line.h"

namespace host {

namespace {
FILE* stream = nullptr;
}

void set_outcome_stream(FILE* f) { stream = f; }

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8_length(const std::string& s, size_t i) {
    unsigned char c = (unsigned char)s[i];
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if (((unsigned char)s[i + k] & 0xC0) != 0x80) return 0;
    unsigned char d = (unsigned char)s[i + 1];
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
        (c == 0xF4 && d >= 0x90))
        return 0;
    return n;
}

}  // namespace

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        size_t n;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
            ++i;
        } else if (c >= 0x80 && (n = utf8_length(s, i)) > 0) {
            out.append(s, i, n);  // a host name in UTF-8 stays as it is
            i += n;
        } else {
            // A control character as its code point; a byte that is no UTF-8
            // as the lone surrogate U+DC00 + byte, which no text can hold, so
            // that the bytes come back ("surrogateescape" in Python) and the
            // object stays valid whatever the name holds.
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", c < 0x80 ? c : 0xDC00u + c);
            out += u;
            ++i;
        }
    }
    return out + "\"";
}

std::string visible_text(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        size_t n;
        if (c >= 0x80 && (n = utf8_length(s, i)) > 0) {
            out.append(s, i, n);
            i += n;
        } else if (c < 0x20 || c >= 0x7F || (c == '\\' && i + 1 < s.size() && s[i + 1] == 'x')) {
            // A backslash before an x too, so that every \x in the line is an escape.
            char x[8];
            snprintf(x, sizeof x, "\\x%02x", c);
            out += x;
            ++i;
        } else {
            out += (char)c;
            ++i;
        }
    }
    return out;
}

void print_outcome(const RunOutcome& o, bool json) {
    FILE* f = stream ? stream : stdout;
    fflush(stdout);
    if (!json) {
        fprintf(f, "%s\n", visible_text(o.line).c_str());
    } else {
        std::string files;
        for (const std::string& p : o.placed) files += (files.empty() ? "" : ",") + json_string(p);
        fprintf(f,
                "{\"code\":%d,\"ending\":%s,\"line\":%s,\"dos_target\":%s,\"host_target\":%s,"
                "\"files\":[%s],\"demo\":%s}\n",
                o.code, json_string(o.ending).c_str(), json_string(o.line).c_str(),
                json_string(o.dos_target).c_str(), json_string(o.host_target).c_str(),
                files.c_str(), o.demo ? "true" : "false");
    }
    fflush(f);
}

}  // namespace host
