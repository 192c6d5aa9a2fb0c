#include "photoleaf/pdf/Output.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "photoleaf/pdf/Exception.h"

namespace pdf {

namespace {

constexpr size_t kBufferSize = 1 << 20;
// Blocks this large are written as they are: copying them into the buffer first costs more than
// the extra system call saves.
constexpr size_t kDirectWriteSize = 64 << 10;

}  // namespace

FileSink::FileSink(const std::string& path, FileSinkOptions options) : target_(path) {
  if (path.empty()) throw TPDFException("Cannot create the PDF file: no file name was given");
  try {
    file_.emplace(path, platform::ReplaceOptions{.flushToDisk = options.flushToDisk});
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::is_a_directory) {
      throw TPDFException("Cannot create file \"" + path + "\": it is a folder");
    }
    if (e.code() == std::errc::invalid_argument) {
      throw TPDFException("Cannot create file \"" + path + "\": it is not a regular file");
    }
    Fail("Cannot create file", e.code().value());
  }
  target_ = file_->TargetPath();
  buffer_.reserve(kBufferSize);
}

FileSink::~FileSink() {
  Abandon();
}

void FileSink::Fail(const std::string& what, int error) const {
  throw TPDFException(what + " \"" + target_ + "\": " + std::strerror(error));
}

int FileSink::Descriptor() const {
  if (!file_) throw TPDFException("Cannot write to file \"" + target_ + "\": it is closed");
  return file_->Descriptor();
}

void FileSink::Flush() {
  if (const std::error_code error = platform::WriteAll(Descriptor(), buffer_)) {
    Fail("Cannot write to file", error.value());
  }
  buffer_.clear();
}

void FileSink::Write(const char* data, size_t size) {
  const int fd = Descriptor();
  if (size >= kDirectWriteSize || buffer_.size() + size > kBufferSize) {
    Flush();
    if (size >= kDirectWriteSize) {
      // Large blocks (picture data) go straight to the file without a copy.
      if (const std::error_code error = platform::WriteAll(fd, data, size)) {
        Fail("Cannot write to file", error.value());
      }
      position_ += size;
      return;
    }
  }
  buffer_.append(data, size);
  position_ += size;
}

bool FileSink::CopyFromFile(int fd, uint64_t size) {
  if (!file_) return false;
  Flush();
  const int out = file_->Descriptor();
  uint64_t done = 0;
  bool useCopyRange = true;
  while (done < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, 1u << 30));
    ssize_t n = -1;
    if (useCopyRange) {
      n = ::copy_file_range(fd, nullptr, out, nullptr, want, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        useCopyRange = false;
        continue;
      }
    } else {
      n = ::sendfile(out, fd, nullptr, want);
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
  Flush();
  try {
    file_->Commit();
  } catch (const std::system_error& e) {
    file_.reset();
    Fail("Cannot write to file", e.code().value());
  }
  file_.reset();
}

void FileSink::Abandon() noexcept {
  file_.reset();  // removes the temporary file
  buffer_.clear();
}

}  // namespace pdf
