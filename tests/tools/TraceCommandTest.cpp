#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"
#include "tests/tools/RunBasetool.h"

namespace {

using toolstest::Contains;
using toolstest::CRun;
using toolstest::RunBasetool;

// Two loops on two threads; the worker's track is named, the other only by its events. Times in
// microseconds, as the format has them.
constexpr const char* kTrace = R"({"displayTimeUnit":"ms","traceEvents":[
{"name":"thread_name","ph":"M","pid":1,"tid":7,"args":{"name":"CMessageLoopForNotify"}},
{"name":"Decode","cat":"task","ph":"X","ts":0,"dur":1500,"pid":1,"tid":7,"args":{"loop":"CMessageLoopForNotify"}},
{"name":"Decode","cat":"task","ph":"X","ts":2000,"dur":4500,"pid":1,"tid":7,"args":{"loop":"CMessageLoopForNotify"}},
{"name":"Render","cat":"priority","ph":"X","ts":7000,"dur":250,"pid":1,"tid":7},
{"name":"tasks deleted unrun","cat":"backlog","ph":"i","s":"t","ts":8000,"pid":1,"tid":9,"args":{"deleted":51,"batch":251,"loop":"thread 9"}},
{"name":"Tick","cat":"task","ph":"X","ts":9000,"dur":10,"pid":1,"tid":9,"args":{"loop":"thread 9"}}
]})";

}  // namespace

TEST(TraceCommandTest, SummarisesEachLoopByTaskType) {
  testsupport::CTempDir dir;
  ASSERT_TRUE(testsupport::WriteFileText(dir.File("t.json"), kTrace));
  const CRun run = RunBasetool({"trace", dir.File("t.json")});
  ASSERT_EQ(0, run.iExitCode) << run.err;
  EXPECT_TRUE(Contains(run.out, "CMessageLoopForNotify: 3 tasks, 6.250 ms in all\n")) << run.out;
  // Heaviest type first: total, longest, count.
  const size_t iDecode = run.out.find("       6.000        4.500          2  Decode\n");
  const size_t iRender = run.out.find("       0.250        0.250          1  Render\n");
  EXPECT_NE(std::string::npos, iDecode) << run.out;
  EXPECT_LT(iDecode, iRender) << run.out;
  EXPECT_TRUE(Contains(run.out, "thread 9: 1 tasks, 0.010 ms in all\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  backlog: 51 tasks deleted unrun in 1 batch(es)\n")) << run.out;
}

TEST(TraceCommandTest, RefusesWhatIsNoTrace) {
  testsupport::CTempDir dir;
  struct SCase {
    const char* pszText;
    const char* pszSays;
  };
  for (const SCase& c : {SCase{"{\"traceEvents\":[{\"ph\":\"X\",}]}", "is not JSON"},
                         SCase{"{\"events\":[]}", "holds no trace events"}}) {
    ASSERT_TRUE(testsupport::WriteFileText(dir.File("bad.json"), c.pszText));
    const CRun run = RunBasetool({"trace", dir.File("bad.json")});
    EXPECT_EQ(1, run.iExitCode) << c.pszText;
    EXPECT_TRUE(Contains(run.err, c.pszSays)) << run.err;
  }
  EXPECT_EQ(1, RunBasetool({"trace", dir.File("missing.json")}).iExitCode);
  EXPECT_EQ(2, RunBasetool({"trace"}).iExitCode);
}
