#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace textmason {

// An error that ends the operation at hand and reaches the user with its message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds "<what> '<path>': <system's reason for errnoValue>".
std::string SystemErrorMessage(const std::string& what, const std::string& path, int errnoValue);

// The message with its control characters written as escapes ("\n", "\r", "\t", "\x1B"), so that
// it prints as one line whatever a path or a value in it holds. Other bytes stay as they are.
std::string EscapeControlCharacters(std::string_view message);

}  // namespace textmason
