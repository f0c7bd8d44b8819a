#!/usr/bin/env python3
"""Prints the tones of a speaker recording (a 16-bit mono WAV file), one line
"HZ MS" each: a square wave around silence (0), each tone starting at the top
of its wave with a whole number of samples in each half period, as the
window's speaker makes them (the reading of tests/window/tone_analysis.cpp)."""
import struct
import sys
import wave

with wave.open(sys.argv[1]) as w:
    if w.getnchannels() != 1 or w.getsampwidth() != 2:
        sys.exit("tones.py: not 16-bit mono: %s" % sys.argv[1])
    rate = w.getframerate()
    data = w.readframes(w.getnframes())
s = struct.unpack("<%dh" % (len(data) // 2), data)
n = len(s)


def level(v):
    return (v > 0) - (v < 0)


def run_length(i, lv):
    j = i
    while j < n and level(s[j]) == lv:
        j += 1
    return j - i


i = 0
while i < n:
    while i < n and s[i] == 0:
        i += 1
    if i >= n:
        break
    p = i  # a tone starts here, at the top of its wave
    while True:
        half = run_length(p, level(s[p]))
        # Follow the ideal wave from p until the samples leave it.
        m = p
        while m < n and s[m] != 0 and level(s[m]) == (1 if ((m - p) // half) % 2 == 0 else -1):
            m += 1
        if m >= n or s[m] == 0:
            print("%g %.2f" % (rate / (2.0 * half), (m - p) * 1000.0 / rate))
            i = m
            break
        # The next tone began at q, on a top that ends at r and is followed
        # by a bottom as long as itself.
        r = m + run_length(m, 1) if level(s[m]) > 0 else m
        next_half = run_length(r, -1)
        q = r - next_half
        if q <= p or next_half == 0:
            q = m  # no sense to be made of it: cut here
        print("%g %.2f" % (rate / (2.0 * half), (q - p) * 1000.0 / rate))
        p = q
