#include "platform/EmbeddedModule.h"

#include "platform/Error.h"

#if defined(__linux__)
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileIo.h"
#endif

// Asks for an in-memory file that may hold code: kernels since 6.3 can be set to refuse to map an
// in-memory file as code unless it was created with this flag. Older kernels reject the flag.
#if defined(__linux__) && !defined(MFD_EXEC)
#define MFD_EXEC 0x0010U
#endif

namespace textmason {

#if defined(__linux__)

void* LoadModuleFromMemory(std::string_view bytes, const std::string& name) {
  // MFD_CLOEXEC: programs that the windows start must not inherit the file.
  int fd = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) throw Error(SystemErrorMessage("cannot create an in-memory file for", name, errno));
  try {
    WriteAll(fd, bytes, 0, name);
  } catch (const Error&) {
    close(fd);
    throw;
  }
  // The file stays open for as long as the library is loaded, so that the sanitizers' symbolizers
  // and debuggers can read its symbols through this path; the path names the process by its
  // number rather than "self" so that it means the same file to other processes (a debugger).
  const std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  // RTLD_NOW: a missing symbol is reported here, with the loader's message, not as a crash later.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    close(fd);
    throw Error("cannot load " + name + ": " + (reason != nullptr ? reason : "unknown reason"));
  }
  return module;
}

void* FindModuleSymbol(void* module, const char* symbol, const std::string& name) {
  dlerror();
  void* address = dlsym(module, symbol);
  if (address == nullptr) {
    const char* reason = dlerror();
    throw Error("cannot find '" + std::string(symbol) + "' in " + name + ": " +
                (reason != nullptr ? reason : "the symbol is null"));
  }
  return address;
}

#else

void* LoadModuleFromMemory(std::string_view, const std::string& name) {
  throw Error("cannot load " + name + ": modules in memory are not supported on this system");
}

void* FindModuleSymbol(void*, const char*, const std::string& name) {
  throw Error("cannot load " + name + ": modules in memory are not supported on this system");
}

#endif

}  // namespace textmason
