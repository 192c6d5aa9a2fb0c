// Writing all of a block to a descriptor, and replacing a file in one step: what is left on disk
// after a commit, an abandon and each kind of refusal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "photoleaf/platform/FileDescriptor.h"
#include "photoleaf/platform/ReplaceFile.h"
#include "tests/support/TestSupport.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

void IgnoreSignal(int) {}

// A blocking pipe write interrupted by a signal returns early: with fewer bytes than asked when
// some went through, with EINTR when none did. Every byte must still arrive, once, in order.
TEST(WriteAll, GoesOnAfterInterruptedAndShortWrites) {
  struct sigaction action {};
  action.sa_handler = IgnoreSignal;  // no SA_RESTART: the write returns instead of resuming
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  FileDescriptor readEnd(ends[0]);
  FileDescriptor writeEnd(ends[1]);
  std::string block(4 << 20, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4096);

  std::atomic<bool> done{false};
  std::error_code result;
  std::thread thread([&] {
    result = WriteAll(writeEnd.Get(), block);
    done = true;
    writeEnd = FileDescriptor();  // the reader sees the end of the data
  });
  std::string received;
  char buffer[16384];
  for (;;) {
    if (!done) ::pthread_kill(thread.native_handle(), SIGUSR1);
    const ssize_t n = ::read(readEnd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  thread.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_FALSE(result) << result.message();
  EXPECT_TRUE(received == block);
}

TEST(WriteAll, ReportsTheSystemsError) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Path() / "read-only", "x");
  const FileDescriptor fd(::open((dir.Path() / "read-only").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(WriteAll(fd.Get(), "data"), std::errc::bad_file_descriptor);
  EXPECT_FALSE(WriteAll(fd.Get(), ""));  // nothing to write is no error
}

// Commit puts the new contents in place, through links; abandoning in any way keeps the earlier
// file. No temporary file outlives a replacement.
TEST(FileReplacement, CommitReplacesAndAbandonKeeps) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "file.txt";
  const fs::path link = dir.Path() / "link.txt";
  const fs::path dangling = dir.Path() / "dangling.txt";
  fs::create_symlink("file.txt", link);  // relative: resolved from the link's folder
  fs::create_symlink("made-by-link.txt", dangling);
  struct Case {
    const char* name;
    fs::path path;
    ReplaceOptions options;
    bool earlier;  // `written` holds "old" before
    std::function<void(FileReplacement&)> finish;
    fs::path written;      // where the new contents go
    std::string expected;  // what `written` then holds
  };
  const auto commit = [](FileReplacement& f) { f.Commit(); };
  const auto abandon = [](FileReplacement& f) { f.Abandon(); };
  const auto destroy = [](FileReplacement&) {};
  const std::vector<Case> cases = {
      {"new file", file, {}, false, commit, file, "new"},
      {"new file, flushed", file, {.flushToDisk = true}, false, commit, file, "new"},
      {"replaced", file, {}, true, commit, file, "new"},
      {"replaced, flushed", file, {.flushToDisk = true}, true, commit, file, "new"},
      {"abandoned", file, {}, true, abandon, file, "old"},
      {"destroyed uncommitted", file, {}, true, destroy, file, "old"},
      {"through a link", link, {}, true, commit, file, "new"},
      {"through a dangling link",
       dangling,
       {},
       false,
       commit,
       dir.Path() / "made-by-link.txt",
       "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.earlier) testsupport::WriteFile(c.written, "old");
    const std::vector<std::string> before = testsupport::FolderNames(dir.Path());
    {
      FileReplacement replacement(c.path.string(), c.options);
      EXPECT_EQ(fs::path(replacement.TargetPath()).filename(), c.written.filename());
      const fs::path temporary = replacement.TemporaryPath();
      EXPECT_EQ(temporary.parent_path(), c.written.parent_path());
      EXPECT_LE(temporary.filename().string().size(), 24u);
      EXPECT_FALSE(WriteAll(replacement.Descriptor(), "new"));
      c.finish(replacement);
    }
    EXPECT_EQ(testsupport::ReadFile(c.written), c.expected);
    EXPECT_EQ(fs::is_symlink(c.path), c.path != file);
    std::vector<std::string> after = testsupport::FolderNames(dir.Path());
    if (c.expected == "old") {
      EXPECT_EQ(after, before);
    }
    for (const std::string& name : after) EXPECT_NE(name.substr(0, 4), ".pho") << name;
    std::error_code ignored;
    fs::remove(c.written, ignored);
  }
}

TEST(FileReplacement, RefusalsSayWhyAndLeaveNothing) {
  testsupport::TempDir dir;
  fs::create_directory(dir.Path() / "folder");
  ASSERT_EQ(::mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);
  fs::create_symlink("loop-b", dir.Path() / "loop-a");
  fs::create_symlink("loop-a", dir.Path() / "loop-b");
  testsupport::WriteFile(dir.Path() / "file.txt", "x");
  struct Case {
    const char* name;
    std::string path;
    std::errc expected;
  };
  const Case cases[] = {
      {"a folder", dir.File("folder"), std::errc::is_a_directory},
      {"a pipe", dir.File("pipe"), std::errc::invalid_argument},
      {"a loop of links", dir.File("loop-a"), std::errc::too_many_symbolic_link_levels},
      {"a missing folder", dir.File("missing/out.txt"), std::errc::no_such_file_or_directory},
      {"below a file", dir.File("file.txt/out.txt"), std::errc::not_a_directory},
      {"a name too long", dir.File(std::string(256, 'n')), std::errc::filename_too_long},
      {"no name", "", std::errc::no_such_file_or_directory},
  };
  const std::vector<std::string> before = testsupport::FolderNames(dir.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      FileReplacement replacement(c.path);
      ADD_FAILURE() << "accepted " << c.path;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), c.expected) << e.what();
    }
  }
  EXPECT_EQ(testsupport::FolderNames(dir.Path()), before);
  EXPECT_EQ(testsupport::ReadFile(dir.Path() / "file.txt"), "x");
}

}  // namespace
}  // namespace platform
