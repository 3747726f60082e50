// Loading a shared library from its bytes in memory, with a system library (zlib, which libxml2
// needs and so is always installed) standing in for the windows module.

#include "platform/EmbeddedModule.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/Error.h"
#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

using VersionFunction = const char* (*)();

// The bytes of the installed zlib and its zlibVersion function as the system loads it.
struct Zlib {
  std::string bytes;
  VersionFunction version = nullptr;
};

Zlib InstalledZlib() {
  void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error(dlerror());
  Zlib zlib;
  zlib.version = reinterpret_cast<VersionFunction>(dlsym(library, "zlibVersion"));
  Dl_info info{};
  if (zlib.version == nullptr || dladdr(reinterpret_cast<void*>(zlib.version), &info) == 0)
    throw std::runtime_error("zlibVersion not found");
  zlib.bytes = ReadFile(info.dli_fname);
  return zlib;
}

TEST(EmbeddedModule, LoadsALibraryFromItsBytesAndFindsItsFunctions) {
  const Zlib zlib = InstalledZlib();
  void* module = LoadModuleFromMemory(zlib.bytes, "zlib");
  ASSERT_NE(module, nullptr);
  const auto version =
      reinterpret_cast<VersionFunction>(FindModuleSymbol(module, "zlibVersion", "zlib"));
  // A copy of its own, loaded from the in-memory file, that works as the installed one does.
  EXPECT_NE(version, zlib.version);
  EXPECT_STREQ(version(), zlib.version());
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(version), &info), 0);
  EXPECT_EQ(std::string(info.dli_fname).rfind("/proc/", 0), 0u) << info.dli_fname;
}

TEST(EmbeddedModule, FailuresAreErrorsWithTheLoadersReason) {
  const Zlib zlib = InstalledZlib();
  const struct {
    const char* name;
    std::string bytes;
    const char* symbol;
    std::string expectedStart;
    const char* reason;  // part of the loader's own message
  } cases[] = {
      {"not a library", "just some text, long enough to be read as a header of an ELF file",
       "zlibVersion", "cannot load the module: ", "invalid ELF header"},
      {"empty", "", "zlibVersion", "cannot load the module: ", "file too short"},
      {"no such function", zlib.bytes, "no_such_function",
       "cannot find 'no_such_function' in the module: ", "undefined symbol: no_such_function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      void* module = LoadModuleFromMemory(c.bytes, "the module");
      FindModuleSymbol(module, c.symbol, "the module");
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind(c.expectedStart, 0), 0u) << message;
      EXPECT_GT(message.size(), c.expectedStart.size()) << "the reason is given";
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace textmason::test
