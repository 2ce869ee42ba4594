// Numbers as the front ends read them from people: a whole text of digits, no
// sign, no blanks. The one reader of hexadecimal and decimal digits for
// horalux's arguments and the port list's reading of the bench's port
// variable; each caller checks its own range.
#pragma once

#include <string_view>

namespace chipops {

// True when text starts with "0x" or "0X".
bool HasHexPrefix(std::string_view text);

// digits in base 10 or 16, every character a digit of it and at least one;
// false otherwise. A value too large for unsigned long reads as its largest.
bool ParseDigits(std::string_view digits, int base, unsigned long& value);

// Hexadecimal, with or without "0x".
bool ParseHex(std::string_view text, unsigned long& value);

// Decimal, or hexadecimal after "0x".
bool ParseNumber(std::string_view text, unsigned long& value);

}  // namespace chipops
