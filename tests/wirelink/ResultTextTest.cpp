// The result codes' texts: one list (wirelink_results.h), which the README's
// table and the manual page wirelink(3) repeat word for word.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "wirelink_results.h"

namespace {

// Checks the texts from WirelinkResultText against the manual page and the README. The manual is
// matched loosely: RoffWords brings both page and text to one form, and the text may then stand
// anywhere in the page. The README is matched exactly, by whole table rows. A file that cannot be
// opened fails the test here and reads as empty.
std::string FileText(const char* path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Roff source as words: "\-" is a dash, lines are joined, case is ignored
// (a paragraph opens with a capital).
std::string RoffWords(const std::string& roff) {
  std::string words;
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff.compare(i, 2, "\\-") == 0) {
      words += '-';
      // Steps over the dash too, or "\-" would give two.
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(roff[i]))) {
      // A run of whitespace gives one space, and none at the start: "No\n  ACK" becomes "no ack",
      // so a line break in the page cannot hide a match.
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += static_cast<char>(std::tolower(static_cast<unsigned char>(roff[i])));
    }
  }
  return words;
}

TEST(ResultText, TheManualPageSaysWhatEachCodeMeansInTheSameWords) {
  const std::string page = RoffWords(FileText(HORALUX_WIRELINK_MAN));
  for (const int32_t code :
       {WIRELINK_SUCCESS, WIRELINK_NO_ACK, WIRELINK_PORT_NOT_OPEN, WIRELINK_PORT_UNAVAILABLE, WIRELINK_BAD_ARGUMENT}) {
    EXPECT_NE(page.find(RoffWords(WirelinkResultText(code))), std::string::npos)
        << "wirelink(3) lacks the text of " << code << ": " << WirelinkResultText(code);
  }
}

TEST(ResultText, EveryCodeHasItsOwnTextAndTheReadmeTableSaysTheSame) {
  const std::string readme = FileText(HORALUX_README);

  const struct {
    int32_t code;
    const char* name;
  } codes[] = {{WIRELINK_SUCCESS, "WIRELINK_SUCCESS"},
               {WIRELINK_NO_ACK, "WIRELINK_NO_ACK"},
               {WIRELINK_PORT_UNAVAILABLE, "WIRELINK_PORT_UNAVAILABLE"},
               {WIRELINK_BAD_ARGUMENT, "WIRELINK_BAD_ARGUMENT"}};
  std::set<std::string> texts;
  for (const auto& c : codes) {
    // The bars and the newline make the text fill its cell and end the row, so a longer text in
    // the README fails.
    const std::string row =
        "| " + std::to_string(c.code) + " | `" + c.name + "` | " + WirelinkResultText(c.code) + " |\n";
    EXPECT_NE(readme.find(row), std::string::npos) << "the README lacks the row\n" << row;
    texts.insert(WirelinkResultText(c.code));
  }
  texts.insert(WirelinkResultText(WIRELINK_PORT_NOT_OPEN));
  texts.insert(WirelinkResultText(-99));
  // Four texts from the table, one for WIRELINK_PORT_NOT_OPEN and one for -99, a code outside the
  // list: two equal texts would leave five.
  EXPECT_EQ(texts.size(), 6u);
}

}  // namespace
