// Running a shell command line and collecting what it printed; free of the test framework, so the
// benchmarks can use it too.
#pragma once

#include <string>

namespace testsupport {

struct CommandResult {
  int status = -1;     // exit status, or -1 when the command could not run
  std::string output;  // standard output and standard error together
};

// Runs a shell command line; arguments must already be quoted with ShellQuote.
CommandResult Run(const std::string& commandLine);
std::string ShellQuote(const std::string& argument);

}  // namespace testsupport
