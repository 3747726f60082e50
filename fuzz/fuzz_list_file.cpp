// Replace list files: any bytes given as a .lst file either load or fail with textmason::Error
// (the documented failure: an IgnoreCase text that is not a Boolean, or entities that expand
// beyond reason). A list that loads is saved and loaded again, and must come back the same:
// rules (texts, XPath, check marks) in order, the case choice and the condition texts (with the
// flags derived from them) and the encoding of the files. Texts are Unicode: a character that
// Windows-1251 cannot hold is saved as a character reference and comes back. The second load is
// compared with the first, not with the input bytes.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Error.h"
#include "storage/ReplaceList.h"
#include "storage/ReplaceListFile.h"

namespace {

// A folder of this process for the two files, removed when the fuzzer exits normally. Saving
// flushes the file to disk, so a memory file system (/dev/shm) is preferred when there is one.
const std::string& WorkFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    if (access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/textmason-fuzz-list-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

void RemoveWorkFolder() {
  std::remove((WorkFolder() + "/input.lst").c_str());
  std::remove((WorkFolder() + "/saved.lst").c_str());
  rmdir(WorkFolder().c_str());
}

// True when every CR of `text` is followed by LF and every LF follows a CR.
bool OnlyCrLfLineBreaks(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WorkFolder();
  std::atexit(RemoveWorkFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = WorkFolder() + "/input.lst";
  const std::string saved = WorkFolder() + "/saved.lst";
  WriteFile(input, data, size);

  // The list starts with a rule that no file can hold (XML 1.0 has no U+0001), so that a load
  // that forgets to clear shows up.
  const textmason::ReplaceRule stale{"\x01", "stale", "", true};
  textmason::ReplaceList first;
  first.Rules.push_back(stale);
  first.IgnoreCase = false;
  try {
    if (!textmason::LoadReplaceList(first, input)) __builtin_trap();  // the file exists
  } catch (const textmason::Error&) {
    if (!first.Rules.empty()) __builtin_trap();  // the rules go before anything can fail
    return 0;
  }
  for (const textmason::ReplaceRule& rule : first.Rules) {
    if (rule == stale) __builtin_trap();  // not cleared
  }

  // Condition texts are held with CR LF line breaks, whatever the file had.
  for (const std::string* text :
       {&first.Conditions.ReplaceIfContains, &first.Conditions.ReplaceIfAbsent,
        &first.Conditions.DontReplaceIfContains, &first.Conditions.DontReplaceIfAbsent}) {
    if (!OnlyCrLfLineBreaks(*text)) __builtin_trap();
  }

  std::remove(saved.c_str());
  textmason::SaveReplaceList(first, saved);

  textmason::ReplaceList second;
  try {
    // A list this program saved must load: the file exists and its IgnoreCase is "True"/"False".
    if (!textmason::LoadReplaceList(second, saved)) __builtin_trap();
  } catch (const textmason::Error&) {
    __builtin_trap();
  }

  const textmason::ReplaceConditions& a = first.Conditions;
  const textmason::ReplaceConditions& b = second.Conditions;
  if (second.Rules != first.Rules || second.IgnoreCase != first.IgnoreCase || b != a ||
      second.Encoding != first.Encoding)
    __builtin_trap();
  // Loading switches on exactly the conditions that have a text, and the groups of those.
  for (const textmason::ReplaceConditions* c : {&a, &b}) {
    if (c->ReplaceIfContainsOn != !c->ReplaceIfContains.empty()) __builtin_trap();
    if (c->ReplaceIfAbsentOn != !c->ReplaceIfAbsent.empty()) __builtin_trap();
    if (c->DontReplaceIfContainsOn != !c->DontReplaceIfContains.empty()) __builtin_trap();
    if (c->DontReplaceIfAbsentOn != !c->DontReplaceIfAbsent.empty()) __builtin_trap();
    if (c->ReplaceOn != (c->ReplaceIfContainsOn || c->ReplaceIfAbsentOn)) __builtin_trap();
    if (c->DontReplaceOn != (c->DontReplaceIfContainsOn || c->DontReplaceIfAbsentOn))
      __builtin_trap();
  }
  return 0;
}
