// Where a document's bytes go while it is generated. A file output writes into a temporary file
// beside the target and puts it in place only when the document is complete, so a failed or
// cancelled generation never leaves a half-written PDF and never destroys an earlier file of the
// same name. On a filesystem that can share blocks between files (XFS with reflink, btrfs), bytes
// copied from a file there can share that file's blocks instead of being written again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "photoleaf/platform/ReplaceFile.h"

namespace pdf {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Appends bytes; throws TPDFException naming the file when the system refuses them.
  virtual void Write(const char* data, size_t size) = 0;
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // Appends `size` bytes read from the open file `fd` at its current offset. Returns false, having
  // written nothing, when this output cannot take them straight from a file; the caller then
  // reads and writes them itself.
  virtual bool CopyFromFile(int /*fd*/, uint64_t /*size*/) { return false; }
  // The block size of this output when bytes that CopyFromFile takes from the open file `fd` can
  // share that file's blocks (the copy then costs neither time nor room: the filesystem copies a
  // block only when one of the files changes it); 0 when they cannot. Only whole blocks are
  // shared: those copied from an offset of the file that is a multiple of the block size to such an
  // offset of the output.
  virtual uint64_t SharedBlockSize(int /*fd*/) { return 0; }
  // Bytes written so far: the offset of the next byte from the first byte of the file.
  virtual uint64_t Position() const = 0;
  // Makes the output final (for a file: flushed, closed and moved into place).
  virtual void Commit() = 0;
  // Drops everything written; never throws.
  virtual void Abandon() noexcept = 0;
};

class MemorySink final : public OutputSink {
 public:
  void Write(const char* data, size_t size) override { data_.append(data, size); }
  uint64_t Position() const override { return data_.size(); }
  void Commit() override {}
  void Abandon() noexcept override { data_.clear(); }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

struct FileSinkOptions {
  // Wait for the document to reach the disk before it replaces an earlier file. Off by default:
  // see bench/bench_flush.cpp for what it costs.
  bool flushToDisk = false;
  // Let bytes copied from a file share its blocks where the filesystem allows it (see
  // OutputSink::SharedBlockSize). Off, a document is laid out byte for byte as on a filesystem
  // that cannot share.
  bool shareBlocks = true;
};

class FileSink final : public OutputSink {
 public:
  // Creates the temporary file in the folder of `path` (or of the file a link there names). A
  // replaced file keeps its permissions; a new one gets those of any new file. Throws
  // TPDFException with a clear message when the folder does not exist or cannot be written, or
  // `path` names a folder or a file we may not replace.
  explicit FileSink(const std::string& path, FileSinkOptions options = {});
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void Write(const char* data, size_t size) override;
  // Copies inside the kernel (no pass through our memory) where the system allows it.
  bool CopyFromFile(int fd, uint64_t size) override;
  // Asks the filesystem, by a trial clone of the file's first block into the output (undone at
  // once), once for each filesystem the files come from; the answer is the output's st_blksize.
  uint64_t SharedBlockSize(int fd) override;
  uint64_t Position() const override { return position_; }
  void Commit() override;
  void Abandon() noexcept override;

  // Empty once committed or abandoned.
  std::string TemporaryPath() const { return file_ ? file_->TemporaryPath() : std::string(); }

 private:
  void Flush();
  int Descriptor() const;
  [[noreturn]] void Fail(const std::string& what, int error) const;

  // Copies from the file's current offset without a pass through our memory; false, having
  // copied nothing, when the system cannot.
  bool CopyInKernel(int fd, uint64_t size);
  bool TrialClone(int fd);
  [[noreturn]] void ThrowEndedEarly() const;

  std::string target_;
  std::optional<platform::FileReplacement> file_;
  uint64_t position_ = 0;
  std::string buffer_;
  bool shareBlocks_ = true;
  uint64_t blockSize_ = 0;            // the output's st_blksize
  std::map<dev_t, bool> sharesWith_;  // by the st_dev of the files copied from
};

}  // namespace pdf
