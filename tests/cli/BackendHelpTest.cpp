// The help of every command names the back-ends that --backend takes: those of
// the library's table, in its order.
#include <gtest/gtest.h>

#include <string>

#include "Backends.h"
#include "Commands.h"

namespace {

TEST(CommonHelp, NamesTheBackEndsOfTheLibrarysTable) {
  const std::string help = horalux::kCommonHelp;
  EXPECT_NE(help.find("--backend NAME   " + discovery::BackendNames(false) + ": sets " + discovery::kBackendVariable),
            std::string::npos)
      << help;
}

}  // namespace
