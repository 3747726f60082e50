#pragma once

namespace textmason {

// Lets freed memory be reused by the next allocation instead of going back to the system. Memory
// that a process touches for the first time is far slower than memory it reuses, and a run
// allocates and frees buffers of a file's size again and again.
void KeepFreedMemoryForReuse();

}  // namespace textmason
