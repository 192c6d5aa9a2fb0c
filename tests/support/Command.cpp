/*
 * Helpers for running shell commands from the tests: quoting arguments and capturing a command's
 * combined output and exit status.
 */
#include "tests/support/Command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace testsupport {

// Each embedded single quote closes the quote, adds an escaped quote and reopens it, so it's
// becomes 'it'\''s'.
std::string ShellQuote(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

CommandResult Run(const std::string& commandLine) {
  CommandResult result;
  FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.output.append(buffer.data(), n);
  int status = pclose(pipe);
  // A command ended by a signal also gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace testsupport
