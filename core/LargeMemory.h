#pragma once

// The tables a large data file is read into are memory fresh from the system, and every
// 4 KB page of it costs a page fault when it is first touched: on a virtual machine some
// 12 µs each, which was most of the time a start with 100,000 reminders took. Asking the
// kernel for transparent huge pages on those few large tables makes that one fault for
// every 2 MB. Small tables are left alone: a huge page there would only waste memory.

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace quillot {

// Tables smaller than this are not worth a huge page.
inline constexpr std::size_t kHugePageWorthy = 2u << 20;

// Asks for huge pages on the untouched whole pages of [data, data + bytes), when that
// holds at least kHugePageWorthy bytes. Only advice: nothing changes where the kernel
// has no huge pages to give or refuses.
void AdviseHugePages(const void* data, std::size_t bytes);

// reserve(count) on a vector or string, then the advice on its storage. Call it while the
// container is empty, before anything is written into the new storage.
template <typename Container>
void ReserveLarge(Container& container, std::size_t count) {
    container.reserve(count);
    AdviseHugePages(container.data(), container.capacity() * sizeof(*container.data()));
}

// Storage for a table that may grow large: below kHugePageWorthy from operator new, from
// there up in whole huge pages of its own, aligned so that each can be one, and advised
// for huge pages before anything touches them. (Memory the general allocator hands out
// is neither: its own bookkeeping has touched the first page, and its blocks start
// anywhere.) A table of 2.1 MB then takes 4 MB once it is filled: only large tables
// pay that, for a fraction of their size.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* data, std::size_t bytes) noexcept;

template <typename T>
struct LargeAllocator {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return static_cast<T*>(AllocateLarge(count * sizeof(T))); }
    void deallocate(T* data, std::size_t count) noexcept { FreeLarge(data, count * sizeof(T)); }

    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// A data file's text: a file of a few megabytes read into memory of the general
// allocator costs a page fault every 4 KB, several times what the read itself takes.
using LargeString = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

}  // namespace quillot
