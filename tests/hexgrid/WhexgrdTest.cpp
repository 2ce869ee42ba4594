// The hex grid's logic without a windowing system: text functions, address
// mapping, cell and editor texts, edits against recorded events, layout
// numbers from a fake text measurer.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Whexgrd.h"

namespace Whexgrd {
namespace {

// Lets a failed expectation print readable text, which gtest does not do for a QString by itself.
std::string Str(const QString& text) { return text.toStdString(); }

// A byte store behind a grid, and a log of the events the grid raised. Every
// event must name an address inside the grid's range at the time.
class Bench {
 public:
  // The handlers capture this, so a Bench has to stay where it was built: a copy's grid would
  // still report to the original.
  Bench(int32_t n, int32_t s, int32_t e) {
    grid.SetHexColCount(n);
    grid.SetHexStartAdr(s);
    grid.SetHexEndAdr(e);
    grid.SetOnGetHexValue([this](TWHexGrid*, int32_t adr, uint8_t& value) {
      CheckInRange(adr);
      log.push_back("get " + std::to_string(adr));
      // An address that was never filled reads as 0, since the map creates the entry.
      value = memory[adr];
    });
    grid.SetOnSetHexValue([this](TWHexGrid*, int32_t adr, uint8_t value) {
      CheckInRange(adr);
      writes.emplace_back(adr, value);
      log.push_back("set " + std::to_string(adr));
      memory[adr] = value;
    });
  }

  // Goes straight to the store, so filling leaves no trace in log or writes.
  void Fill(int32_t from, std::vector<uint8_t> bytes) {
    for (uint8_t b : bytes) memory[from++] = b;
  }

  THexGridLogic grid;
  std::map<int32_t, uint8_t> memory;
  std::vector<std::pair<int32_t, uint8_t>> writes;
  // Holds reads and writes in one sequence, which lets a test check their order; writes keeps the
  // values but knows nothing of reads.
  std::vector<std::string> log;

 private:
  void CheckInRange(int32_t adr) const {
    // An empty range admits no address, so there any event at all fails the test.
    EXPECT_TRUE(grid.HexStartAdr() <= adr && adr <= grid.HexEndAdr()) << "event for address " << adr;
  }
};

// Measures "D" as w pixels wide and "DD" as h high; any other text gets an
// absurd size, so measuring the wrong text shows in the numbers.
class FakeMeasurer : public TTextMeasurer {
 public:
  // The grid may derive a width only from "D" and a height only from "DD"; a 1000 in a result
  // means that another text was measured.
  FakeMeasurer(int w, int h) : w_(w), h_(h) {}
  int TextWidth(const QString& text) const override { return text == "D" ? w_ : 1000; }
  int TextHeight(const QString& text) const override { return text == "DD" ? h_ : 1000; }

 private:
  int w_, h_;
};

// ---- text functions ----------------------------------------------------------

TEST(HexDigits, CountsTheDigitsOfThe32BitPattern) {
  // Negative numbers count as their unsigned pattern: -16 is FFFFFFF0 and so has 8 digits, as has
  // every negative value.
  const std::pair<int32_t, int> cases[] = {{0, 1},   {15, 1},         {16, 2},         {255, 2},
                                           {256, 3}, {0x0FFFFFFF, 7}, {0x10000000, 8}, {INT32_MAX, 8},
                                           {-1, 8},  {-16, 8},        {INT32_MIN, 8}};
  for (const auto& [n, digits] : cases) EXPECT_EQ(HexDigits(n), digits) << n;
}

TEST(FormatAdr, PadsToTheDigitsOfLastAndNeverCuts) {
  struct Case {
    int32_t value, last;
    const char* text;
  };
  // The second number sets a minimum width only. 63 is 3F, so 0 becomes "00"; 0x10000000 has eight
  // digits, so 10 becomes "0000000A"; but 0x1234 keeps its four digits although 0 has one.
  const Case cases[] = {{0, 63, "00"},       {0x38, 63, "38"},      {8, 15, "8"},
                        {0, 15, "0"},        {0xAB, 255, "AB"},     {10, 0x10000000, "0000000A"},
                        {0x1234, 0, "1234"}, {-16, 63, "FFFFFFF0"}, {INT32_MIN, 1, "80000000"}};
  for (const Case& c : cases) EXPECT_EQ(Str(FormatAdr(c.value, c.last)), c.text) << c.value;
}

TEST(ByteToChar, ControlBytesShowAsDotsAndTheRestAsLatin1) {
  // The limit is 0x20. Bytes 0x7F and 0x80 pass unchanged although they are control characters
  // too, and 0x2E is a real full stop, so a dot alone does not tell which byte is behind it.
  const std::pair<uint8_t, char16_t> cases[] = {{0x00, u'.'},      {0x1F, u'.'},      {0x20, u' '},
                                                {0x2E, u'.'},      {0x41, u'A'},      {0x7F, u'\u007F'},
                                                {0x80, u'\u0080'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'}};
  for (const auto& [b, c] : cases) EXPECT_EQ(ByteToChar(b), QChar(c)) << int(b);
}

TEST(ByteToChar, EveryShownCharacterWritesBackItsByte) {
  // Starts at 0x20 because lower bytes all show as a dot, which converts back to 0x2E and not to
  // the original byte.
  for (int b = 0x20; b <= 0xFF; ++b) EXPECT_EQ(CharToByte(ByteToChar(uint8_t(b))), b);
  EXPECT_EQ(CharToByte(QChar(u'\u20AC')), '?');  // not in Latin-1
}

TEST(IsHexStr, AcceptsOnlyAsciiHexDigits) {
  // The empty text counts as hex; that is what lets an emptied byte cell write 0. Digits of other
  // scripts are refused, so a general Unicode digit test would be too wide here.
  const std::pair<const char16_t*, bool> cases[] = {{u"", true},
                                                    {u"0123456789", true},
                                                    {u"abcdef", true},
                                                    {u"ABCDEF", true},
                                                    {u"a5", true},
                                                    {u"G", false},
                                                    {u"4G", false},
                                                    {u" 4", false},
                                                    {u"4 ", false},
                                                    {u"-1", false},
                                                    {u"0x1", false},
                                                    {u"\u0661", false} /* Arabic-Indic one */,
                                                    {u"\uFF10", false} /* full-width 0 */,
                                                    {u"\u00E9", false}};
  for (const auto& [text, hex] : cases) {
    EXPECT_EQ(IsHexStr(QString::fromUtf16(text)), hex) << Str(QString::fromUtf16(text));
  }
}

TEST(HexStrToByte, ReadsWithALeadingZero) {
  // Empty text gives 0 and a single digit is the low one. Of more than two digits the last two
  // count: "123" gives 0x23.
  const std::pair<const char*, int> cases[] = {{"", 0x00},   {"4", 0x04},  {"42", 0x42}, {"a5", 0xA5},
                                               {"A5", 0xA5}, {"fF", 0xFF}, {"123", 0x23}};
  for (const auto& [text, value] : cases) EXPECT_EQ(HexStrToByte(text), value) << text;
}

TEST(BindEvent, CallsTheMemberOnItsObject) {
  // Declared before the grid, so the object outlives the handlers bound to it.
  struct Form {
    std::vector<std::pair<int32_t, uint8_t>> seen;
    void GridGetHexValue(TWHexGrid*, int32_t adr, uint8_t& value) { value = uint8_t(adr + 1); }
    void GridSetHexValue(TWHexGrid*, int32_t adr, uint8_t value) { seen.emplace_back(adr, value); }
  } form;
  THexGridLogic grid;
  grid.SetOnGetHexValue(BindEvent(&form, &Form::GridGetHexValue));
  grid.SetOnSetHexValue(BindEvent(&form, &Form::GridSetHexValue));
  // Column 3 of row 1 is address 2; the handler answers with the address plus one, hence "03".
  EXPECT_EQ(Str(grid.CellText(3, 1)), "03");
  grid.SetEditText(3, 1, "7e");
  EXPECT_EQ(form.seen, (std::vector<std::pair<int32_t, uint8_t>>{{2, 0x7E}}));
}

// ---- mapping -----------------------------------------------------------------

TEST(Mapping, CellToAdrIsNotClippedToTheRange) {
  struct Case {
    int32_t n, s, e, col, row, adr;
  };
  // The address is S + (row - 1) * N + (col - 1), whatever E is. For the fifth case that is 0 + 7
  // * 8 + 8 = 64, although the range ends at 63. Callers therefore have to check the range
  // themselves.
  const Case cases[] = {{8, 0, 63, 1, 1, 0},     {8, 0, 63, 2, 2, 9}, {8, 8, 63, 1, 1, 8},
                        {8, 0, 63, 9, 1, 8},   // character column: first address of the next row
                        {8, 0, 63, 9, 8, 64},  // ... also past E
                        {8, 0, 60, 8, 8, 63},  // a byte cell past E in the last row
                        {16, -16, 15, 1, 1, -16}};
  for (const Case& c : cases) {
    Bench bench(c.n, c.s, c.e);
    EXPECT_EQ(bench.grid.CellToAdr(c.col, c.row), c.adr) << c.col << "," << c.row;
  }
}

TEST(Mapping, AdrToCellFindsTheByteCellOfEveryAddress) {
  // Covers a start that is not a multiple of N, a negative start and a single address. With N = 3
  // and S = -5, address 0 has offset 5, which is row 5 / 3 + 1 = 2 and column 5 % 3 + 1 = 3.
  const std::tuple<int32_t, int32_t, int32_t> ranges[] = {{8, 0, 63}, {8, 8, 63}, {3, -5, 20}, {1, 7, 7}};
  for (const auto& [n, s, e] : ranges) {
    Bench bench(n, s, e);
    for (int32_t adr = s; adr <= e; ++adr) {
      const TCell cell = bench.grid.AdrToCell(adr);
      // The address and character columns must never be the answer; only columns 1 to N hold
      // bytes.
      EXPECT_TRUE(cell.Col >= 1 && cell.Col <= n && cell.Row >= 1) << adr;
      EXPECT_EQ(bench.grid.CellToAdr(cell.Col, cell.Row), adr);
    }
  }
  Bench bench(8, 0, 63);
  EXPECT_EQ(bench.grid.AdrToCell(9), (TCell{2, 2}));
}

// ---- cell texts --------------------------------------------------------------

TEST(CellText, HeaderShowsColumnOffsetsWithAtLeastTwoDigits) {
  // The header gives the offset within a row, col - 1, and does not depend on S. Two digits are a
  // minimum: column 257 has offset 256 and shows "100".
  Bench sixteen(16, 0, 255);
  EXPECT_EQ(Str(sixteen.grid.CellText(1, 0)), "00");
  EXPECT_EQ(Str(sixteen.grid.CellText(16, 0)), "0F");
  EXPECT_EQ(Str(sixteen.grid.CellText(0, 0)), "");   // corner
  EXPECT_EQ(Str(sixteen.grid.CellText(17, 0)), "");  // character column
  Bench wide(300, 0, 1000);
  EXPECT_EQ(Str(wide.grid.CellText(256, 0)), "FF");
  EXPECT_EQ(Str(wide.grid.CellText(257, 0)), "100");
  EXPECT_EQ(Str(wide.grid.CellText(300, 0)), "12B");
}

TEST(CellText, AddressColumnShowsEachRowsFirstAddress) {
  struct Case {
    int32_t n, s, e;
    std::vector<const char*> rows;
  };
  // The width follows E: 15 is a single digit, so the rows read "0" and "8", while 63 pads to two.
  // Negative addresses show their full eight-digit pattern next to the shorter ones.
  const Case cases[] = {
      {8, 0, 63, {"00", "08", "10", "18", "20", "28", "30", "38"}},
      {8, 8, 63, {"08", "10", "18", "20", "28", "30", "38"}},
      {8, 0, 15, {"0", "8"}},
      {8, -16, 63, {"FFFFFFF0", "FFFFFFF8", "00", "08"}},
      {8, 40, 10, {"28", "30", "38"}},  // empty range: still S + (row - 1) * N
  };
  for (const Case& c : cases) {
    Bench bench(c.n, c.s, c.e);
    // Row 0 is the header, so entry i belongs to row i + 1.
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(Str(bench.grid.CellText(0, int32_t(i) + 1)), c.rows[i]) << c.s << " row " << i + 1;
    }
  }
}

TEST(CellText, BytesAndCharactersOfInRangeCellsOnly) {
  // Row 2 covers addresses 4 to 6; its fourth byte cell would be address 7.
  Bench bench(4, 0, 6);  // the second row holds three bytes
  bench.Fill(0, {0x01, 0x41, 0x42, 0x43, 0x20, 0x7F, 0xE9});
  EXPECT_EQ(Str(bench.grid.CellText(1, 1)), "01");
  EXPECT_EQ(Str(bench.grid.CellText(2, 2)), "7F");
  EXPECT_EQ(Str(bench.grid.CellText(4, 2)), "");  // past E
  EXPECT_EQ(bench.grid.CellText(5, 1), ".ABC");
  // Three characters for three bytes: a partial row's text is shorter, not padded.
  EXPECT_EQ(bench.grid.CellText(5, 2), QString::fromUtf16(u" \u007F\u00E9"));
  EXPECT_EQ(Str(bench.grid.CellText(5, 3)), "");  // a row beyond the range

  // A range of one address still makes a full row, of which only the first byte cell and the
  // character column have text.
  Bench single(8, 5, 5);
  single.Fill(5, {0x5A});
  EXPECT_EQ(Str(single.grid.CellText(1, 1)), "5A");
  EXPECT_EQ(Str(single.grid.CellText(2, 1)), "");
  EXPECT_EQ(Str(single.grid.CellText(9, 1)), "Z");
}

TEST(CellText, WithoutAReadHandlerOnlyHeaderAndAddressesShow) {
  THexGridLogic grid;
  grid.SetHexColCount(8);
  EXPECT_EQ(Str(grid.CellText(1, 0)), "00");
  // The address text needs no handler, since it is computed from S, N and E alone.
  EXPECT_EQ(Str(grid.CellText(0, 2)), "08");
  EXPECT_EQ(Str(grid.CellText(1, 1)), "");
  EXPECT_EQ(Str(grid.CellText(9, 1)), "");
  EXPECT_EQ(Str(grid.GetEditText(1, 1)), "");
}

TEST(CellText, AReadHandlerThatSetsNothingShowsZero) {
  THexGridLogic grid;
  // The value is passed by reference and must hold 0 before the call, or a handler that ignores it
  // would show a leftover.
  grid.SetOnGetHexValue([](TWHexGrid*, int32_t, uint8_t&) {});
  EXPECT_EQ(Str(grid.CellText(1, 1)), "00");
}

// Every address in range is asked for twice in a full pass, once for its byte cell and once for
// its row's characters. For 4, 0, 6 that is 2 * 7 = 14 reads; for the empty range it is none.
TEST(CellText, EventsAskOncePerByteCellAndOncePerByteOfACharacterCell) {
  // Every cell of every row, and rows beyond the range, as a paint would ask.
  const std::tuple<int32_t, int32_t, int32_t> ranges[] = {{8, 0, 63}, {4, 0, 6}, {8, 5, 5}, {8, 40, 10}, {3, -4, 4}};
  for (const auto& [n, s, e] : ranges) {
    Bench bench(n, s, e);
    // Rows 0 to 12 include the header and go beyond the last row of each range, where cells must
    // not raise events.
    for (int32_t row = 0; row <= 12; ++row) {
      for (int32_t col = 0; col <= n + 1; ++col) bench.grid.CellText(col, row);
    }
    const size_t inRange = e >= s ? size_t(e - s + 1) : 0;
    EXPECT_EQ(bench.log.size(), 2 * inRange) << n << " " << s << " " << e;
  }
}

// The limit depends on the column alone: with N = 8, column 9 takes one character for each byte of
// a row.
TEST(EditLimit, TwoDigitsInAByteCellAndARowInTheCharacterColumn) {
  Bench bench(8, 0, 63);
  EXPECT_EQ(bench.grid.GetEditLimit(1), 2);
  EXPECT_EQ(bench.grid.GetEditLimit(8), 2);
  EXPECT_EQ(bench.grid.GetEditLimit(9), 8);
}

// ---- edits -------------------------------------------------------------------

TEST(SetEditText, ByteCellTakesHexTextAndIgnoresTheRest) {
  struct Case {
    std::vector<const char*> texts;
    std::vector<uint8_t> written;
  };
  // Each text is the complete cell content after a keystroke, not the key alone, so "4" and then
  // "42" make two writes.
  const Case cases[] = {
      {{"4", "42"}, {0x04, 0x42}},  // typed digit by digit
      {{"a", "a5"}, {0x0A, 0xA5}},
      {{""}, {0x00}},  // emptied
      {{"G"}, {}},
      {{"4", "4G"}, {0x04}},
      {{" 4"}, {}},
  };
  for (const Case& c : cases) {
    Bench bench(8, 0, 63);
    std::vector<bool> repaint;
    // Column 2, row 2 is address 9. The result says whether the text was accepted and the grid
    // needs repainting.
    for (const char* text : c.texts) repaint.push_back(bench.grid.SetEditText(2, 2, text));
    std::vector<std::pair<int32_t, uint8_t>> expected;
    for (uint8_t b : c.written) expected.emplace_back(9, b);
    EXPECT_EQ(bench.writes, expected) << c.texts.back();
    // In this table a refused text is always the last one, so equal counts mean that the last call
    // returned true.
    EXPECT_EQ(repaint.back(), c.written.size() == c.texts.size()) << c.texts.back();
  }
}

// Both handlers are required even for a byte cell, where the new value could be formed without
// reading the old one.
TEST(SetEditText, NothingIsWrittenPastTheRangeOrWithoutBothHandlers) {
  Bench bench(8, 0, 60);
  EXPECT_FALSE(bench.grid.SetEditText(8, 8, "12"));  // address 63
  EXPECT_TRUE(bench.writes.empty());

  Bench noRead(8, 0, 63);
  noRead.grid.SetOnGetHexValue(nullptr);
  EXPECT_FALSE(noRead.grid.SetEditText(1, 1, "12"));
  EXPECT_FALSE(noRead.grid.SetEditText(9, 1, "AB"));
  EXPECT_TRUE(noRead.writes.empty());

  Bench noWrite(8, 0, 63);
  noWrite.grid.SetOnSetHexValue(nullptr);
  EXPECT_FALSE(noWrite.grid.SetEditText(9, 1, "AB"));
  // The missing write handler is noticed before any byte is read, so the read handler is not
  // called either.
  EXPECT_TRUE(noWrite.log.empty());
}

TEST(SetRowChars, WritesEachCoveredPositionUnlessADotStandsForAControlByte) {
  struct Case {
    const char16_t* text;
    std::vector<std::pair<int32_t, uint8_t>> writes;
  };
  // The row holds 01 41 42 43 and shows as ".ABC". In ".." the first dot sits on 0x01 and is
  // skipped, while the second replaces 0x41 and is written as 0x2E. In "xABC" the x is no dot, so
  // it does overwrite the control byte.
  const Case cases[] = {
      {u".AXC", {{1, 0x41}, {2, 0x58}, {3, 0x43}}},
      {u"xABC", {{0, 0x78}, {1, 0x41}, {2, 0x42}, {3, 0x43}}},
      {u".AC", {{1, 0x41}, {2, 0x43}}},  // shorter: position 3 is left alone
      {u"", {}},
      {u"..", {{1, 0x2E}}},  // a typed full stop over a printable byte
      {u".\u00E9\u20AC", {{1, 0xE9}, {2, '?'}}},
  };
  for (const Case& c : cases) {
    Bench bench(4, 0, 7);
    bench.Fill(0, {0x01, 0x41, 0x42, 0x43});
    // The answer is true even for the empty text, which writes nothing; a byte cell, by contrast,
    // returns false whenever it writes nothing.
    EXPECT_TRUE(bench.grid.SetEditText(5, 1, QString::fromUtf16(c.text)));
    EXPECT_EQ(bench.writes, c.writes) << Str(QString::fromUtf16(c.text));
  }
}

TEST(SetRowChars, ReadsEachPositionBeforeWritingIt) {
  Bench bench(4, 0, 7);
  bench.Fill(0, {0x01, 0x41, 0x42, 0x43});
  bench.grid.SetRowChars(1, ".AXC");
  // The current byte decides whether a dot is to be skipped, so each position is read first.
  // Position 0 is read but not written, because its dot stands for 0x01.
  const std::vector<std::string> expected = {"get 0", "get 1", "set 1", "get 2", "set 2", "get 3", "set 3"};
  EXPECT_EQ(bench.log, expected);
}

TEST(SetRowChars, APartialLastRowTakesOnlyItsInRangeBytes) {
  Bench bench(4, 0, 5);
  // Row 2 begins at address 4 and the range ends at 5, so Y and Z have nowhere to go and are
  // dropped.
  bench.grid.SetRowChars(2, "WXYZ");
  const std::vector<std::pair<int32_t, uint8_t>> expected = {{4, 'W'}, {5, 'X'}};
  EXPECT_EQ(bench.writes, expected);
}

// ---- properties and layout ---------------------------------------------------

TEST(Properties, OnlyAChangeRequestsALayout) {
  struct Setter {
    const char* name;
    // With same set, the setter gets the value a new grid already has: 16 columns, 0 to 31, cells
    // sized automatically, form not. The setter's result says whether anything changed.
    std::function<bool(THexGridLogic&, bool same)> write;
  };
  const Setter setters[] = {
      {"HexColCount", [](THexGridLogic& g, bool same) { return g.SetHexColCount(same ? 16 : 8); }},
      {"HexStartAdr", [](THexGridLogic& g, bool same) { return g.SetHexStartAdr(same ? 0 : 8); }},
      {"HexEndAdr", [](THexGridLogic& g, bool same) { return g.SetHexEndAdr(same ? 31 : 63); }},
      {"AutoSizeCells", [](THexGridLogic& g, bool same) { return g.SetAutoSizeCells(same); }},
      {"AutoSizeForm", [](THexGridLogic& g, bool same) { return g.SetAutoSizeForm(!same); }},
  };
  for (const Setter& setter : setters) {
    THexGridLogic grid;
    EXPECT_TRUE(grid.LayoutPending()) << "a new grid lays itself out";
    // A new grid starts with a layout pending, so the flag must be cleared before it can show what
    // a setter does.
    grid.LayoutApplied();
    EXPECT_FALSE(setter.write(grid, true)) << setter.name;
    EXPECT_FALSE(grid.LayoutPending()) << setter.name;
    EXPECT_TRUE(setter.write(grid, false)) << setter.name;
    EXPECT_TRUE(grid.LayoutPending()) << setter.name;
  }
}

TEST(Properties, AColumnCountBelowOneIsRefused) {
  THexGridLogic grid;
  grid.LayoutApplied();
  // Refused values leave both the count and the pending flag untouched. A count of 0 would also
  // leave nothing to divide by when an address is mapped to its row.
  EXPECT_FALSE(grid.SetHexColCount(0));
  EXPECT_FALSE(grid.SetHexColCount(-3));
  EXPECT_EQ(grid.HexColCount(), 16);
  EXPECT_FALSE(grid.LayoutPending());
}

TEST(Layout, CountsAndSizesFollowRangeAndFont) {
  struct Case {
    int32_t n, s, e;
    bool autoCells;
    int w, h;
    int32_t cols;
    // No value means that the grid keeps the row count it has, as an empty range asks for.
    std::optional<int32_t> rows;
    int addressWidth, byteWidth, charWidth, rowHeight;
  };
  // Widths are characters times w plus 4, and the height is h plus 4: two digits at w = 7 give 18,
  // eight characters give 60. Rows are the addresses divided by N, rounded up, plus the header: 0
  // to 60 is 61 bytes, so 8 + 1 = 9. Columns are N + 2.
  const Case cases[] = {
      {8, 0, 63, true, 7, 13, 10, 9, 18, 18, 60, 17},  // the main window's grid
      {8, 8, 63, true, 7, 13, 10, 8, 18, 18, 60, 17},
      {8, 0, 15, true, 7, 13, 10, 3, 11, 18, 60, 17},     // one-digit addresses
      {8, -16, 63, true, 7, 13, 10, 11, 60, 18, 60, 17},  // negative start: 8 digits
      {16, 0, 31, true, 7, 13, 18, 3, 18, 18, 116, 17},
      {8, 5, 5, true, 7, 13, 10, 2, 11, 18, 60, 17},
      {8, 0, 60, true, 7, 13, 10, 9, 18, 18, 60, 17},
      {8, 40, 10, true, 7, 13, 10, std::nullopt, 18, 18, 60, 17},  // empty range: rows stay
      {8, 0, 63, true, 9, 16, 10, 9, 22, 22, 76, 20},              // a larger font
  };
  for (const Case& c : cases) {
    Bench bench(c.n, c.s, c.e);
    // The last two arguments are the grid line width and the scroll bar width, which matter only
    // for the form's width.
    const THexLayout layout = bench.grid.ComputeLayout(FakeMeasurer(c.w, c.h), 1, 16);
    EXPECT_EQ(layout.ColCount, c.cols) << c.n << " " << c.s << " " << c.e;
    // Compares two optionals, so the empty range must yield no value, not a count of 0.
    EXPECT_EQ(layout.RowCount, c.rows) << c.n << " " << c.s << " " << c.e;
    EXPECT_TRUE(layout.AutoSized);
    EXPECT_EQ(layout.AddressColWidth, c.addressWidth) << c.s << " " << c.e;
    EXPECT_EQ(layout.ByteColWidth, c.byteWidth);
    EXPECT_EQ(layout.CharColWidth, c.charWidth);
    EXPECT_EQ(layout.RowHeight, c.rowHeight);
    // AutoSizeForm is off in a new grid, so no form width is asked for.
    EXPECT_FALSE(layout.FormClientWidth);
  }
}

TEST(Layout, FormWidthIsTheColumnsLinesAndAScrollBar) {
  Bench bench(8, 0, 63);
  bench.grid.SetAutoSizeForm(true);
  // 222 is the address column, eight byte columns and the character column: 18 + 8 * 18 + 60. Ten
  // columns have 11 lines, one more than there are columns.
  EXPECT_EQ(bench.grid.ComputeLayout(FakeMeasurer(7, 13), 1, 16).FormClientWidth, 222 + 11 * 1 + 16);
  EXPECT_EQ(bench.grid.ComputeLayout(FakeMeasurer(7, 13), 2, 17).FormClientWidth, 222 + 11 * 2 + 17);

  // Without automatic cell sizes there is no form width either, although AutoSizeForm is still on.
  // The row and column counts follow the range all the same.
  bench.grid.SetAutoSizeCells(false);
  const THexLayout manual = bench.grid.ComputeLayout(FakeMeasurer(7, 13), 1, 16);
  EXPECT_FALSE(manual.AutoSized);
  EXPECT_FALSE(manual.FormClientWidth);
  EXPECT_EQ(manual.ColCount, 10);
  EXPECT_EQ(manual.RowCount, 9);
}

TEST(Layout, ExtremeRangesStayDefined) {
  // Run under the sanitizers: no property value may overflow the arithmetic.
  const std::tuple<int32_t, int32_t, int32_t> ranges[] = {
      {1, INT32_MIN, INT32_MAX}, {INT32_MAX, 0, INT32_MAX}, {7, INT32_MAX - 3, INT32_MAX}, {1, -2, INT32_MAX}};
  for (const auto& [n, s, e] : ranges) {
    Bench bench(n, s, e);
    bench.grid.SetAutoSizeForm(true);
    const THexLayout layout = bench.grid.ComputeLayout(FakeMeasurer(7, 13), 1, 16);
    // Only the sign is checked, because a wrapped product of N and the character width could turn
    // negative. The calls below have no expected values; they are there for the sanitizers to
    // watch.
    EXPECT_GE(layout.CharColWidth, 0);
    // Here (row - 1) * N alone can go far beyond 32 bits.
    bench.grid.CellToAdr(INT32_MAX, INT32_MAX);
    bench.grid.AdrToCell(e);
    bench.grid.CellText(0, INT32_MAX);
    bench.grid.CellText(3, 1);
  }
}

}  // namespace
}  // namespace Whexgrd
