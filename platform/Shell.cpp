#include "photoleaf/platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

bool OpenWithDesktop(const std::string& target) {
  // The handler runs in a session of its own, so closing our terminal does not take it down; a
  // detached thread reaps it so it leaves no zombie, however long it runs.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t handler = 0;
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  const int rc = posix_spawnp(&handler, "xdg-open", nullptr, &attributes,
                              const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return false;
  std::thread([handler] {
    int status = 0;
    while (waitpid(handler, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace platform
