#include "photoleaf/pdf/Output.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "photoleaf/pdf/Exception.h"

namespace pdf {

namespace {

constexpr size_t kBufferSize = 1 << 20;

std::string Describe(int error) {
  return std::strerror(error);
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

FileSink::FileSink(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) throw TPDFException("Cannot create the PDF file: no file name was given");

  // Write through a symbolic link to the file it names, as creating the file in place would.
  std::error_code ec;
  fs::path target(path);
  if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
  target_ = target.string();

  struct stat existing {};
  if (stat(target_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      throw TPDFException("Cannot create file \"" + path + "\": it is a folder");
    }
    if (access(target_.c_str(), W_OK) != 0) Fail("Cannot create file", errno);
  }

  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  tempPath_ = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  fd_ = mkostemp(tempPath_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    tempPath_.clear();
    Fail("Cannot create file", error);
  }
  // mkstemp makes the file private; a finished PDF gets the permissions of any new file.
  fchmod(fd_, 0666 & ~CurrentUmask());
  buffer_.reserve(kBufferSize);
}

FileSink::~FileSink() {
  Abandon();
}

void FileSink::Fail(const std::string& what, int error) const {
  throw TPDFException(what + " \"" + target_ + "\": " + Describe(error));
}

void FileSink::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write to file", errno);
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void FileSink::Write(const char* data, size_t size) {
  if (fd_ < 0) throw TPDFException("Cannot write to file \"" + target_ + "\": it is closed");
  if (buffer_.size() + size > kBufferSize) {
    Flush();
    if (size >= kBufferSize) {
      // Large blocks (picture data) go straight to the file without a copy.
      size_t done = 0;
      while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0) {
          if (errno == EINTR) continue;
          Fail("Cannot write to file", errno);
        }
        done += static_cast<size_t>(n);
      }
      position_ += size;
      return;
    }
  }
  buffer_.append(data, size);
  position_ += size;
}

bool FileSink::CopyFromFile(int fd, uint64_t size) {
  if (fd_ < 0) return false;
  Flush();
  uint64_t done = 0;
  bool useCopyRange = true;
  while (done < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, 1u << 30));
    ssize_t n = -1;
    if (useCopyRange) {
      n = ::copy_file_range(fd, nullptr, fd_, nullptr, want, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        useCopyRange = false;
        continue;
      }
    } else {
      n = ::sendfile(fd_, fd, nullptr, want);
      if (n < 0 && done == 0 && (errno == EINVAL || errno == ENOSYS)) return false;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write to file", errno);
    }
    if (n == 0) break;  // the source ended early; the caller checks the count
    done += static_cast<uint64_t>(n);
    position_ += static_cast<uint64_t>(n);
  }
  if (done != size) {
    throw TPDFException("Cannot write to file \"" + target_ +
                        "\": a picture file ended before all its bytes were copied");
  }
  return true;
}

void FileSink::Commit() {
  if (fd_ < 0) throw TPDFException("Cannot write to file \"" + target_ + "\": it is closed");
  Flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    Abandon();
    Fail("Cannot write to file", error);
  }
  if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Abandon();
    Fail("Cannot create file", error);
  }
  tempPath_.clear();
}

void FileSink::Abandon() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
  buffer_.clear();
}

}  // namespace pdf
