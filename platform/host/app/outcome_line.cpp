#include "outcome_line.h"

namespace host {

namespace {
FILE* stream = nullptr;
}

void set_outcome_stream(FILE* f) { stream = f; }

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7F) {
            // Host paths may hold any bytes: each byte outside ASCII as its
            // own code point keeps the object valid whatever they are.
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

void print_outcome(const RunOutcome& o, bool json) {
    FILE* f = stream ? stream : stdout;
    fflush(stdout);
    if (!json) {
        fprintf(f, "%s\n", o.line.c_str());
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
