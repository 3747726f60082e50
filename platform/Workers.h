#pragma once
// How many threads a run may correct files on.

#include <cstddef>

namespace textmason {

// The most threads a file run corrects files on: more gain little, as every file still passes
// through the one thread that puts files in place, in list order.
constexpr size_t kMaxFileWorkers = 8;

// As many threads as the processors this program may run on, at most kMaxFileWorkers. The
// environment variable TEXTMASON_WORKERS, a number from 1, lowers it (to compare a run on one
// thread with one on several, or to leave processors to other work).
size_t FileWorkers();

}  // namespace textmason
