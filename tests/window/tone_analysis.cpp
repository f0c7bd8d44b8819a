#include "tone_analysis.h"

#include <stdio.h>

namespace winfix {

namespace {

int level(int16_t s) { return s > 0 ? 1 : s < 0 ? -1 : 0; }

// The length of the run of level `l` that starts at i.
long run_length(const std::vector<int16_t>& s, long i, int l) {
    long j = i;
    while (j < long(s.size()) && level(s[j]) == l) ++j;
    return j - i;
}

}  // namespace

std::vector<Tone> find_tones(const std::vector<int16_t>& s, int rate) {
    std::vector<Tone> tones;
    const long n = long(s.size());
    long i = 0;
    while (i < n) {
        while (i < n && s[i] == 0) ++i;
        if (i >= n) break;
        // A tone starts here, at the top of its wave.
        long p = i;
        for (;;) {
            long half = run_length(s, p, level(s[p]));
            // Follow the ideal wave from p until the samples leave it.
            long m = p;
            while (m < n && s[m] != 0 && level(s[m]) == (((m - p) / half) % 2 == 0 ? 1 : -1)) ++m;
            if (m >= n || s[m] == 0) {
                tones.push_back({double(rate) / (2.0 * half), p, m - p});
                i = m;
                break;
            }
            // The next tone began at q, on a top that ends at r and is
            // followed by a bottom as long as itself.
            long r = m;
            if (level(s[m]) > 0) r = m + run_length(s, m, 1);
            long next_half = run_length(s, r, -1);
            long q = r - next_half;
            if (q <= p || next_half == 0) q = m;  // no sense to be made of it: cut here
            tones.push_back({double(rate) / (2.0 * half), p, q - p});
            p = q;
        }
    }
    return tones;
}

std::string describe(const std::vector<Tone>& tones, int rate) {
    std::string out;
    char buf[96];
    for (const Tone& t : tones) {
        snprintf(buf, sizeof buf, "%s%.0f Hz for %.2f ms at sample %ld", out.empty() ? "" : ", ",
                 t.hz, t.ms(rate), t.start);
        out += buf;
    }
    return out.empty() ? "no tone" : out;
}

}  // namespace winfix
