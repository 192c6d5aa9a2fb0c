// Replacing a file in one step. The new contents go to a temporary file created beside the target
// and are renamed over it only when complete, so readers see either the earlier file or the new
// one, never a mixture, and a failed or abandoned replacement leaves the earlier file untouched.
#pragma once

#include <string>

#include "photoleaf/platform/FileDescriptor.h"

namespace platform {

struct ReplaceOptions {
  // Flush the new contents to the disk before the rename, and the folder after it, so that a power
  // failure cannot leave an empty or truncated file under the target's name. Costs a wait for the
  // disk; worth it for small files that matter.
  bool flushToDisk = false;
};

class FileReplacement {
 public:
  // Creates the temporary file for replacing `path`. A symbolic link is followed to the file it
  // names (which is replaced; the link stays). The temporary file has a short random hidden name in
  // the target's folder (any name the file system accepts for the target works), and:
  // - when a file exists at the target, its permission bits (not the set-user/group-ID bits) and,
  //   where the system lets us, its owner and group;
  // - otherwise the permissions of any new file (0666 less the umask, or the folder's default
  //   access list).
  // Throws std::system_error: EISDIR for a folder, EINVAL for anything else that is not a regular
  // file, the system's error when the target may not be written or the file cannot be created.
  explicit FileReplacement(const std::string& path, ReplaceOptions options = {});
  // Abandons a replacement that was not committed.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Where the new contents are written until Commit; -1 once committed or abandoned.
  int Descriptor() const { return file_.Get(); }
  // The file that will be replaced: the given path, or the file its links lead to.
  const std::string& TargetPath() const { return target_; }
  // Empty once committed or abandoned.
  const std::string& TemporaryPath() const { return temporary_; }

  // Closes the temporary file (after flushing it, when asked) and renames it over the target.
  // Throws std::system_error, having abandoned the replacement, when the system refuses.
  void Commit();
  // Closes and removes the temporary file; the target stays as it was. Never throws.
  void Abandon() noexcept;

 private:
  ReplaceOptions options_;
  std::string target_;
  std::string temporary_;
  FileDescriptor file_;
};

}  // namespace platform
