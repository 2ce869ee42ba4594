// SPDX-License-Identifier: MIT
#include "ShownText.h"

#include <gtest/gtest.h>

namespace {

// Both texts are C strings and end at their first NUL, so the case with a NUL inside has a test of
// its own.
struct ShownCase {
  const char* given;
  const char* shown;
};

class ShownTextCases : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextCases, ShowsControlsAndBadBytesEscaped) {
  EXPECT_EQ(chipops::ShownText(GetParam().given), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, ShownTextCases,
                         testing::Values(ShownCase{"/tmp/state", "/tmp/state"},
                                         ShownCase{"/tmp/x\x1b]0;title\a", "/tmp/x\\x1b]0;title\\a"},
                                         ShownCase{"a\nb\tc\rd", "a\\nb\\tc\\rd"}, ShownCase{"del\x7f", "del\\x7f"},
                                         ShownCase{"C:\\ports\\lpt1", "C:\\ports\\lpt1"},
                                         ShownCase{"Gr\xc3\xbc\xc3\x9f\xe2\x82\xac", "Gr\xc3\xbc\xc3\x9f\xe2\x82\xac"},
                                         ShownCase{"csi\xc2\x9b"
                                                   "2J",
                                                   "csi\\u009b2J"},
                                         ShownCase{"lone\x9b"
                                                   "2J",
                                                   "lone\\x9b2J"},
                                         ShownCase{"cut\xe2\x82", "cut\\xe2\\x82"},
                                         ShownCase{"overlong\xc0\xaf", "overlong\\xc0\\xaf"}));

// The length 3 is passed by hand, since a view made from the bare literal would stop at the NUL.
TEST(ShownText, ShowsAnEmbeddedNulEscaped) { EXPECT_EQ(chipops::ShownText(std::string_view("a\0b", 3)), "a\\x00b"); }

}  // namespace
