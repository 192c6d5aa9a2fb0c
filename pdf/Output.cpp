#include "photoleaf/pdf/Output.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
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

FileSink::FileSink(const std::string& path, FileSinkOptions options)
    : target_(path), shareBlocks_(options.shareBlocks) {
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
  struct stat st {};
  if (::fstat(file_->Descriptor(), &st) == 0 && st.st_blksize > 0) {
    blockSize_ = static_cast<uint64_t>(st.st_blksize);
  }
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
  // From a block boundary of a file whose blocks this output shares, to a block boundary here, the
  // whole blocks are shared and the last, partial one is written as our own: the document goes on
  // writing into that block, which would make the filesystem copy it then, and hold room for
  // further copies for a while.
  uint64_t tail = 0;
  const off_t from = ::lseek(fd, 0, SEEK_CUR);
  if (from >= 0 && position_ % std::max<uint64_t>(blockSize_, 1) == 0 &&
      static_cast<uint64_t>(from) % std::max<uint64_t>(blockSize_, 1) == 0 &&
      SharedBlockSize(fd) > 0) {
    tail = size % blockSize_;
  }
  if (!CopyInKernel(fd, size - tail)) return false;
  if (tail == 0) return true;
  std::string last(static_cast<size_t>(tail), '\0');
  size_t got = 0;
  while (got < last.size()) {
    const ssize_t n = ::read(fd, last.data() + got, last.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw TPDFException("Cannot read a picture file to write into \"" + target_ +
                          "\": " + std::strerror(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != last.size()) ThrowEndedEarly();
  Write(last.data(), last.size());
  return true;
}

void FileSink::ThrowEndedEarly() const {
  throw TPDFException("Cannot write to file \"" + target_ +
                      "\": a picture file ended before all its bytes were copied");
}

bool FileSink::CopyInKernel(int fd, uint64_t size) {
  const int out = Descriptor();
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
  if (done != size) ThrowEndedEarly();
  return true;
}

uint64_t FileSink::SharedBlockSize(int fd) {
  if (!shareBlocks_ || !file_ || blockSize_ == 0) return 0;
  struct stat source {};
  if (::fstat(fd, &source) != 0 || !S_ISREG(source.st_mode)) return 0;
  // A file shorter than a block has no block of its own to share (nor one to try with).
  if (static_cast<uint64_t>(source.st_size) < blockSize_) return 0;
  auto known = sharesWith_.find(source.st_dev);
  if (known == sharesWith_.end()) known = sharesWith_.emplace(source.st_dev, TrialClone(fd)).first;
  return known->second ? blockSize_ : 0;
}

bool FileSink::TrialClone(int fd) {
  // The filesystem is asked by doing it: the file's first block is cloned to the first block
  // boundary after what is written, and cut off again at once. Whether the filesystem can share
  // blocks at all, whether both files lie on the same one, whether the filesystem is mounted so
  // that it may: one answer covers them all, and nothing else (a list of filesystem kinds, their
  // features, mount points) is taken on trust.
  Flush();
  const int out = Descriptor();
  file_clone_range range{};
  range.src_fd = fd;
  range.src_offset = 0;
  range.src_length = blockSize_;
  range.dest_offset = (position_ + blockSize_ - 1) / blockSize_ * blockSize_;
  if (::ioctl(out, FICLONERANGE, &range) != 0) return false;
  while (::ftruncate(out, static_cast<off_t>(position_)) != 0) {
    if (errno != EINTR) Fail("Cannot write to file", errno);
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
