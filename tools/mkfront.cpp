// Host tool: turns the DOS program's flat image (linked at offset 100h) into an
// MZ program file, optionally padded with zeros to a fixed length.
//
//   mkfront IMAGE OUT [LENGTH]
//
// The header makes CS:IP = PSP:0100h and SS = CS, as for a .COM image, and asks
// for enough memory behind the load module that the program's segment spans a
// full 64 KiB.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

const unsigned HEADER_SIZE = 512;
const unsigned PSP_SIZE = 0x100;
const unsigned SEGMENT_SIZE = 0x10000;

void put16(std::vector<uint8_t>& out, unsigned at, unsigned value) {
    out[at] = (uint8_t)(value & 0xFF);
    out[at + 1] = (uint8_t)((value >> 8) & 0xFF);
}

int fail(const char* message) {
    std::fprintf(stderr, "mkfront: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return fail("usage: mkfront IMAGE OUT [LENGTH]");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail("cannot read the program image; build it first.");
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    unsigned length = argc == 4 ? (unsigned)std::strtoul(argv[3], nullptr, 10) : 0;

    if (image.size() > SEGMENT_SIZE - PSP_SIZE)
        return fail("the program image does not fit in one 64 KiB segment.");
    unsigned file_size = HEADER_SIZE + (unsigned)image.size();
    if (length && file_size > length) {
        std::fprintf(stderr,
                     "mkfront: the DOS program takes %u bytes, more than the %u bytes in front "
                     "of the payload; make it smaller.\n",
                     file_size, length);
        return 1;
    }

    std::vector<uint8_t> out(HEADER_SIZE, 0);
    out[0] = 'M';
    out[1] = 'Z';
    put16(out, 0x02, file_size % 512);          // bytes in the last page
    put16(out, 0x04, (file_size + 511) / 512);  // pages: header and load module
    put16(out, 0x06, 0);                        // no relocations
    put16(out, 0x08, HEADER_SIZE / 16);         // header size in paragraphs
    unsigned rest = SEGMENT_SIZE - PSP_SIZE - (unsigned)image.size();
    put16(out, 0x0A, (rest + 15) / 16);  // minimum memory behind the module
    put16(out, 0x0C, 0xFFFF);            // maximum: all there is
    put16(out, 0x0E, 0xFFF0);            // SS = load segment - 10h = PSP
    put16(out, 0x10, 0xFFFE);            // SP (the start-up sets ESP itself)
    put16(out, 0x12, 0);                 // checksum, unused
    put16(out, 0x14, 0x0100);            // IP
    put16(out, 0x16, 0xFFF0);            // CS = PSP
    put16(out, 0x18, 0x1C);              // where a relocation table would be
    put16(out, 0x1A, 0);                 // overlay number

    out.insert(out.end(), image.begin(), image.end());
    if (length) out.resize(length, 0);

    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(out.data()), (std::streamsize)out.size());
    if (!o) return fail("cannot write the program file.");
    std::printf("DOS program: %u bytes (header %u, load module %u)%s\n", file_size, HEADER_SIZE,
                (unsigned)image.size(), length ? ", padded to the payload offset" : "");
    return 0;
}
