#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <numeric>

namespace textmason::test {
namespace {

// Tables of every size keep what is written to them as they grow; one of a huge page or more
// begins on a huge page, where the system can give it one.
TEST(MemoryTest, TablesHoldTheirValuesAtAnySize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{1000}, size_t{(2 << 20) / 4 - 1},
                      size_t{(2 << 20) / 4}, size_t{3'000'000}}) {
    SCOPED_TRACE(size);
    Table<uint32_t> table(size);
    std::iota(table.begin(), table.end(), 7u);
    table.push_back(1);  // moves it to a larger table
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(table[i], i + 7);
    EXPECT_EQ(table.back(), 1u);
    if (table.capacity() * sizeof(uint32_t) >= (2 << 20)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % (2 << 20), 0u);
    }
  }
}

TEST(MemoryTest, ATableTooLargeForTheAddressesIsRefused) {
  EXPECT_THROW(AllocateLarge(SIZE_MAX - 100), std::bad_alloc);
  EXPECT_THROW(LargePageAllocator<uint64_t>().allocate(SIZE_MAX / 4), std::bad_alloc);
}

}  // namespace
}  // namespace textmason::test
