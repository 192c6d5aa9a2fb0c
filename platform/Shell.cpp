#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {

bool OpenWithDesktop(const std::string& target) {
  // Start the handler through an intermediate process that exits at once, so the handler is not
  // our child and leaves no zombie behind whatever it does.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    setsid();
    pid_t handler = 0;
    const char* argv[] = {"xdg-open", target.c_str(), nullptr};
    const int rc = posix_spawnp(&handler, "xdg-open", nullptr, nullptr,
                                const_cast<char* const*>(argv), environ);
    _exit(rc == 0 ? 0 : 127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
