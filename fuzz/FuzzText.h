#pragma once
// Text building blocks shared by the fuzz targets.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace fuzz {

// Every byte by the code page's upper-case map: the reference form for comparing ignoring case.
inline std::string UpperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(textmason::UpperCase(static_cast<uint8_t>(c)));
  return out;
}

// Up to `maxTokens` pieces, each one of `tokens` (chosen `weight` times as often as a raw byte
// per token) or any byte.
inline std::string MakeText(FuzzedDataProvider& in, std::span<const std::string_view> tokens,
                            size_t maxTokens, size_t weight) {
  std::string text;
  const size_t count = in.ConsumeIntegralInRange<size_t>(0, maxTokens);
  for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    const uint8_t choice = in.ConsumeIntegral<uint8_t>();
    if (choice < tokens.size() * weight) {
      text += tokens[choice % tokens.size()];
    } else {
      text += static_cast<char>(in.ConsumeIntegral<uint8_t>());  // any byte
    }
  }
  return text;
}

}  // namespace fuzz
