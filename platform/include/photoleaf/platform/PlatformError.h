// The exception raised by the graphics-device services for bad input or a failed service. It
// carries a message a user can act on (which file, what is wrong).
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace platform
