#include "platform/Workers.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

namespace textmason {
namespace {

size_t UsableProcessors() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

// The limit the environment sets, or 0 when it sets none (or nothing that reads as a number).
size_t LimitOfEnvironment() {
  const char* value = std::getenv("TEXTMASON_WORKERS");
  if (value == nullptr) return 0;
  char* end = nullptr;
  const unsigned long limit = std::strtoul(value, &end, 10);
  return end != value && *end == '\0' ? static_cast<size_t>(limit) : 0;
}

}  // namespace

size_t FileWorkers() {
  size_t workers = std::clamp<size_t>(UsableProcessors(), 1, kMaxFileWorkers);
  if (const size_t limit = LimitOfEnvironment(); limit > 0) workers = std::min(workers, limit);
  return workers;
}

}  // namespace textmason
