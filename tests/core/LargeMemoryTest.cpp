// The huge-page advice reaches the kernel for a large table, and only for one: read back
// from the kernel's own account of this process's mappings.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/LargeMemory.h"

namespace quillot {
namespace {

// The "VmFlags" of the mapping holding `address`, as /proc/self/smaps gives them.
std::optional<std::string> MappingFlags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> begin >> dash >> end && dash == '-' &&
            line.find(' ') != std::string::npos && line.find(':') > line.find(' ')) {
            inside = begin <= at && at < end;
        } else if (inside && line.starts_with("VmFlags:")) {
            return line;
        }
    }
    return std::nullopt;
}

// Kernels built without transparent huge pages take no such advice: asked directly, as
// /sys may not be there (a container, a chroot).
bool KernelHasHugePages() {
    constexpr std::size_t kBytes = 4u << 20;
    void* probe =
        ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    const bool taken = ::madvise(probe, kBytes, MADV_HUGEPAGE) == 0;
    ::munmap(probe, kBytes);
    return taken;
}

bool AdvisedForHugePages(const void* address) {
    const std::optional<std::string> flags = MappingFlags(address);
    return flags && flags->find(" hg") != std::string::npos;
}

TEST(LargeMemoryTest, LargeTablesAreAdvisedAndSmallOnesAreNot) {
    if (!KernelHasHugePages()) GTEST_SKIP() << "no transparent huge pages in this kernel";
    std::vector<std::uint64_t> large;
    ReserveLarge(large, (8u << 20) / sizeof(std::uint64_t));
    // A page well inside the storage: the first one is the allocator's.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const char* inside = reinterpret_cast<const char*>(large.data()) + 4 * page;
    ASSERT_TRUE(MappingFlags(inside).has_value());
    EXPECT_TRUE(AdvisedForHugePages(inside)) << *MappingFlags(inside);

    std::vector<std::uint64_t> small;
    ReserveLarge(small, 1024);
    ASSERT_TRUE(MappingFlags(small.data()).has_value());
    EXPECT_FALSE(AdvisedForHugePages(small.data())) << *MappingFlags(small.data());

    // The advice changes nothing of what the table holds.
    for (std::uint64_t i = 0; i < large.capacity(); ++i) large.push_back(i);
    EXPECT_EQ(large[123457], 123457u);
}

TEST(LargeMemoryTest, StringsAreAdvisedToo) {
    if (!KernelHasHugePages()) GTEST_SKIP() << "no transparent huge pages in this kernel";
    std::string text;
    ReserveLarge(text, 6u << 20);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_TRUE(AdvisedForHugePages(text.data() + 4 * page));
}

TEST(LargeMemoryTest, LargeVectorsGrowIntoAlignedHugePagesKeepingTheirContents) {
    if (!KernelHasHugePages()) GTEST_SKIP() << "no transparent huge pages in this kernel";
    LargeVector<std::uint32_t> table;
    // Grown one by one, as a table is filled: from the general allocator into huge pages.
    constexpr std::uint32_t kCount = (5u << 20) / sizeof(std::uint32_t);
    for (std::uint32_t i = 0; i < kCount; ++i) table.push_back(i * 7);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % (2u << 20), 0u);
    EXPECT_TRUE(AdvisedForHugePages(table.data())) << *MappingFlags(table.data());
    for (std::uint32_t i = 0; i < kCount; i += 4099) ASSERT_EQ(table[i], i * 7);

    LargeVector<std::uint32_t> copy = table;  // and freed again when the test ends
    EXPECT_EQ(copy.back(), (kCount - 1) * 7);
    table.clear();
    table.shrink_to_fit();
    EXPECT_EQ(copy.size(), kCount);

    LargeVector<std::uint32_t> small(100, 1);
    EXPECT_FALSE(AdvisedForHugePages(small.data()));
}

// A data file's text: across the threshold both ways, each piece of storage goes back
// to where it came from (a huge-page mapping or the general allocator).
TEST(LargeMemoryTest, LargeStringsMoveBetweenBothKindsOfStorage) {
    LargeString text(kHugePageWorthy - 2, 'a');
    text += "bc";  // one byte past the threshold with the terminator
    text.append(3u << 20, 'd');
    if (KernelHasHugePages()) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text.data()) % (2u << 20), 0u);
        EXPECT_TRUE(AdvisedForHugePages(text.data()));
    }
    const LargeString copy = text;
    text.resize(100);
    text.shrink_to_fit();
    EXPECT_EQ(text, LargeString(100, 'a'));
    EXPECT_EQ(copy.substr(kHugePageWorthy - 3, 4), "abcd");
    EXPECT_EQ(copy.size(), kHugePageWorthy + (3u << 20));
}

}  // namespace
}  // namespace quillot
