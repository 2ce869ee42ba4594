// horalux: command-line tools for the clock chip, for scripts and production
// tests. Main parses the common options, picks the command and runs it.
#pragma once

namespace horalux {

int Main(int argc, char** argv);

}  // namespace horalux
