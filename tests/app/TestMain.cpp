// Runs the application's widget tests on the offscreen platform, in a home folder and on a
// session bus of their own, so they never touch the user's settings or desktop.
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "AppTestSupport.h"

// Each runner returns what QTest::qExec gives for its test class (zero when every test passes),
// and main adds them up.
int RunMainWindowTest(int argc, char* argv[]);
int RunDialogsTest(int argc, char* argv[]);
int RunDesktopServicesTest(int argc, char* argv[]);
int RunSingleInstanceTest(int argc, char* argv[]);
int RunDesktopEntryTest(int argc, char* argv[]);
int RunThumbnailTest(int argc, char* argv[]);

namespace {

// A private dbus-daemon for the run; stopped when the run ends.
class SessionBus {
 public:
  SessionBus() {
    // With these flags dbus-daemon forks, prints the bus address on the first line and its pid on
    // the second, both to the pipe; its errors are discarded.
    FILE* daemon =
        popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    // Without a daemon the address stays unset, since main cleared it, so the tests run with no
    // session bus.
    if (daemon == nullptr) return;
    char line[512] = {};
    std::string address;
    if (fgets(line, sizeof line, daemon) != nullptr) address = line;
    if (fgets(line, sizeof line, daemon) != nullptr) pid_ = std::atoi(line);
    pclose(daemon);
    // fgets keeps the line end, which must not become part of the address.
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) {
      address.pop_back();
    }
    if (!address.empty()) qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
  }
  ~SessionBus() {
    // pid_ stays 0 when no pid line was read, so no signal is sent then.
    if (pid_ > 0) kill(pid_, SIGTERM);
  }

 private:
  int pid_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  // Destroyed last, after the application and the bus, so the folders outlive both.
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  QDir(home.path()).mkpath(QStringLiteral("config"));
  QDir(home.path()).mkpath(QStringLiteral("run"));
  // The runtime folder is owner-only, as XDG runtime folders are expected to be.
  QFile::setPermissions(home.filePath(QStringLiteral("run")),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("run"))));
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  // A platform chosen by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Started after the environment is set, so the daemon inherits it, and before QApplication and
  // any test.
  const SessionBus bus;

  QApplication application(argc, argv);
  apptest::RecordOpenedUrls();
  int failures = 0;
  failures += RunDialogsTest(argc, argv);
  failures += RunDesktopServicesTest(argc, argv);
  failures += RunMainWindowTest(argc, argv);
  failures += RunSingleInstanceTest(argc, argv);
  failures += RunDesktopEntryTest(argc, argv);
  failures += RunThumbnailTest(argc, argv);
  return failures == 0 ? 0 : 1;
}
