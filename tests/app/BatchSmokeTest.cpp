/*
 * Runs the program once on a list of files and a list of rules, and checks that the listed file is
 * corrected in place.
 */
#include <gtest/gtest.h>

#include "tests/TestSupport.h"

namespace textmason::test {
namespace {

TEST(BatchRun, CorrectsListedFilesAndSucceedsSilently) {
  TempDir dir;
  WriteFile(dir / "a.txt", "Visit http://example.org or HTTP://example.net");
  WriteFile(dir / "files.txt", dir / "a.txt");
  WriteFile(dir / "rules.lst", ListFile(Item("http://", "https://")));
  const RunResult result = RunCommand(TextmasonExecutable(), {dir / "files.txt", dir / "rules.lst"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(dir / "a.txt"), "Visit https://example.org or https://example.net");
}

}  // namespace
}  // namespace textmason::test
