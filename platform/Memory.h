#pragma once

#include <cstddef>
#include <memory>

namespace textmason {

// Lets freed memory be reused by the next allocation instead of going back to the system. Memory
// that a process touches for the first time is far slower than memory it reuses, and a run
// allocates and frees buffers of a file's size again and again.
void KeepFreedMemoryForReuse();

// Asks the system to back the pages of a large buffer not yet touched with large pages where it
// can: the first touch of a few megabytes then takes a handful of page faults instead of one per
// 4 KB page, which on a virtual machine can cost more than reading the data. A hint only: nothing
// changes where the system has no large pages.
void PreferLargePages(void* data, size_t size);

// An allocator whose blocks of megabytes prefer large pages, for buffers that grow large.
template <typename T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}  // implicit, as allocators convert

  T* allocate(size_t count) {
    T* block = std::allocator<T>().allocate(count);
    if (count * sizeof(T) >= (size_t{2} << 20)) PreferLargePages(block, count * sizeof(T));
    return block;
  }
  void deallocate(T* block, size_t count) { std::allocator<T>().deallocate(block, count); }
  bool operator==(const LargePageAllocator&) const = default;
};

}  // namespace textmason
