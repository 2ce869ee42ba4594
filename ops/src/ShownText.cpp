// SPDX-License-Identifier: MIT
#include "ShownText.h"

#include <cstdio>

namespace chipops {
namespace {

// The length of the valid UTF-8 sequence that starts at text[at], or 0.
size_t SequenceLength(std::string_view text, size_t at) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and miss
  // each range below.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length;
  unsigned least;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  // Keeps the payload bits of the lead: for length 2 the mask is 0x7F >> 2 = 0x1F, for length 4 it
  // is 0x07.
  unsigned point = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(at + i) & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates and points past the
  // end of Unicode.
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

std::string Hex(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string ShownText(std::string_view text) {
  static constexpr char kNamed[] = "\a\b\t\n\v\f\r";
  static constexpr char kNames[] = "abtnvfr";
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
      ++at;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      const char* named =
          c != 0 ? std::char_traits<char>::find(kNamed, sizeof kNamed - 1, static_cast<char>(c)) : nullptr;
      shown += named != nullptr ? std::string{'\\', kNames[named - kNamed]} : Hex("\\x%02x", c);
      ++at;
      continue;
    }
    const size_t length = SequenceLength(text, at);
    if (length == 0) {
      // Only one byte is skipped, so a valid sequence right behind a broken one is still
      // recognised.
      shown += Hex("\\x%02x", c);
      ++at;
    } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      shown += Hex("\\u%04x", static_cast<unsigned char>(text[at + 1]));
      at += 2;
    } else {
      shown.append(text.substr(at, length));
      at += length;
    }
  }
  return shown;
}

}  // namespace chipops
