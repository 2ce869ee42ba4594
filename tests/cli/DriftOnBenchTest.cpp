// horalux clock --drift on the simulated bench, whose crystal is set exactly
// (WIRELINK_SIM_PPM): the measured rate must find it within the margin.
// Two runs of 30 s each, one a test of its own so ctest may run them side by
// side; the second is ended by Ctrl+C and must still report.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Thirty ticks read to about +-6 ms each give a standard error near 70 ppm.
constexpr double kMarginPpm = 300;

struct Outcome {
  int exitCode = -1;
  std::string out;
};

std::filesystem::path MakeTempDir() {
  std::string pattern = testing::TempDir() + "horalux_drift_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
  return pattern;
}

// Runs horalux on the bench with the crystal at ppm; sends SIGINT after
// interruptAfterS seconds when that is not 0.
Outcome RunHoralux(const std::filesystem::path& dir, const char* ppm, const std::vector<std::string>& args,
                   unsigned interruptAfterS = 0) {
  const std::string outPath = (dir / "stdout").string();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("WIRELINK_BACKEND", "sim", 1);
    setenv("WIRELINK_SIM_PPM", ppm, 1);
    for (const char* name : {"WIRELINK_SIM_STATE", "WIRELINK_SIM_FAULT", "WIRELINK_SIM_SUBADDRESS", "WIRELINK_SIM_PORT",
                             "WIRELINK_SIM_TRACE", "WIRELINK_DEBUG"}) {
      unsetenv(name);
    }
    if (std::freopen(outPath.c_str(), "w", stdout) == nullptr) _exit(126);
    std::vector<char*> argv{const_cast<char*>(HORALUX_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(HORALUX_PROGRAM, argv.data());
    _exit(127);
  }
  Outcome outcome;
  if (pid < 0) return outcome;
  if (interruptAfterS > 0) {
    sleep(interruptAfterS);
    kill(pid, SIGINT);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream file(outPath);
  std::stringstream text;
  text << file.rdbuf();
  outcome.out = text.str();
  return outcome;
}

// The number after key in the output ("ppm\": " or "Drift: "); NaN if none.
double NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + key.size(), nullptr);
}

TEST(DriftOnBench, FindsTenThousandPpmInThirtySeconds) {
  const std::filesystem::path dir = MakeTempDir();
  const std::string csv = (dir / "samples.csv").string();
  const Outcome run = RunHoralux(dir, "10000", {"clock", "--drift", "30s", "--json", "--csv", csv});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("\"valid\": true"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"stopped_early\": false"), std::string::npos) << run.out;
  EXPECT_NEAR(NumberAfter(run.out, "\"ppm\": "), 10000, kMarginPpm) << run.out;
  const double ticks = NumberAfter(run.out, "\"ticks\": ");
  // A 1% fast chip ticks 30 times in 30 s; a loaded machine preempts some
  // reads, and a tick whose bracket grew too wide is left out of the fit.
  EXPECT_GE(ticks, 20) << run.out;
  // The reads come in bursts around the ticks, not back to back: 30 s of
  // reads without a pause would be over 2000.
  EXPECT_LT(NumberAfter(run.out, "\"samples\": "), 600) << run.out;

  // Every read is a line of the CSV, and the ticks are marked.
  std::ifstream file(csv);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, "elapsed_s,read_ms,result,chip_time,system_time,tick,tick_elapsed_s,tick_offset_ms");
  int lines = 0;
  int tickLines = 0;
  while (std::getline(file, line)) {
    ++lines;
    if (line.size() > 2 && line.substr(line.size() - 2) != ",,") ++tickLines;
  }
  EXPECT_EQ(lines, static_cast<int>(NumberAfter(run.out, "\"samples\": ")));
  EXPECT_EQ(tickLines, static_cast<int>(ticks));
  std::filesystem::remove_all(dir);
}

TEST(DriftOnBench, FindsZeroPpmAndReportsWhenInterrupted) {
  const std::filesystem::path dir = MakeTempDir();
  const Outcome run = RunHoralux(dir, "0", {"clock", "--drift", "1h"}, 30);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("(stopped early)"), std::string::npos) << run.out;
  EXPECT_NEAR(NumberAfter(run.out, "Drift: "), 0, kMarginPpm) << run.out;
  std::filesystem::remove_all(dir);
}

}  // namespace
