#pragma once
#include <sys/mman.h>
#include <cstddef>
#include <cstdint>

namespace cloud_internal {

// Large reply buffers are filled once at network speed; taking each 4 KB page's first-touch
// fault separately costs more than the copy on virtual machines. Asks the kernel for huge
// pages on the page-aligned inside of a fresh block (a hint: no effect where unsupported).
inline void AdviseHugePages(void* p, size_t n) {
    if (!p || n < (size_t(4) << 20)) return;
    uintptr_t b = ((uintptr_t)p + 4095) & ~(uintptr_t)4095;
    uintptr_t e = ((uintptr_t)p + n) & ~(uintptr_t)4095;
    if (e > b) madvise((void*)b, e - b, MADV_HUGEPAGE);
}

} // namespace cloud_internal
