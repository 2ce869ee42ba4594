// Writing a whole file so that a reader never sees half of it: the text goes
// to an exclusively created temporary file in the target's folder, which is
// then renamed over the target. Only a missing or regular file is replaced;
// a device or FIFO (such as /dev/stdout) is written directly, and a symbolic
// link to a regular file is refused rather than replaced by a file.
#pragma once

#include <string>

namespace horalux {

// True when written; otherwise false with the reason in error.
bool WriteFileSafely(const std::string& path, const std::string& text, std::string& error);

}  // namespace horalux
