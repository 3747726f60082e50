#pragma once

#include "platform/Error.h"

namespace textmason {

// A rule that cannot run: its query is invalid, or a text it runs over goes beyond a bound of the
// XML parser or of the work a query may take.
class RuleError : public Error {
 public:
  using Error::Error;
};

}  // namespace textmason
