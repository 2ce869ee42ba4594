// SPDX-License-Identifier: MIT
#include "uCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkOptions.h"
#include "TestPrinters.h"

namespace {

discovery::LinkOptions Options(const std::string& backend, const std::string& bus = {}, const std::string& trace = {}) {
  discovery::LinkOptions options;
  options.backend = backend;
  options.i2cBus = bus;
  if (!trace.empty()) options.sim["WIRELINK_SIM_TRACE"] = trace;
  return options;
}

struct ChoiceCase {
  const char* name;
  std::vector<const char*> arguments;
  std::string variableBackend;  // WIRELINK_BACKEND as the defaults hold it
  // Run: what the program keeps of the connection (only what the command
  // line chose). Usage: the options whose problem the error must give.
  TCommandLine::TOutcome outcome;
  discovery::LinkOptions options;
};

// Choices that can't be opened together are refused before anything is
// opened, in the words of the one rule every front end uses, judged with the
// back-end the variables give when the command line names none.
TEST(CommandLineTest, ChoicesThatConflictAreAUsageError) {
  const ChoiceCase cases[] = {
      {"unknown back-end", {"--backend", "lpt"}, "", TCommandLine::Usage, Options("lpt")},
      {"bus with a parallel-port back-end",
       {"--backend", "sim", "--bus", "1"},
       "",
       TCommandLine::Usage,
       Options("sim", "/dev/i2c-1")},
      {"trace with hardware",
       {"--backend", "ppdev", "--trace", "t.vcd"},
       "sim",
       TCommandLine::Usage,
       Options("ppdev", "", "t.vcd")},
      {"trace with the default back-end", {"--trace", "t.vcd"}, "", TCommandLine::Usage, Options("", "", "t.vcd")},
      {"trace with a bus",
       {"--bus", "2", "--trace", "t.vcd"},
       "sim",
       TCommandLine::Usage,
       Options("", "/dev/i2c-2", "t.vcd")},
      {"trace with the variables' bench", {"--trace", "t.vcd"}, "sim", TCommandLine::Run, Options("", "", "t.vcd")},
      {"bus over the variables' bench", {"--bus", "1"}, "sim", TCommandLine::Run, Options("", "/dev/i2c-1")},
      {"i2c-dev with its bus",
       {"--backend", "i2c-dev", "--bus", "1"},
       "",
       TCommandLine::Run,
       Options("i2c-dev", "/dev/i2c-1")},
      // The variables alone are the library's to judge when the bus opens.
      {"no choice, unknown variable", {}, "lpt", TCommandLine::Run, Options("")},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList arguments{QStringLiteral("horalux_demo")};
    for (const char* argument : c.arguments) arguments << QString::fromLatin1(argument);
    discovery::LinkOptions defaults;
    defaults.backend = c.variableBackend;

    const TCommandLine parsed = ParseCommandLine(arguments, defaults);

    ASSERT_EQ(parsed.outcome, c.outcome) << parsed.text.toStdString();
    if (c.outcome == TCommandLine::Usage) {
      const std::string problem = discovery::OptionsProblem(discovery::WithDefaults(c.options, defaults));
      ASSERT_FALSE(problem.empty());
      EXPECT_EQ(parsed.text.toStdString(), "Error: " + problem + "\nTry 'horalux_demo --help'.\n");
    } else {
      const discovery::LinkOptions& link = parsed.options.link;
      EXPECT_EQ(link.backend, c.options.backend);
      EXPECT_EQ(link.i2cBus, c.options.i2cBus);
      EXPECT_EQ(link.sim, c.options.sim);
    }
  }
}

struct ControlCase {
  const char* name;
  std::vector<const char*> arguments;
  std::string variableBackend;
  const char* error;  // the usage error's first line
};

// A value with a control character is refused, the option named and the
// value written out, before it can reach a settings file's line or a
// terminal; so is any other outside text the error quotes.
TEST(CommandLineTest, ControlCharactersAreRefusedAndShownEscaped) {
  const ControlCase cases[] = {
      {"bus with lines of a settings file",
       {"--bus", "/tmp/x\n[Device]\nAddress=5"},
       "",
       "Error: --bus '/tmp/x\\n[Device]\\nAddress=5' holds a control character"},
      {"back-end with an escape",
       {"--backend", "sim\x1b[2J"},
       "",
       "Error: --backend 'sim\\x1b[2J' holds a control character"},
      {"trace with DEL",
       {"--backend", "sim", "--trace", "t\x7f.vcd"},
       "",
       "Error: --trace 't\\x7f.vcd' holds a control character"},
      {"screenshot with a C1 character",
       {"--screenshot", "a\xc2\x9b.png"},
       "",
       "Error: --screenshot 'a\\u009b.png' holds a control character"},
      {"stray argument", {"a\rb"}, "", "Error: unexpected argument 'a\\rb'"},
      {"variable's back-end", {"--trace", "t.vcd"}, "x\x1b]0;t\x07", nullptr},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList arguments{QStringLiteral("horalux_demo")};
    for (const char* argument : c.arguments) arguments << QString::fromUtf8(argument);
    discovery::LinkOptions defaults;
    defaults.backend = c.variableBackend;

    const TCommandLine parsed = ParseCommandLine(arguments, defaults);

    ASSERT_EQ(parsed.outcome, TCommandLine::Usage);
    const std::string error =
        c.error ? c.error : "Error: unknown back-end 'x\\x1b]0;t\\a': use " + discovery::BackendNames(false);
    EXPECT_EQ(parsed.text.toStdString(), error + "\nTry 'horalux_demo --help'.\n");
  }
}

// The help says what each option does, not which variable it stood for.
TEST(CommandLineTest, HelpNamesNoVariableAsAnOptionsEffect) {
  EXPECT_EQ(HelpText().indexOf(QStringLiteral("Sets WIRELINK_")), -1);
}

}  // namespace
