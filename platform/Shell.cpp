#include "photoleaf/platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "Spawn.h"

extern char** environ;

namespace platform {

namespace {

// The spawn attributes, destroyed on every way out.
class SpawnAttributes {
 public:
  SpawnAttributes() : result_(posix_spawnattr_init(&attributes_)) {}
  ~SpawnAttributes() {
    if (result_ == 0) posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  int InitResult() const { return result_; }
  posix_spawnattr_t* Get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  int result_;
};

bool Failed(int result) {
  if (result == 0) return false;
  errno = result;
  return true;
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv, short flags) {
  if (argv.empty()) {
    errno = EINVAL;
    return false;
  }
  // An attribute that was not applied would start the program differently from what the caller
  // asked (for example inside our session), so every step counts.
  SpawnAttributes attributes;
  if (Failed(attributes.InitResult())) return false;
  if (Failed(posix_spawnattr_setflags(attributes.Get(), flags))) return false;
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t child = 0;
  if (Failed(posix_spawnp(&child, arguments[0], nullptr, attributes.Get(), arguments.data(),
                          environ))) {
    return false;
  }
  // A detached thread reaps the program, so it leaves no zombie however long it runs.
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool OpenWithDesktop(const std::string& target) {
  // The handler runs in a session of its own, so closing our terminal does not take it down.
  return SpawnDetached({"xdg-open", target}, POSIX_SPAWN_SETSID);
}

}  // namespace platform
