// Memory for the window's big buffers in 2 MiB pages where the kernel gives
// them: a frame touches a few bytes in many places of each buffer, mostly
// after a sleep, and with 4 KiB pages each of those places costs a walk of
// the page tables as well as the cache miss.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace host {

// A zeroed, 2 MiB-aligned block of at least `bytes`, in huge pages when the
// kernel allows them, else in ordinary pages (which work the same, slower).
// Throws std::bad_alloc when there is no memory, as new does.
class HugeBlock {
public:
    explicit HugeBlock(size_t bytes);
    ~HugeBlock();
    HugeBlock(const HugeBlock&) = delete;
    HugeBlock& operator=(const HugeBlock&) = delete;
    uint8_t* data() const { return data_; }

private:
    uint8_t* data_;
    size_t mapped_;
};

// Asks for huge pages under `bytes` at `start`, both multiples of 2 MiB,
// where memory is already in use (the adapter): at once where the kernel
// can, else later. Ordinary pages stay where it cannot.
void use_huge_pages(void* start, size_t bytes);

}  // namespace host
