#pragma once

#include <stdexcept>
#include <string>

namespace textmason {

// An error that ends the operation at hand and reaches the user with its message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds "<what> '<path>': <system's reason for errnoValue>".
std::string SystemErrorMessage(const std::string& what, const std::string& path, int errnoValue);

}  // namespace textmason
