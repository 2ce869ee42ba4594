// SPDX-License-Identifier: MIT
// Text that came from outside (a path, a back-end's name, an adapter's name
// the system reports) is shown through here before it reaches a terminal, a
// message box or an exception, so that what it holds is seen rather than
// obeyed: a terminal escape in a file name must not retitle the window or
// move the cursor.
#pragma once

#include <string>
#include <string_view>

namespace chipops {

// text with every control character written out: \t, \n, \r and the other
// C escapes by name, the rest of C0, DEL and C1 as \xHH or \u00HH, and a byte
// that is not part of valid UTF-8 as \xHH. Everything else, backslashes
// included, stays as it is.
std::string ShownText(std::string_view text);

}  // namespace chipops
