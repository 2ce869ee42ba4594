// uIniText: the text of an INI file, read and edited line by line.
//
// A line "[name]" opens a section; a line "key=value" in a section is an
// entry; blanks around names and values do not count, letter case of names
// neither; lines starting with ';' or '#' are comments. When a key appears
// more than once in a section (or the section more than once), the last
// one counts. Every other line (comments, blank lines, text without "=",
// bytes after a NUL, entries before the first section) is not ours: an edit
// keeps it byte for byte, as it keeps every line end.
#ifndef UINITEXT_H
#define UINITEXT_H

#include <optional>
#include <string>

// The value of key in section, or nothing.
std::optional<std::string> IniValue(const std::string& text, const std::string& section, const std::string& key);

// True when text can stand in a line as a name or value: it holds no control
// character (C0, DEL, C1) and is valid UTF-8. A line break would end the
// entry and make lines of its own, and no other control character is read
// back from a file by the program. Such text is refused, not escaped: every
// existing file reads as it always did, backslashes included.
bool IniTextFits(const std::string& text);

// The text with key in section set to value (each of them IniTextFits): the entry that IniValue reads
// rewritten in place; else a new entry after the section's last entry; else
// a new section at the end, before the comments that close the file. New
// lines end like the file's first line.
std::string IniWithValue(const std::string& text, const std::string& section, const std::string& key,
                         const std::string& value);

#endif  // UINITEXT_H
