#include "tests/support/LoopFilesystem.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/Command.h"

namespace testsupport {

namespace {

struct KindTraits {
  const char* name;
  const char* mkfs;  // with its options; nullptr for tmpfs
  const char* package;
  uint64_t smallestMegabytes;
};

KindTraits Traits(FilesystemKind kind) {
  switch (kind) {
    case FilesystemKind::kXfs:
      return {"xfs", "mkfs.xfs -q -f -m reflink=1", "xfsprogs", 300};
    case FilesystemKind::kBtrfs:
      return {"btrfs", "mkfs.btrfs -q -f", "btrfs-progs", 128};
    case FilesystemKind::kExt4:
      return {"ext4", "mkfs.ext4 -q -F", "e2fsprogs", 32};
    case FilesystemKind::kTmpfs:
      break;
  }
  return {"tmpfs", nullptr, "", 64};
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

const char* KindName(FilesystemKind kind) {
  return Traits(kind).name;
}

LoopFilesystem::LoopFilesystem(FilesystemKind kind, uint64_t megabytes) : kind_(kind) {
  const KindTraits traits = Traits(kind);
  const uint64_t size = megabytes > 0 ? megabytes : traits.smallestMegabytes;
  if (::geteuid() != 0) {
    unavailable_ = std::string("mounting ") + traits.name +
                   " for the run needs root (running as user " + std::to_string(::geteuid()) + ")";
    return;
  }
  if (traits.mkfs != nullptr) {
    const std::string tool = std::string(traits.mkfs).substr(0, std::string(traits.mkfs).find(' '));
    if (Run("command -v " + tool).status != 0) {
      unavailable_ = tool + " is not installed (package " + traits.package + ")";
      return;
    }
  }
  std::string pattern =
      (std::filesystem::temp_directory_path() / "photoleaf-loopfs-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    unavailable_ = "cannot create a folder for the filesystem image";
    return;
  }
  work_ = pattern;
  const std::filesystem::path mountPoint = work_ / "mnt";
  std::filesystem::create_directory(mountPoint);

  std::string mount;
  if (traits.mkfs == nullptr) {
    mount = "mount -t tmpfs -o size=" + std::to_string(size) + "m tmpfs " +
            ShellQuote(mountPoint.string());
  } else {
    const std::filesystem::path image = work_ / "image";
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size << 20)) == 0;
    if (fd >= 0) ::close(fd);
    if (!sized) {
      unavailable_ = "cannot make a sparse image of " + std::to_string(size) + " MB";
      return;
    }
    const CommandResult made = Run(std::string(traits.mkfs) + " " + ShellQuote(image.string()));
    if (made.status != 0) {
      unavailable_ = std::string(traits.mkfs) + " failed: " + Trimmed(made.output);
      return;
    }
    const CommandResult attached = Run("losetup --find --show " + ShellQuote(image.string()));
    if (attached.status != 0) {
      unavailable_ = "the kernel gives no loop device: " + Trimmed(attached.output);
      return;
    }
    loopDevice_ = Trimmed(attached.output);
    mount = std::string("mount -t ") + traits.name + " " + ShellQuote(loopDevice_) + " " +
            ShellQuote(mountPoint.string());
  }
  const CommandResult mounted = Run(mount);
  if (mounted.status != 0) {
    unavailable_ = std::string("the kernel refuses to mount ") + traits.name +
                   (loopDevice_.empty() ? "" : " from a loop device") + ": " +
                   Trimmed(mounted.output);
    return;
  }
  mounted_ = true;
  mountPoint_ = mountPoint;
}

LoopFilesystem::~LoopFilesystem() {
  TakeDown();
}

void LoopFilesystem::TakeDown() noexcept {
  try {
    const std::string point = ShellQuote((work_ / "mnt").string());
    // A file still open somewhere keeps the filesystem busy: then it goes as soon as it is free.
    if (mounted_ && Run("umount " + point).status != 0) Run("umount -l " + point);
    mounted_ = false;
    if (!loopDevice_.empty()) Run("losetup -d " + ShellQuote(loopDevice_));
    loopDevice_.clear();
    if (!work_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(work_, ignored);
    }
  } catch (...) {
    // Taking down is best effort; a test that fails here has already said why elsewhere.
  }
}

std::string LoopFilesystem::Remount() {
  if (!mounted_ || kind_ == FilesystemKind::kTmpfs) return "";
  const std::string point = ShellQuote(mountPoint_.string());
  const CommandResult down = Run("umount " + point);
  if (down.status != 0) return "umount failed: " + Trimmed(down.output);
  mounted_ = false;
  const CommandResult up =
      Run(std::string("mount -t ") + KindName(kind_) + " " + ShellQuote(loopDevice_) + " " + point);
  if (up.status != 0) return "mount failed: " + Trimmed(up.output);
  mounted_ = true;
  return "";
}

uint64_t LoopFilesystem::FreeBytes() const {
  // Filesystems free the blocks of removed files, and settle room held back for writes, in the
  // background after syncfs returns (XFS's inode garbage collection, btrfs's transactions): the
  // figure counts once it stops changing.
  const auto measure = [this]() -> uint64_t {
    const int fd = ::open(mountPoint_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
    struct statvfs st {};
    if (::statvfs(mountPoint_.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  };
  uint64_t free = measure();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t again = measure();
    if (again == free) break;
    free = again;
  }
  return free;
}

int64_t SharedBlocks(const std::filesystem::path& path) {
  const CommandResult result = Run("filefrag -v " + ShellQuote(path.string()));
  if (result.status != 0) return -1;
  // Extent rows: "   1:        1..     488:         24..       511:    488:         11: shared"
  // (index, logical range, physical range, length, expected, flags).
  int64_t shared = 0;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ':');) fields.push_back(field);
    if (fields.size() < 6 || fields[1].find("..") == std::string::npos) continue;
    if (fields.back().find("shared") != std::string::npos) shared += std::stoll(fields[3]);
  }
  return shared;
}

}  // namespace testsupport
