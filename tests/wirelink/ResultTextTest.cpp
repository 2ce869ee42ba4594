// The result codes' texts: one list (wirelink_results.h), which the README's
// table repeats word for word.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "wirelink_results.h"

namespace {

TEST(ResultText, EveryCodeHasItsOwnTextAndTheReadmeTableSaysTheSame) {
  std::ifstream file(HORALUX_README);
  ASSERT_TRUE(file) << HORALUX_README;
  std::stringstream readme;
  readme << file.rdbuf();

  const struct {
    int32_t code;
    const char* name;
  } codes[] = {{WIRELINK_SUCCESS, "WIRELINK_SUCCESS"},
               {WIRELINK_NO_ACK, "WIRELINK_NO_ACK"},
               {WIRELINK_PORT_UNAVAILABLE, "WIRELINK_PORT_UNAVAILABLE"},
               {WIRELINK_BAD_ARGUMENT, "WIRELINK_BAD_ARGUMENT"}};
  std::set<std::string> texts;
  for (const auto& c : codes) {
    const std::string row =
        "| " + std::to_string(c.code) + " | `" + c.name + "` | " + WirelinkResultText(c.code) + " |\n";
    EXPECT_NE(readme.str().find(row), std::string::npos) << "the README lacks the row\n" << row;
    texts.insert(WirelinkResultText(c.code));
  }
  texts.insert(WirelinkResultText(WIRELINK_PORT_NOT_OPEN));
  texts.insert(WirelinkResultText(-99));
  EXPECT_EQ(texts.size(), 6u);
}

}  // namespace
