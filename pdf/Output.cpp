#include "photoleaf/pdf/Output.h"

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
