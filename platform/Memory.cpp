#include "platform/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace textmason {

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_MAX, 0);                 // large blocks come from the heap and stay there
  mallopt(M_TRIM_THRESHOLD, 1 << 30);     // up to 1 GB of free heap is kept for reuse
#endif
}

}  // namespace textmason
