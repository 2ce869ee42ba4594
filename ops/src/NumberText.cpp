/*
 * Parses unsigned numbers strictly: the whole text must be digits of the base, with no sign, space
 * or trailing character. ParseHex and ParseNumber settle the prefix and base and leave the digits
 * to ParseDigits, which writes value only on success.
 */
#include "NumberText.h"

#include <limits>

namespace chipops {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool HasHexPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

bool ParseDigits(std::string_view digits, int base, unsigned long& value) {
  constexpr unsigned long kLargest = std::numeric_limits<unsigned long>::max();
  if (digits.empty()) return false;
  unsigned long parsed = 0;
  for (const char c : digits) {
    const int digit = DigitValue(c);
    if (digit < 0 || digit >= base) return false;
    const unsigned long step = static_cast<unsigned long>(base);
    // Tests for overflow before multiplying. A number too large sticks at the largest unsigned
    // long instead of wrapping to a small one, so a caller's range check still refuses it.
    parsed = parsed > (kLargest - static_cast<unsigned long>(digit)) / step
                 ? kLargest
                 : parsed * step + static_cast<unsigned long>(digit);
  }
  value = parsed;
  return true;
}

bool ParseHex(std::string_view text, unsigned long& value) {
  return ParseDigits(HasHexPrefix(text) ? text.substr(2) : text, 16, value);
}

bool ParseNumber(std::string_view text, unsigned long& value) {
  // A leading zero does not mean octal: 010 is ten, and 0x10 is sixteen.
  return HasHexPrefix(text) ? ParseDigits(text.substr(2), 16, value) : ParseDigits(text, 10, value);
}

}  // namespace chipops
