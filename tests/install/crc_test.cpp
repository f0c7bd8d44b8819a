// The installer's CRC-32 against zlib's, whole and in pieces.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "install.h"
#include "install_fixture.h"

namespace {

uint32_t zlib_crc(const std::string& s) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

TEST(Crc32, IsTheStandardCrc) {
    EXPECT_EQ(crc32_update(0, "123456789", 9), 0xCBF43926u);  // the standard check value
    EXPECT_EQ(crc32_update(0, "", 0), 0u);
    for (const std::string& s : {std::string(1, '\0'), std::string(1, '\xFF'),
                                 std::string(8192, '\xA5'), std::string("STAND-IN")})
        EXPECT_EQ(crc32_update(0, s.data(), static_cast<uint32_t>(s.size())), zlib_crc(s));
}

// The copy adds a chunk at a time: any split gives the CRC of the whole.
TEST(Crc32, GoesOnFromThePiecesBefore) {
    std::string payload = payload_slice(built_installer(), 4);  // smoke.pix, 4,165 bytes
    ASSERT_EQ(payload.size(), files[4].size);
    for (uint32_t split : {0u, 1u, 255u, 256u, 4000u, 4164u, 4165u}) {
        uint32_t crc = crc32_update(0, payload.data(), split);
        crc = crc32_update(crc, payload.data() + split, static_cast<uint32_t>(payload.size()) - split);
        EXPECT_EQ(crc, zlib_crc(payload)) << "split at " << split;
    }
}

// Sixteen bytes a step and the bytes left over: every length up to three
// steps, from every start within one, on bytes that differ in every bit position.
TEST(Crc32, EveryLengthAndStart) {
    std::string bytes(64, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + (i >> 2) + 1);
    for (uint32_t start = 0; start < 16; ++start)
        for (uint32_t length = 0; length <= 48; ++length) {
            const std::string s = bytes.substr(start, length);
            EXPECT_EQ(crc32_update(0, bytes.data() + start, length), zlib_crc(s))
                << "start " << start << ", length " << length;
        }
}

}  // namespace
