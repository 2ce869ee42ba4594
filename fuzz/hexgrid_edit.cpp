// The hex grid's text entry: the in-place editor's text of a byte cell and of
// a row's character cell, on grids of any shape. The first bytes choose the
// bytes per row (1-16), the first and last address (0-255) and the cell; the
// rest is the typed text (UTF-16).
//
// Checked: the grid asks for and writes only addresses in its range; an
// accepted hexadecimal entry leaves the cell showing that byte; a row's
// character entry changes only that row's bytes.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Whexgrd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int32_t columns = 1 + data[0] % 16;
  const int32_t first = data[1];
  const int32_t last = data[2];
  // A cell the grid lets the user edit: a byte or the characters of a row.
  const int32_t col = 1 + data[3] % (columns + 1);
  const int32_t row = 1 + data[4] % 20;
  std::u16string units((size - 5) / 2, u'\0');
  std::memcpy(units.data(), data + 5, units.size() * 2);
  const QString text = QString::fromStdU16String(units);

  std::array<uint8_t, 256> memory;
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7);
  const std::array<uint8_t, 256> before = memory;

  Whexgrd::THexGridLogic grid;
  grid.SetHexColCount(columns);
  grid.SetHexStartAdr(first);
  grid.SetHexEndAdr(last);
  grid.SetOnGetHexValue([&](Whexgrd::TWHexGrid*, int32_t adr, uint8_t& value) {
    if (adr < first || adr > last) std::abort();
    value = memory[static_cast<size_t>(adr)];
  });
  grid.SetOnSetHexValue([&](Whexgrd::TWHexGrid*, int32_t adr, uint8_t value) {
    if (adr < first || adr > last) std::abort();
    memory[static_cast<size_t>(adr)] = value;
  });

  (void)grid.GetEditText(col, row);
  (void)grid.GetRowChars(row);
  const bool changed = grid.SetEditText(col, row, text);

  const bool byteCell = col >= 1 && col <= columns;
  if (byteCell && changed && grid.GetEditText(col, row) != Whexgrd::HexText(Whexgrd::HexStrToByte(text), 2)) {
    std::abort();
  }
  for (int32_t adr = 0; adr < 256; ++adr) {
    if (memory[adr] == before[adr]) continue;
    const bool inRow = adr >= grid.CellToAdr(1, row) && adr <= grid.CellToAdr(columns, row);
    if (!changed || !inRow) std::abort();
  }
  return 0;
}
