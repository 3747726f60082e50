#pragma once
// Loading a shared library whose bytes the program holds in memory.
//
// The windows (and the Qt libraries they need) are a shared library embedded in the executable and
// loaded only when a window is wanted: loading Qt costs every start about 20 ms, which the batch run
// must not pay, and the program still stays one file that works when copied alone.

#include <string>
#include <string_view>

namespace textmason {

// Loads the shared library `bytes` (a whole ELF file) without writing it to any folder: it is put
// into an anonymous in-memory file, which stays open until the process ends. `name` is used in
// error messages. Returns the library's handle; the library is never unloaded. Throws Error with
// the system's or the loader's reason when it cannot be loaded.
void* LoadModuleFromMemory(std::string_view bytes, const std::string& name);

// The address of the function or object `symbol` in a loaded library. Throws Error when the
// library has no such symbol.
void* FindModuleSymbol(void* module, const char* symbol, const std::string& name);

}  // namespace textmason
