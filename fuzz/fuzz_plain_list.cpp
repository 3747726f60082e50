// Replace lists read straight from their bytes: any bytes load as the parser loads them, with the
// same rules, settings, flags or error. The bytes are put after the declaration that the plain
// reading asks for, so that most inputs are lists it may take.

#include <cstdint>
#include <optional>
#include <string>

#include "storage/ReplaceList.h"
#include "storage/ReplaceListFile.h"

namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="windows-1251"?>)";

struct Outcome {
  textmason::ReplaceList list;
  textmason::ListBytesLoad load;
  std::optional<std::string> error;
};

Outcome Load(std::string_view bytes, textmason::ListParsing parsing) {
  Outcome outcome;
  outcome.list.Rules.push_back({"before", "the load", "", true});
  outcome.list.IgnoreCase = false;
  try {
    outcome.load = textmason::LoadReplaceListBytes(outcome.list, bytes, parsing);
  } catch (const std::exception& error) {
    outcome.error = error.what();
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes =
      std::string(kDeclaration) + std::string(reinterpret_cast<const char*>(data), size);
  const Outcome plain = Load(bytes, textmason::ListParsing::kPlainWhereItCan);
  const Outcome parsed = Load(bytes, textmason::ListParsing::kParserAlways);
  if (plain.error != parsed.error || plain.load.damaged != parsed.load.damaged ||
      plain.load.firstItemLoaded != parsed.load.firstItemLoaded ||
      plain.list.Rules != parsed.list.Rules || plain.list.IgnoreCase != parsed.list.IgnoreCase ||
      plain.list.Encoding != parsed.list.Encoding ||
      !(plain.list.Conditions == parsed.list.Conditions))
    __builtin_trap();
  return 0;
}
