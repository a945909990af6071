/*
 * Hands out storage for large tables as blocks mapped straight from the kernel, and advises huge
 * pages on storage allocated elsewhere. Nothing is recorded about a block: FreeLarge works out
 * from the byte count alone how it was obtained, so it must get the count given to AllocateLarge.
 */
#include "core/LargeMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <new>

namespace quillot {

void AdviseHugePages(const void* data, std::size_t bytes) {
    if (data == nullptr || bytes < kHugePageWorthy) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Whole pages only, and not the first one: the allocator has written its own
    // bookkeeping there already.
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // A full page is added, not page - 1, so that even an aligned start is skipped: with 4 KB
    // pages 0x10000 gives 0x11000.
    const std::uintptr_t first = (begin + page) & ~(page - 1);
    const std::uintptr_t end = (begin + bytes) & ~(page - 1);
    if (end <= first) return;
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

namespace {

constexpr std::size_t kHugePage = 2u << 20;

std::size_t WholeHugePages(std::size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
    if (bytes < kHugePageWorthy) return ::operator new(bytes);
    // Keeps the rounding and the extra huge page from wrapping round to a small size.
    if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePage) throw std::bad_alloc();
    const std::size_t size = WholeHugePages(bytes);
    // One huge page more than needed, so that an aligned start lies inside; the rest
    // goes back at once.
    void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    // For 4 MB mapped at 3 MB, aligned is 4 MB: 3 to 4 and 8 to 9 are unmapped.
    const std::uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > begin) ::munmap(mapped, aligned - begin);
    const std::uintptr_t end = begin + size + kHugePage;
    if (end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* data, std::size_t bytes) noexcept {
    // Same threshold and rounding as AllocateLarge, so munmap covers exactly what the trimming
    // kept.
    if (bytes < kHugePageWorthy) {
        ::operator delete(data);
        return;
    }
    ::munmap(data, WholeHugePages(bytes));
}

}  // namespace quillot
