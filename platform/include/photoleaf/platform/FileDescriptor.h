// An owned POSIX file descriptor, closed when the owner goes away unless released, and writing
// all of a block to a descriptor.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string_view>
#include <system_error>
#include <utility>

namespace platform {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }

  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes all `size` bytes to `fd`, going on after interrupted and short writes. Returns the
// system's error (nothing is said about how much was written then), or an empty code.
[[nodiscard]] std::error_code WriteAll(int fd, const char* data, size_t size);
[[nodiscard]] inline std::error_code WriteAll(int fd, std::string_view bytes) {
  return WriteAll(fd, bytes.data(), bytes.size());
}

}  // namespace platform
