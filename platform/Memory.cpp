/*
 * Gets large buffers from the C heap, rounding blocks of 2 MB or more up to whole huge pages
 * before asking for huge pages there.
 */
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

void PreferLargePages(void* data, size_t size) {
#if defined(MADV_HUGEPAGE)
  // Start rounds up and end down, so neighbouring memory is left alone: 4 MB at address 3 MB gives
  // 4 to 6 MB.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void* AllocateLarge(size_t bytes) {
  const bool huge = bytes >= kHugePage;
  const size_t alignment = huge ? kHugePage : alignof(std::max_align_t);
  // Keeps the rounding up below from wrapping around to a small size.
  if (bytes > SIZE_MAX - alignment) throw std::bad_alloc();
  const size_t size = (bytes + alignment - 1) / alignment * alignment;
  // Zero bytes still take one alignment unit, so null can only mean failure.
  void* block = std::aligned_alloc(alignment, size == 0 ? alignment : size);
  if (block == nullptr) throw std::bad_alloc();
  if (huge) PreferLargePages(block, size);
  return block;
}

void FreeLarge(void* block) { std::free(block); }

}  // namespace textmason
