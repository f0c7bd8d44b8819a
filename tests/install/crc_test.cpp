// The installer's CRC-32 against zlib's, whole and in pieces: the host's
// service as the copy calls it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "crc32.h"
#include "install.h"
#include "install_fixture.h"

namespace {

struct Way {
    const char* name;
    uint32_t (*crc)(uint32_t, const void*, uint32_t);
};

const Way ways[] = {
    {"service", crc32_update},
};

uint32_t zlib_crc(const std::string& s, uint32_t crc = 0) {
    return static_cast<uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Bytes that differ in every bit position and repeat only after 64 KiB.
std::string mixed_bytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 37 + (i >> 2) + (i >> 16) + 1);
    return bytes;
}

class Crc32 : public testing::TestWithParam<Way> {
protected:
    static uint32_t crc(uint32_t crc, const void* data, size_t length) {
        return GetParam().crc(crc, data, static_cast<uint32_t>(length));
    }
    static uint32_t crc(const std::string& s) { return crc(0, s.data(), s.size()); }
};

TEST_P(Crc32, IsTheStandardCrc) {
    EXPECT_EQ(crc(0, "123456789", 9), 0xCBF43926u);  // the standard check value
    EXPECT_EQ(crc(0, "", 0), 0u);
    for (const std::string& s :
         {std::string(1, '\0'), std::string(1, '\xFF'), std::string(8192, '\xA5'),
          std::string("STAND-IN"), std::string(4096, '\0'), std::string(4096, '\xFF')})
        EXPECT_EQ(crc(s), zlib_crc(s)) << s.size() << " bytes of " << int(uint8_t(s[0]));
}

// The copy adds a chunk at a time: any split gives the CRC of the whole.
TEST_P(Crc32, GoesOnFromThePiecesBefore) {
    std::string payload = payload_slice(built_installer(), 4);  // smoke.pix, 4,165 bytes
    ASSERT_EQ(payload.size(), files[4].size);
    for (uint32_t split : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 255u, 256u, 4000u, 4164u, 4165u}) {
        uint32_t c = crc(0, payload.data(), split);
        c = crc(c, payload.data() + split, payload.size() - split);
        EXPECT_EQ(c, zlib_crc(payload)) << "split at " << split;
    }
}

// The largest payload file, 8 KiB at a time as the copy reads it, and in
// pieces of odd lengths that leave every later piece starting unaligned.
TEST_P(Crc32, LongFileInChunks) {
    const std::string payload = payload_slice(built_installer(), 0);  // voodo2c.exe, 1.6 MB
    ASSERT_EQ(payload.size(), files[0].size);
    const uint32_t whole = zlib_crc(payload);
    EXPECT_EQ(crc(payload), whole);
    for (size_t chunk : {size_t(8192), size_t(8191), size_t(100003)}) {
        uint32_t c = 0;
        for (size_t at = 0; at < payload.size(); at += chunk)
            c = crc(c, payload.data() + at, std::min(chunk, payload.size() - at));
        EXPECT_EQ(c, whole) << "chunks of " << chunk;
    }
}

// Every length up to three 64-byte steps with a 16-byte step and a tail
// around them, from every start within 16 bytes, going on from no CRC and
// from one of other bytes.
TEST_P(Crc32, EveryLengthAndStart) {
    const std::string bytes = mixed_bytes(16 + 3 * 64 + 32);
    for (uint32_t before : {0u, 0x12345678u})
        for (uint32_t start = 0; start < 16; ++start)
            for (uint32_t length = 0; length <= 3 * 64 + 32; ++length) {
                const std::string s = bytes.substr(start, length);
                EXPECT_EQ(crc(before, bytes.data() + start, length), zlib_crc(s, before))
                    << "start " << start << ", length " << length << ", going on from " << before;
            }
}

// Long buffers: many steps, each start within 16 bytes, and lengths that end
// at and just around the 16- and 64-byte steps.
TEST_P(Crc32, LongBuffers) {
    const size_t base = size_t(1) << 20;
    const std::string bytes = mixed_bytes(base + 16 + 65);
    for (size_t start : {0, 1, 7, 8, 15})
        for (size_t extra : {0, 1, 15, 16, 17, 48, 63, 64, 65}) {
            const std::string s = bytes.substr(start, base + extra);
            EXPECT_EQ(crc(0, bytes.data() + start, s.size()), zlib_crc(s))
                << "start " << start << ", length " << s.size();
        }
}

INSTANTIATE_TEST_SUITE_P(Ways, Crc32, testing::ValuesIn(ways),
                         [](const testing::TestParamInfo<Way>& info) { return info.param.name; });

}  // namespace
