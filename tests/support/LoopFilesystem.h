// A small filesystem of a chosen kind, made and mounted for a test or a benchmark and taken down
// again with everything on it: an image file on a loop device for XFS (with reflink), btrfs and
// ext4, memory for tmpfs. It needs root and a kernel that mounts loop devices; where either is
// missing nothing is mounted and Unavailable() says why, so the caller can report itself skipped.
// Free of the test framework, so the benchmarks can use it too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

enum class FilesystemKind { kXfs, kBtrfs, kExt4, kTmpfs };

// "xfs", "btrfs", "ext4", "tmpfs".
const char* KindName(FilesystemKind kind);

class LoopFilesystem {
 public:
  // With `megabytes` 0 the filesystem is as small as its tools allow (XFS: 300 MB). The image is a
  // sparse file in the system's temporary folder: it takes only the room written into it.
  explicit LoopFilesystem(FilesystemKind kind, uint64_t megabytes = 0);
  // Unmounts, detaches the loop device and removes the image, also after a failed test.
  ~LoopFilesystem();
  LoopFilesystem(const LoopFilesystem&) = delete;
  LoopFilesystem& operator=(const LoopFilesystem&) = delete;

  // Why the filesystem could not be made or mounted; empty when it is mounted at Path().
  const std::string& Unavailable() const { return unavailable_; }
  const std::filesystem::path& Path() const { return mountPoint_; }
  FilesystemKind Kind() const { return kind_; }

  // Unmounts and mounts again, so that what is read next comes from the disk and not from memory
  // kept of it; tmpfs, which has no disk, is left alone. Returns what failed, or "".
  std::string Remount();
  // Bytes free for files, once the filesystem has written out what it held back.
  uint64_t FreeBytes() const;

 private:
  void TakeDown() noexcept;

  FilesystemKind kind_;
  std::filesystem::path work_;  // holds the image and the mount point
  std::filesystem::path mountPoint_;
  std::string loopDevice_;
  std::string unavailable_;
  bool mounted_ = false;
};

// Blocks of the file at `path` in extents that `filefrag -v` flags as shared with another file;
// -1 when filefrag cannot say.
int64_t SharedBlocks(const std::filesystem::path& path);

}  // namespace testsupport
