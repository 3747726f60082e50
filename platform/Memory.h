#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace textmason {

// Lets freed memory be reused by the next allocation instead of going back to the system. Memory
// that a process touches for the first time is far slower than memory it reuses, and a run
// allocates and frees buffers of a file's size again and again.
void KeepFreedMemoryForReuse();

// Memory for a large table read at random places (an automaton's states): in huge pages where the
// system gives them on request, so that fewer reads miss the processor's cache of address
// translations. Throws std::bad_alloc.
void* AllocateTable(size_t bytes);
void FreeTable(void* table);

template <class T>
struct TableAllocator {
  using value_type = T;

  TableAllocator() = default;
  template <class U>
  TableAllocator(const TableAllocator<U>&) {}

  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateTable(count * sizeof(T)));
  }
  void deallocate(T* table, size_t) { FreeTable(table); }
  template <class U>
  bool operator==(const TableAllocator<U>&) const {
    return true;
  }
};

template <class T>
using Table = std::vector<T, TableAllocator<T>>;

}  // namespace textmason
