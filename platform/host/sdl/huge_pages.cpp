// Huge pages by request (madvise), from an over-sized mapping trimmed to a
// 2 MiB boundary.
#include "huge_pages.h"

#include <sys/mman.h>

#include <new>

namespace host {

namespace {
constexpr size_t HUGE_PAGE = size_t(2) << 20;
}

HugeBlock::HugeBlock(size_t bytes) {
    mapped_ = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    const size_t over = mapped_ + HUGE_PAGE;
    void* m = mmap(nullptr, over, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    uint8_t* base = static_cast<uint8_t*>(m);
    data_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base) + HUGE_PAGE - 1) &
                                       ~(uintptr_t(HUGE_PAGE) - 1));
    if (data_ > base) munmap(base, size_t(data_ - base));
    uint8_t* end = data_ + mapped_;
    if (end < base + over) munmap(end, size_t(base + over - end));
#ifdef MADV_HUGEPAGE
    madvise(data_, mapped_, MADV_HUGEPAGE);  // refused: ordinary pages
#endif
}

HugeBlock::~HugeBlock() { munmap(data_, mapped_); }

void use_huge_pages(void* start, size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (madvise(start, bytes, MADV_HUGEPAGE) != 0) return;
#ifdef MADV_COLLAPSE
    madvise(start, bytes, MADV_COLLAPSE);  // refused: the kernel's collapser, in time
#endif
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace host
