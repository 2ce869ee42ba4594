#include "uIniText.h"

#include <cstddef>
#include <vector>

#include "ShownText.h"

namespace {

struct Line {
  std::size_t begin;  // of the line's content
  std::size_t end;    // of the content, before the line end
  std::size_t next;   // of the next line
};

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t newline = text.find('\n', begin);
    const std::size_t next = newline == std::string::npos ? text.size() : newline + 1;
    std::size_t end = newline == std::string::npos ? text.size() : newline;
    if (end > begin && text[end - 1] == '\r') {
      --end;
    }
    lines.push_back({begin, end, next});
    begin = next;
  }
  return lines;
}

std::string Trimmed(const std::string& text, std::size_t begin, std::size_t end) {
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Where section's last matching entry and last entry lie, by line number.
struct Places {
  std::ptrdiff_t entry = -1;          // the key's line
  std::ptrdiff_t lastInSection = -1;  // the last header or entry line of the section
};

Places Find(const std::string& text, const std::vector<Line>& lines, const std::string& section,
            const std::string& key) {
  Places places;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trimmed(text, lines[i].begin, lines[i].end);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[' && line.back() == ']') {
      inSection = SameName(Trimmed(line, 1, line.size() - 1), section);
      if (inSection) places.lastInSection = static_cast<std::ptrdiff_t>(i);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos || line.find('\0') < equals) continue;
    places.lastInSection = static_cast<std::ptrdiff_t>(i);
    if (SameName(Trimmed(line, 0, equals), key)) places.entry = static_cast<std::ptrdiff_t>(i);
  }
  return places;
}

// What ends an unended last line before more is added: a lone "\r" there
// takes a "\n" (another "\r" would join the line's content), none takes the
// file's line end.
std::string LineEndAfter(const std::string& head, const std::string& lineEnd) {
  if (head.empty() || head.back() == '\n') return "";
  return head.back() == '\r' ? "\n" : lineEnd;
}

}  // namespace

bool IniTextFits(const std::string& text) { return chipops::ShownText(text) == text; }

std::optional<std::string> IniValue(const std::string& text, const std::string& section, const std::string& key) {
  const std::vector<Line> lines = SplitLines(text);
  const Places places = Find(text, lines, section, key);
  if (places.entry < 0) return std::nullopt;
  const Line& line = lines[static_cast<std::size_t>(places.entry)];
  const std::size_t equals = text.find('=', line.begin);
  return Trimmed(text, equals + 1, line.end);
}

std::string IniWithValue(const std::string& text, const std::string& section, const std::string& key,
                         const std::string& value) {
  const std::vector<Line> lines = SplitLines(text);
  const std::string lineEnd =
      !lines.empty() && lines[0].end < lines[0].next && text[lines[0].end] == '\r' ? "\r\n" : "\n";
  const Places places = Find(text, lines, section, key);
  if (places.entry >= 0) {
    // The key as the file spells it, the new value, the old line end.
    const Line& line = lines[static_cast<std::size_t>(places.entry)];
    const std::size_t equals = text.find('=', line.begin);
    return text.substr(0, line.begin) + Trimmed(text, line.begin, equals) + "=" + value + text.substr(line.end);
  }
  const std::string entry = key + "=" + value;
  if (places.lastInSection >= 0) {
    const Line& after = lines[static_cast<std::size_t>(places.lastInSection)];
    const std::string head = text.substr(0, after.next);
    const std::string close = LineEndAfter(head, lineEnd);
    return head + close + entry + (close.empty() ? lineEnd : "") + text.substr(after.next);
  }
  // A new section goes before the comments that end the file, which read
  // as the file's closing words, unless comments are all there is.
  std::size_t at = text.size();
  for (std::size_t i = lines.size(); i-- > 0;) {
    const std::string line = Trimmed(text, lines[i].begin, lines[i].end);
    if (!line.empty() && line[0] != ';' && line[0] != '#') {
      at = lines[i].next;
      break;
    }
  }
  std::string head = text.substr(0, at);
  head += LineEndAfter(head, lineEnd);
  if (!head.empty()) head += lineEnd;  // a blank line between sections
  return head + "[" + section + "]" + lineEnd + entry + lineEnd + text.substr(at);
}
