// The help of every command names the back-ends that --backend takes: those of
// the library's table, in its order; and its ranges are all filled in.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Backends.h"
#include "Commands.h"

namespace {

TEST(CommonHelp, NamesTheBackEndsOfTheLibrarysTable) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  horalux::PrintCommonHelp(out);
  std::rewind(out);
  std::string help;
  char buffer[512];
  for (size_t size; (size = std::fread(buffer, 1, sizeof buffer, out)) > 0;) help.append(buffer, size);
  std::fclose(out);
  EXPECT_NE(
      help.find("--backend NAME   " + discovery::BackendNames(false) + " (default: " + discovery::kBackendVariable),
      std::string::npos)
      << help;
}

TEST(CommandHelp, HasEveryRangeFilledIn) {
  for (const char* help :
       {horalux::kDetectHelp, horalux::kDumpHelp, horalux::kGetHelp, horalux::kSetHelp, horalux::kClockHelp,
        horalux::kRamHelp, horalux::kSelftestHelp, horalux::kPortsHelp, horalux::kReadHelp, horalux::kWriteHelp}) {
    const std::string filled = horalux::WithRanges(help);
    EXPECT_EQ(filled.find('@'), std::string::npos) << filled;
  }
}

}  // namespace
