#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace textmason {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_MAX, 0);              // large blocks come from the heap and stay there
  mallopt(M_TRIM_THRESHOLD, 1 << 30);  // up to 1 GB of free heap is kept for reuse
#endif
}

// A table of a huge page or more is aligned to huge pages and asked to be made of them; the
// system may refuse, and the table works as well without.
void* AllocateTable(size_t bytes) {
  const bool huge = bytes >= kHugePage;
  const size_t alignment = huge ? kHugePage : alignof(std::max_align_t);
  if (bytes > SIZE_MAX - alignment) throw std::bad_alloc();
  const size_t size = (bytes + alignment - 1) / alignment * alignment;
  void* table = std::aligned_alloc(alignment, size == 0 ? alignment : size);
  if (table == nullptr) throw std::bad_alloc();
  if (huge) madvise(table, size, MADV_HUGEPAGE);
  return table;
}

void FreeTable(void* table) { std::free(table); }

}  // namespace textmason
