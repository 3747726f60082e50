#include "platform/Error.h"

#include <cstring>

namespace textmason {

std::string SystemErrorMessage(const std::string& what, const std::string& path, int errnoValue) {
  return what + " '" + path + "': " + std::strerror(errnoValue);
}

}  // namespace textmason
