#include "photoleaf/platform/FileDescriptor.h"

#include <cerrno>

namespace platform {

std::error_code WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::error_code(errno, std::generic_category());
    }
    // A write that takes nothing although there was room to take it would never end.
    if (written == 0) return std::make_error_code(std::errc::io_error);
    data += written;
    size -= static_cast<size_t>(written);
  }
  return {};
}

}  // namespace platform
