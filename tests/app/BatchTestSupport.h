#pragma once
// Helpers of the program's tests: running the program on a folder's lists and checking its report,
// and waiting for its windows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tests/TestSupport.h"

namespace textmason::test {

// Runs the program on dir/files.txt and dir/rules.lst.
inline RunResult RunBatch(const TempDir& dir, const std::string& shellPrefix = "") {
  return RunCommand(TextmasonExecutable(), {dir / "files.txt", dir / "rules.lst"}, dir.Path(),
                    shellPrefix);
}

inline void ExpectSilentSuccess(const RunResult& result) {
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// Checks for the one-line error report of a failed run; returns the report.
inline std::string ExpectErrorReport(const RunResult& result) {
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("textmason: ", 0), 0u) << result.err;
  EXPECT_TRUE(!result.err.empty() && result.err.back() == '\n') << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  return result.err;
}

// Waits until the program has loaded Qt's widgets and created its application (the offscreen
// platform plugin is loaded then). False when the program ended first or took far too long.
inline bool WaitUntilTheWindowsStart(BackgroundProcess& program) {
  const std::string maps = "/proc/" + std::to_string(program.Pid()) + "/maps";
  for (int i = 0; i < 600; ++i) {  // up to 30 s: a sanitizer build starts slowly
    if (!program.Running()) return false;
    std::string mapped;
    try {
      mapped = ReadFile(maps);
    } catch (const std::runtime_error&) {
      // It has just ended.
    }
    if (mapped.find("/libQt6Widgets.so") != std::string::npos &&
        mapped.find("/libqoffscreen.so") != std::string::npos)
      return true;
    usleep(50 * 1000);
  }
  return false;
}

}  // namespace textmason::test
