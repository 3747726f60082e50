// The batch run under faults: signals and kills at chosen moments, other programs and other users,
// files that cannot be replaced, failing system calls. Every file must end up with its old or its
// new content, and nothing may be left behind.

#include <gtest/gtest.h>

#include <string>

#include "tests/TestSupport.h"
#include "tests/app/BatchTestSupport.h"

namespace textmason::test {
namespace {

// --- The report ----------------------------------------------------------------------------------

TEST(BatchFaults, ControlCharactersOfAnErrorAreEscapedSoThatTheReportIsOneLine) {
  const struct {
    const char* value;     // as the list holds it
    const char* reported;  // as the report shows it
  } cases[] = {
      {"ye\ns", "ye\\ns"},
      {"ye&#13;s", "ye\\rs"},
      {"\tyes", "\\tyes"},
      {"y\n\n\"es", "y\\n\\n\"es"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    TempDir dir;
    WriteFile(dir / "a.txt", "abc");
    WriteFile(dir / "files.txt", "a.txt\n");
    WriteFile(dir / "rules.lst", ListFile(Item("b", "B"), c.value));
    const RunResult result = RunBatch(dir);
    ExpectErrorReport(result);
    EXPECT_EQ(result.err,
              "textmason: '" + std::string(c.reported) + "' is not a valid boolean value\n");
    EXPECT_EQ(ReadFile(dir / "a.txt"), "abc");
  }
}

}  // namespace
}  // namespace textmason::test
