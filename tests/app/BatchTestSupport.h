#pragma once
// Helpers of the batch-run tests: running the program on a folder's lists and checking its report.

#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace textmason::test
