#pragma once

// The tables a large data file is read into are memory fresh from the system, and every
// 4 KB page of it costs a page fault when it is first touched: on a virtual machine some
// 12 µs each, which was most of the time a start with 100,000 reminders took. Asking the
// kernel for transparent huge pages on those few large tables makes that one fault for
// every 2 MB. Small tables are left alone: a huge page there would only waste memory.

#include <cstddef>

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

}  // namespace quillot
