// Starting the desktop's handler: every step of starting it is checked, and a failed start is
// reported rather than taken for success.
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Spawn.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::SpawnDetached;

TEST(SpawnDetached, RefusedStepsAreReportedWithTheirCause) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    short flags;
    int error;
  };
  const Case cases[] = {
      // glibc refuses attribute flags it does not know.
      {"unknown attribute flag", {"true"}, static_cast<short>(0x4000), EINVAL},
      {"no such program", {"photoleaf-no-such-program"}, POSIX_SPAWN_SETSID, ENOENT},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_FALSE(SpawnDetached(c.argv, c.flags)) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
  }
}

TEST(SpawnDetached, StartsTheProgramInASessionOfItsOwn) {
  testsupport::TempDir dir;
  const std::string record = dir.File("session.txt");
  // The child writes its process id and its session id; equal means it leads its own session.
  const std::string script =
      "read -r pid comm state ppid group session rest < /proc/$$/stat && "
      "echo $pid $session > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"";
  ASSERT_TRUE(SpawnDetached({"sh", "-c", script, record}, POSIX_SPAWN_SETSID));
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) usleep(10000);
  ASSERT_TRUE(std::filesystem::exists(record));
  std::istringstream ids(testsupport::ReadFile(record));
  long pid = 0;
  long session = -1;
  ids >> pid >> session;
  EXPECT_EQ(pid, session);
}

}  // namespace
