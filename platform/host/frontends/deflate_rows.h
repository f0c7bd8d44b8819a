// A zlib stream of a picture given a row at a time, for snapshots: one
// fixed-code deflate block whose matches are runs (one byte back) and copies
// of the row above (one row back), the two that a screen of filled areas and
// repeated lines is made of. No tables to build, no window to search, and a
// row that repeats the one above costs next to nothing.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace host {

class RowDeflater {
public:
    // The most that rows of `row_bytes` bytes can be one row back: deflate's
    // largest distance.
    static constexpr uint32_t MAX_ROW_BYTES = 32768;

    // The most bytes that the stream of `rows` rows of `row_bytes` bytes can
    // take: nine bits a byte (no matches at all) and the stream's own bytes.
    static constexpr size_t bound(uint32_t row_bytes, uint32_t rows) {
        return size_t(row_bytes) * rows * 9 / 8 + 16;
    }

    // Starts the stream at `out`, which has room for bound() bytes.
    RowDeflater(uint8_t* out, uint32_t row_bytes);

    // The next row. `above` is the row before it as it was given (nullptr for
    // the first row); `same_as_above` says that the two hold the same bytes,
    // which the caller often knows without comparing them.
    void add_row(const uint8_t* row, const uint8_t* above, bool same_as_above);

    // Ends the stream: the end of the block and the Adler-32 of the rows.
    // Returns the stream's length.
    size_t finish();

private:
    // Bits go out least significant first, 32 at a time. add_row works on a
    // copy in registers: stores through the output pointer could otherwise
    // be stores into the members.
    struct Bits {
        uint8_t* out;
        uint64_t acc;
        int count;
        void put(uint32_t bits, int n);  // n <= 32
    };
    // A match of `length` bytes (3 or more) one byte back (far = false) or
    // one row back, as pieces of at most 258.
    void match(Bits& b, uint64_t length, bool far) const;

    uint8_t* const start_;
    Bits bits_;
    const uint32_t row_bytes_;
    // The distance code of one row back with its extra bits, as it goes out.
    uint32_t far_code_;
    int far_bits_;

    // A match that reached the end of the row before and may go on.
    uint64_t pending_ = 0;
    bool pending_far_ = false;
    uint8_t last_ = 0;  // the last byte of the row before
    bool first_row_ = true;

    // The Adler-32 sums, reduced only when they grow large, and the current
    // row's sum of bytes and of bytes times their place in the row.
    uint64_t s1_ = 1, s2_ = 0;
    uint64_t row_sum_ = 0, row_weighted_ = 0;
};

}  // namespace host
