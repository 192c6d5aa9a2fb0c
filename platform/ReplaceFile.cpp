#include "photoleaf/platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Links followed before giving up, as the kernel does for a path (MAXSYMLINKS).
constexpr int kMaxLinks = 40;
// Attempts at a free temporary name; a clash is already most unlikely once.
constexpr int kMaxAttempts = 100;

[[noreturn]] void Throw(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The file that a chain of symbolic links at `path` ends at; `path` itself when it is no link.
// A dangling link gives the path it names, so the file is created there.
fs::path FollowLinks(const fs::path& path) {
  fs::path target = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    if (links == kMaxLinks) Throw(ELOOP, "cannot follow the links at " + path.string());
    std::error_code ec;
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) Throw(ec.value(), "cannot read the link " + target.string());
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

// Short, so that a target whose name is as long as the file system allows still has room for
// its temporary file beside it; hidden, so folder scans pass it by.
std::string TemporaryName(std::random_device& random) {
  static constexpr char kSymbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<size_t> pick(0, sizeof kSymbols - 2);
  std::string name = ".photoleaf-";
  for (int i = 0; i < 10; ++i) name += kSymbols[pick(random)];
  return name;
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path, ReplaceOptions options)
    : options_(options) {
  if (path.empty()) Throw(ENOENT, "no file name was given");
  const fs::path target = FollowLinks(path);
  target_ = target.string();

  struct stat existing {};
  const bool replacing = ::stat(target_.c_str(), &existing) == 0;
  if (replacing) {
    if (S_ISDIR(existing.st_mode)) Throw(EISDIR, target_ + " is a folder");
    if (!S_ISREG(existing.st_mode)) Throw(EINVAL, target_ + " is not a regular file");
    // A file we may not write to is not ours to replace, even where the folder would allow it.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      Throw(errno, "cannot write to " + target_);
    }
  } else if (errno != ENOENT) {
    Throw(errno, "cannot look at " + target_);
  }

  // Beside the target, so the rename stays on one file system and is atomic. A replaced file's
  // contents are private from the start; the earlier file's permissions are given once the owner
  // is right. A new file is left to the umask and the folder's default access list.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device random;
  for (int attempt = 1;; ++attempt) {
    const std::string candidate = (folder / TemporaryName(random)).string();
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
    if (fd >= 0) {
      file_ = FileDescriptor(fd);
      temporary_ = candidate;
      break;
    }
    if (errno != EEXIST || attempt == kMaxAttempts) {
      Throw(errno, "cannot create a file in " + folder.string());
    }
  }
  if (!replacing) return;

  // Changing the owner clears set-ID bits, so it goes before the mode. Only root may give a file
  // away; others may still keep the group when they belong to it. Set-ID bits are not carried
  // over to contents that someone else wrote.
  struct stat created {};
  if (::fstat(file_.Get(), &created) == 0 &&
      (created.st_uid != existing.st_uid || created.st_gid != existing.st_gid)) {
    if (::fchown(file_.Get(), existing.st_uid, existing.st_gid) != 0) {
      (void)::fchown(file_.Get(), static_cast<uid_t>(-1), existing.st_gid);
    }
  }
  if (::fchmod(file_.Get(), existing.st_mode & 01777) != 0) {
    const int error = errno;
    Abandon();
    Throw(error, "cannot set the permissions of " + target_);
  }
}

FileReplacement::~FileReplacement() {
  Abandon();
}

void FileReplacement::Commit() {
  if (file_.Get() < 0) Throw(EBADF, target_ + " was already committed or abandoned");
  if (options_.flushToDisk && ::fsync(file_.Get()) != 0) {
    const int error = errno;
    Abandon();
    Throw(error, "cannot flush " + temporary_);
  }
  // Errors of delayed writes (a full disk on a network file system) show at close.
  if (::close(file_.Release()) != 0) {
    const int error = errno;
    Abandon();
    Throw(error, "cannot write " + temporary_);
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Abandon();
    Throw(error, "cannot rename " + temporary_ + " to " + target_);
  }
  temporary_.clear();

  if (!options_.flushToDisk) return;
  // Makes the rename itself durable. The new contents are in place and on the disk already, so a
  // failure here (some file systems cannot flush a folder) is not reported as a failed write.
  const fs::path target(target_);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.Get() >= 0) (void)::fsync(folderFd.Get());
}

void FileReplacement::Abandon() noexcept {
  file_ = FileDescriptor();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace platform
