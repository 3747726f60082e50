#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace textmason {

// Lets freed memory be reused by the next allocation instead of going back to the system. Memory
// returned to the system must be faulted in again, page by page, which is slow for a run that
// allocates and frees buffers of a file's size again and again.
void KeepFreedMemoryForReuse();

// Asks the system to back the huge pages that lie inside a buffer not yet touched with huge pages
// where it can: the first touch of a few megabytes then takes a handful of page faults instead of
// one per 4 KB page, which on a virtual machine can cost more than reading the data. A hint only:
// nothing changes where the system has no huge pages.
void PreferLargePages(void* data, size_t size);

// Memory for a large buffer, or a large table read at random places (an automaton's states): a
// block of a huge page or more begins on a huge page and prefers huge pages, which also spares
// reads at random places many misses in the processor's cache of address translations. The system
// may refuse; the memory works as well without. Throws std::bad_alloc.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* block);

template <class T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) {}  // implicit, as allocators convert

  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(count * sizeof(T)));
  }
  void deallocate(T* block, size_t) { FreeLarge(block); }
  template <class U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

template <class T>
using Table = std::vector<T, LargePageAllocator<T>>;

}  // namespace textmason
