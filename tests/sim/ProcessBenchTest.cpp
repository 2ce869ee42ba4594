// The process's bench: made from the environment, and its files completed when
// the process exits without a Flush. Runs in a child process, which owns the
// one bench and its environment.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestMaster.h"
#include "sim/Bench.h"
#include "sim/StateFile.h"

namespace {

using simtest::ReadText;
using simtest::TempDir;

// Exit codes of the child: 0 when every step went as expected, else the step.
int ChildRun(const std::string& trace, const std::string& state) {
  std::string error;
  ::setenv("WIRELINK_SIM_FAULT", "flaky=0", 1);
  if (sim::ProcessBench(error) != nullptr || error.find("WIRELINK_SIM_FAULT") == std::string::npos) {
    return 1;
  }
  ::setenv("WIRELINK_SIM_FAULT", "", 1);
  ::setenv("WIRELINK_SIM_PORT", "278", 1);
  ::setenv("WIRELINK_SIM_SUBADDRESS", "2", 1);
  ::setenv("WIRELINK_SIM_TRACE", trace.c_str(), 1);
  ::setenv("WIRELINK_SIM_STATE", state.c_str(), 1);
  sim::Bench* bench = sim::ProcessBench(error);
  if (bench == nullptr || sim::ProcessBench(error) != bench) {
    return 2;
  }
  simtest::TestMaster master(*bench, 0x278);
  if (!master.Write(0xD4, 0x08, {0x5A})) {
    return 3;
  }
  master.Start();  // left unfinished: the exit completes the trace
  return 0;
}

TEST(ProcessBench, MadeFromTheEnvironmentAndFlushedAtExit) {
  TempDir dir;
  const std::string trace = dir.File("t.vcd");
  const std::string state = dir.File("chip.state");
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    std::exit(ChildRun(trace, state));  // runs static destructors, as a normal exit does
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "failed step in the child";

  // The unfinished START (SDA falls, then SCL) and the end timestamp.
  const std::vector<std::string> lines = simtest::SplitLines(ReadText(trace));
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[lines.size() - 4], "0\"");
  EXPECT_EQ(lines[lines.size() - 2], "0!");
  EXPECT_EQ(lines.back()[0], '#');

  sim::StoredState stored;
  ASSERT_TRUE(sim::ParseState(ReadText(state), stored));
  EXPECT_EQ(stored.ram[0], 0x5A);
}

}  // namespace
