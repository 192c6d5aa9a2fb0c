// Starting a program without waiting for it; private to platform (Shell.cpp) and its tests.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts argv[0], looked up in PATH, with the given posix_spawn attribute flags, and reaps it in
// the background when it ends. Returns false, with errno set to the cause, when any step of
// starting it fails; nothing is left behind then.
bool SpawnDetached(const std::vector<std::string>& argv, short flags);

}  // namespace platform
