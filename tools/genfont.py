#!/usr/bin/env python3
"""Writes src/charset.cpp, the program's font table.

Takes the code page 437 8x8 font as the video BIOS gives it (2,048 bytes,
glyph c at bytes 8c..8c+7, top row first, bit 7 leftmost), puts the
installer's own glyphs over it, and writes the CHARSET table.

    tools/genfont.py [--check] [FONT [TARGET]]

FONT is data/cp437-8x8.bin and TARGET src/charset.cpp unless given. With
--check nothing is written: the exit code is 1, with a message, when TARGET
differs from what would be written.
"""
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# The installer's own glyphs: code -> eight rows, top to bottom.
OWN_GLYPHS = {
    0x05: "38 7C 38 FE FE 92 10 7C",
    0x06: "00 10 38 7C FE 7C 38 7C",
    0x15: "3E 63 38 6C 6C 38 86 FC",
    0x21: "18 3C 3C 18 18 00 18 00",
    0x24: "18 7E C0 7C 06 FC 18 00",
    0x27: "30 30 60 00 00 00 00 00",
    0x2B: "00 18 18 7E 18 18 00 00",
    0x2C: "00 00 00 00 00 18 18 30",
    0x2D: "00 00 00 7E 00 00 00 00",
    0x2E: "00 00 00 00 00 18 18 00",
    0x30: "7C CE DE F6 E6 C6 7C 00",
    0x3A: "00 18 18 00 00 18 18 00",
    0x3B: "00 18 18 00 00 18 18 30",
    0x3D: "00 00 7E 00 7E 00 00 00",
    0x3F: "3C 66 0C 18 18 00 18 00",
    0x40: "7C C6 DE DE DC C0 7C 00",
    0x47: "3C 66 C0 C0 CE 66 3A 00",
    0x51: "7C C6 C6 C6 D6 7C 0E 00",
    0x53: "7C C6 E0 78 0E C6 7C 00",
    0x57: "C6 C6 C6 C6 D6 FE 6C 00",
    0x58: "C6 C6 6C 38 6C C6 C6 00",
    0x66: "38 6C 64 F0 60 60 F0 00",
    0x6A: "0C 00 1C 0C 0C CC CC 78",
    0x6D: "00 00 CC FE FE D6 D6 00",
    0x6E: "00 00 B8 CC CC CC CC 00",
    0x72: "00 00 DC 76 62 60 F0 00",
    0x73: "00 00 7C C0 70 1C F8 00",
    0x74: "10 30 FC 30 30 34 18 00",
    0x77: "00 00 C6 C6 D6 FE 6C 00",
    0x80: "7C C6 C0 C6 7C 0C 06 7C",
    0x81: "00 CC 00 CC CC CC 76 00",
    0x83: "7E 81 3C 06 3E 66 3B 00",
    0x84: "CC 00 78 0C 7C CC 76 00",
    0x85: "E0 00 78 0C 7C CC 76 00",
    0x86: "30 30 78 0C 7C CC 76 00",
    0x87: "00 00 7C C6 C0 78 0C 38",
    0x88: "7E 81 3C 66 7E 60 3C 00",
    0x8C: "7C 82 38 18 18 18 3C 00",
    0x8E: "C6 10 7C C6 FE C6 C6 00",
    0x93: "78 84 00 78 CC CC 78 00",
    0x96: "78 84 00 CC CC CC 76 00",
    0x97: "00 E0 00 CC CC CC 76 00",
    0x9D: "CC CC 78 30 FC 30 FC 30",
    0x9E: "F8 CC CC FA C6 CF C6 C3",
    0xA0: "1C 00 78 0C 7C CC 76 00",
    0xA3: "00 1C 00 CC CC CC 76 00",
    0xA4: "00 F8 00 B8 CC CC CC 00",
    0xA8: "18 00 18 18 30 66 3C 00",
    0xAB: "C6 CC D8 36 6B C2 84 0F",
    0xAC: "C3 C6 CC DB 37 6D CF 03",
    0xAD: "18 00 18 18 3C 3C 18 00",
    0xB2: "DB F6 DB 6F DB 7E D7 ED",
    0xE3: "00 00 FE 6C 6C 6C 6C 00",
    0xF0: "00 7E 00 7E 00 7E 00 00",
    0xF1: "18 18 7E 18 18 00 7E 00",
    0xF6: "18 18 00 7E 00 18 18 00",
    0xFC: "58 6C 6C 6C 6C 00 00 00",
    0xFD: "70 98 30 60 F8 00 00 00",
}

HEAD = """\
// The code page 437 8x8 font with the installer's own glyphs in %d places:
// glyph c is bytes 8c to 8c + 7, top row first, bit 7 the leftmost pixel.
// Written by tools/genfont.py; change the glyphs there and run it.
#include "ega.h"

const uint8_t CHARSET[2048] = {
"""


def charset_source(font):
    lines = [HEAD % len(OWN_GLYPHS)]
    for c in range(256):
        rows = ", ".join("0x%02X" % b for b in font[8 * c:8 * c + 8])
        name = " '%s'" % chr(c) if 0x20 < c < 0x7F and chr(c) not in "\\'" else ""
        lines.append("    %s,  // 0x%02X%s\n" % (rows, c, name))
    lines.append("};\n")
    return "".join(lines)


def main():
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    if len(args) > 2 or any(a.startswith("-") for a in args):
        sys.exit(__doc__)
    font_file = args[0] if args else os.path.join(ROOT, "data", "cp437-8x8.bin")
    target = args[1] if len(args) == 2 else os.path.join(ROOT, "src", "charset.cpp")
    with open(font_file, "rb") as f:
        font = bytearray(f.read())
    if len(font) != 2048:
        sys.exit("%s: expected 2048 bytes, found %d" % (font_file, len(font)))
    for code, rows in OWN_GLYPHS.items():
        own = bytes(int(r, 16) for r in rows.split())
        if len(own) != 8 or own == font[8 * code:8 * code + 8]:
            sys.exit("glyph 0x%02X: eight rows that differ from the font's are needed" % code)
        font[8 * code:8 * code + 8] = own
    source = charset_source(font)
    if check:
        try:
            with open(target) as f:
                current = f.read()
        except OSError as e:
            sys.exit("cannot read %s: %s" % (target, e.strerror))
        if current != source:
            sys.exit("%s is not what tools/genfont.py writes; run tools/genfont.py" % target)
        return
    with open(target, "w") as f:
        f.write(source)


if __name__ == "__main__":
    main()
