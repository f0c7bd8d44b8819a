// mkinstaller: builds the installer file 3DfxWrec.exe (the DOS program in
// front, the ten payload files behind it, in table order) and writes stand-in
// payload files for builds that lack the real ones.
//
//   mkinstaller standins DIR
//   mkinstaller build --payload DIR [--front FILE] [--demo] --out FILE
//
// The payload folder is laid out like the game directory (voodo2c.exe,
// DATA/keyboard.cok, ...); names are matched without regard to case. Without
// --front, a placeholder DOS program stands in front of the payload. The last
// bytes of the front part's padding receive the check table: a magic word and
// the CRC-32 of each payload file, which the installer compares as it copies.
// With --demo (a build from the stand-in files), the bytes just before the
// table receive the demo mark, by which the launcher knows the demo.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crc32.h"
#include "install_layout.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what) {
    fprintf(stderr, "mkinstaller: %s\n", what.c_str());
    exit(1);
}

std::string with_commas(uint64_t n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<size_t>(i), ",");
    return s;
}

// The table name's components: "DATA\\RACES\\voodoo.txt" -> DATA, RACES, voodoo.txt.
std::vector<std::string> components(const char* dos_name) {
    std::vector<std::string> out;
    std::string c;
    for (const char* p = dos_name;; ++p) {
        if (*p == '\\' || *p == 0) {
            out.push_back(c);
            c.clear();
            if (*p == 0) break;
        } else {
            c += *p;
        }
    }
    return out;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The file below `dir` that the table name stands for, any case, or "".
fs::path find_payload(const fs::path& dir, const char* dos_name) {
    fs::path at = dir;
    for (const std::string& c : components(dos_name)) {
        fs::path next;
        std::error_code ec;
        if (fs::exists(at / c, ec)) {
            next = at / c;
        } else {
            for (const auto& e : fs::directory_iterator(at, ec))
                if (same_ignoring_case(e.path().filename().string(), c)) next = e.path();
        }
        if (next.empty()) return {};
        at = next;
    }
    return at;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) fail("cannot read " + p.string() + ".");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes under a temporary name first, so a failed run leaves no half file.
void write_file(const fs::path& p, const std::string& bytes) {
    fs::path tmp = p;
    tmp += ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) fail("cannot write " + tmp.string() + ": is the disk full?");
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    if (ec) fail("cannot rename " + tmp.string() + " to " + p.string() + ": " + ec.message());
}

// A DOS program that says what it is and ends with exit code 1: a 512-byte
// MZ header, then a 512-byte load module entered at CS:IP 0000:0100, then
// zeros up to the payload.
std::string placeholder_front() {
    std::string f(PAYLOAD_OFFSET, '\0');
    auto put16 = [&](size_t at, uint16_t v) {
        f[at] = static_cast<char>(v & 0xFF);
        f[at + 1] = static_cast<char>(v >> 8);
    };
    const uint16_t header_paragraphs = 32;
    const uint32_t image = 512 + 512;  // header and load module
    f[0] = 'M';
    f[1] = 'Z';
    put16(0x02, image % 512);          // bytes in the last page (0: a full page)
    put16(0x04, (image + 511) / 512);  // pages
    put16(0x06, 0);                    // relocations
    put16(0x08, header_paragraphs);
    put16(0x0A, 0x0010);  // minimum extra paragraphs: the stack
    put16(0x0C, 0xFFFF);  // maximum extra paragraphs
    put16(0x0E, 0x0020);  // SS: just behind the load module
    put16(0x10, 0x0100);  // SP
    put16(0x12, 0);       // checksum
    put16(0x14, 0x0100);  // IP
    put16(0x16, 0x0000);  // CS
    put16(0x18, 0x001C);  // relocation table offset
    put16(0x1A, 0);       // overlay number

    const size_t entry = 512 + 0x100;
    const unsigned char code[] = {
        0x0E,              // push cs
        0x1F,              // pop ds
        0xBA, 0x0E, 0x01,  // mov dx, 010Eh (the message)
        0xB4, 0x09,        // mov ah, 09h: write a $-terminated string
        0xCD, 0x21,        // int 21h
        0xB8, 0x01, 0x4C,  // mov ax, 4C01h: exit with code 1
        0xCD, 0x21,        // int 21h
    };
    memcpy(&f[entry], code, sizeof code);
    const char msg[] = "This 3DfxWrec.exe was built without its DOS program.\r\n$";
    static_assert(0x10E + sizeof msg <= 512, "the message fits the load module");
    memcpy(&f[512 + 0x10E], msg, sizeof msg - 1);
    return f;
}

// Stand-in contents: a line saying what the file is, then bytes that depend on
// the file and the position, so that a chunk in the wrong place shows.
std::string standin(int index) {
    const std::vector<std::string> parts = components(files[index].name);
    std::string s = "STAND-IN, not the real " + parts.back() + "\r\n";
    s.resize(files[index].size < s.size() ? files[index].size : s.size());
    for (uint32_t i = static_cast<uint32_t>(s.size()); i < files[index].size; ++i) {
        uint64_t x = (static_cast<uint64_t>(index + 1) << 32) | i;
        x ^= x >> 31;
        x *= 0x9E3779B97F4A7C15ULL;
        x ^= x >> 29;
        s += static_cast<char>(x >> 56);
    }
    return s;
}

void write_standins(const fs::path& dir) {
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        fs::path p = dir;
        for (const std::string& c : components(files[i].name)) p /= c;
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
        if (ec) fail("cannot create " + p.parent_path().string() + ": " + ec.message());
        write_file(p, standin(i));
    }
}

// The length of the DOS program in an MZ file: header and load module, the
// bytes that DOS loads; 0 when `image` does not start with an MZ program.
uint32_t mz_program_length(const std::string& image) {
    if (image.size() < 0x1C) return 0;
    return dos_program_length(reinterpret_cast<const uint8_t*>(image.data()));
}

void put32(std::string& image, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) image[at + k] = static_cast<char>(v >> (8 * k));
}

// Claims `length` bytes of the front part's padding at `offset` for data of
// ours: the program's bytes must end before them, and they must hold zeros
// (padding) or what an earlier run wrote there, which starts with `earlier`.
// Nothing of the program is overwritten. Returns whether an earlier run's data
// is there.
bool claim_padding(const std::string& image, const std::string& what, uint32_t offset,
                   uint32_t length, const char* earlier, const char* purpose) {
    uint32_t program = mz_program_length(image);
    if (program == 0) fail(what + " is not a DOS program: it does not start with an MZ header.");
    if (program > offset)
        fail("the DOS program in " + what + " takes " + with_commas(program) +
             " bytes and reaches " + purpose + " at offset " + with_commas(offset) +
             "; make the program smaller.");
    std::string place = image.substr(offset, length);
    if (place.compare(0, strlen(earlier), earlier) == 0) return true;
    for (size_t k = 0; k < place.size(); ++k)
        if (place[k] != 0)
            fail(what + " holds data at offset " + with_commas(offset + k) + ", where " + purpose +
                 " goes (the " + std::to_string(length) + " bytes from offset " +
                 with_commas(offset) + " must be zero padding).");
    return false;
}

std::string front_name(const fs::path& front_file) {
    return front_file.empty() ? "the placeholder front part" : front_file.string();
}

// Writes the check table into the last bytes of the front part's padding.
void write_check_table(std::string& image, const fs::path& front_file,
                       const std::vector<uint32_t>& crcs) {
    claim_padding(image, front_name(front_file), CRC_TABLE_OFFSET, CRC_TABLE_LENGTH,
                  CRC_TABLE_MAGIC, "the check table");
    memcpy(&image[CRC_TABLE_OFFSET], CRC_TABLE_MAGIC, CRC_MAGIC_LENGTH);
    for (int i = 0; i < PAYLOAD_FILES; ++i)
        put32(image, CRC_TABLE_OFFSET + CRC_MAGIC_LENGTH + 4 * i, crcs[i]);
}

// Marks a file built from stand-in payload files as the demo, just before the
// check table. A file of the real files carries no mark: one that an earlier
// demo build left in the front part is cleared.
void write_demo_mark(std::string& image, const fs::path& front_file, bool demo) {
    if (demo) {
        claim_padding(image, front_name(front_file), DEMO_MARK_OFFSET, DEMO_MARK_LENGTH, DEMO_MARK,
                      "the demo mark");
        memcpy(&image[DEMO_MARK_OFFSET], DEMO_MARK, DEMO_MARK_LENGTH);
    } else if (image.compare(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH, DEMO_MARK) == 0) {
        memset(&image[DEMO_MARK_OFFSET], 0, DEMO_MARK_LENGTH);
    }
}

void build(const fs::path& payload_dir, const fs::path& front_file, const fs::path& out,
           bool demo) {
    std::string image;
    if (front_file.empty()) {
        image = placeholder_front();
    } else {
        image = read_file(front_file);
        if (image.size() != PAYLOAD_OFFSET)
            fail("the front part " + front_file.string() + " has " + with_commas(image.size()) +
                 " bytes; the payload must start at offset " + with_commas(PAYLOAD_OFFSET) +
                 ", so the front part needs exactly that many bytes.");
    }
    std::vector<uint32_t> crcs;
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        fs::path p = find_payload(payload_dir, files[i].name);
        if (p.empty())
            fail("payload file " + std::string(files[i].name) + " is missing in " +
                 payload_dir.string() +
                 ": put all ten patch files there, laid out as in the "
                 "game directory.");
        std::string bytes = read_file(p);
        if (bytes.size() != files[i].size)
            fail("payload file " + std::string(files[i].name) + " (" + p.string() + ") has " +
                 with_commas(bytes.size()) + " bytes, but the installer expects " +
                 with_commas(files[i].size) +
                 " bytes: use the files of the matching patch "
                 "release.");
        crcs.push_back(crc32_update(0, bytes.data(), static_cast<uint32_t>(bytes.size())));
        image += bytes;
    }
    write_check_table(image, front_file, crcs);
    write_demo_mark(image, front_file, demo);
    if (image.size() != INSTALLER_LENGTH)
        fail("the installer file would have " + with_commas(image.size()) + " bytes instead of " +
             with_commas(INSTALLER_LENGTH) + ".");
    write_file(out, image);
}
const char USAGE[] =
    "Usage: mkinstaller standins DIR\n"
    "       mkinstaller build --payload DIR [--front FILE] [--demo] --out FILE\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "standins") {
        write_standins(args[1]);
        return 0;
    }
    if (args.empty() || args[0] != "build") fail(std::string("unknown command.\n") + USAGE);
    fs::path payload, front, out;
    bool demo = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--demo") {
            demo = true;
            continue;
        }
        if (i + 1 >= args.size()) fail(option + " needs a value.\n" + USAGE);
        const std::string& value = args[++i];
        if (option == "--payload")
            payload = value;
        else if (option == "--front")
            front = value;
        else if (option == "--out")
            out = value;
        else
            fail("unknown option " + option + ".\n" + USAGE);
    }
    if (payload.empty() || out.empty())
        fail(std::string("--payload and --out are needed.\n") + USAGE);
    build(payload, front, out, demo);
    return 0;
}
