// One running copy: real processes of the application started one after the other.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "tests/support/PictureFixtures.h"

#ifndef PHOTOLEAF_EXECUTABLE
#error "PHOTOLEAF_EXECUTABLE must name the application to start"
#endif

namespace {

// One start of the application in the test's private runtime and home folders, its diagnostic
// lines about the single instance and the files it opens switched on. `arguments` are passed on
// its command line; it runs in `workingFolder` (the test's own when empty).
class AppProcess {
 public:
  explicit AppProcess(const QTemporaryDir& dir, const QStringList& arguments = {},
                      const QString& workingFolder = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("photoleaf.instance.info=true\nphotoleaf.open.info=true"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty()) process_.setWorkingDirectory(workingFolder);
    process_.start(QStringLiteral(PHOTOLEAF_EXECUTABLE), arguments);
  }
  ~AppProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Waits until the process has written `text`; false after `milliseconds`.
  bool WaitForOutput(const QString& text, int milliseconds = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!output_.contains(text)) {
      if (timer.elapsed() > milliseconds) return false;
      process_.waitForReadyRead(100);
      output_ += QString::fromLocal8Bit(process_.readAll());
    }
    return true;
  }
  QProcess& Process() { return process_; }
  QString Output() const { return output_; }

 private:
  QProcess process_;
  QString output_;
};

// The test's private home and runtime folders inside `dir`.
bool MakeFolders(const QTemporaryDir& dir) {
  return QDir(dir.path()).mkpath(QStringLiteral("home")) &&
         QDir(dir.path()).mkpath(QStringLiteral("run")) &&
         QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString Picture(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  fixtures::WriteJpeg(QFile::encodeName(path).toStdString(), fixtures::Gradient(24, 16));
  return path;
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void secondStartActivatesTheFirst() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("home")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("run")));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = dir.filePath(QStringLiteral("run/Pictabinder"));

    AppProcess first(dir);
    QVERIFY2(first.WaitForOutput(QStringLiteral("listening on")), qPrintable(first.Output()));

    AppProcess second(dir);
    QVERIFY(second.Process().waitForFinished(15000));
    QCOMPARE(second.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.Process().exitCode(), 0);
    QVERIFY2(first.WaitForOutput(QStringLiteral("activation requested")),
             qPrintable(first.Output()));
    QCOMPARE(first.Process().state(), QProcess::Running);

    // A crash leaves the socket and the lock behind; the next start takes them over.
    first.Process().kill();
    QVERIFY(first.Process().waitForFinished(5000));
    QVERIFY(QFile::exists(socket));
    AppProcess third(dir);
    QVERIFY2(third.WaitForOutput(QStringLiteral("listening on")), qPrintable(third.Output()));
    QTest::qWait(300);
    QCOMPARE(third.Process().state(), QProcess::Running);

    AppProcess fourth(dir);
    QVERIFY(fourth.Process().waitForFinished(15000));
    QCOMPARE(fourth.Process().exitCode(), 0);
    QVERIFY2(third.WaitForOutput(QStringLiteral("activation requested")),
             qPrintable(third.Output()));
  }

  // Open With from the file manager: the first start adds what its command line names, a later
  // start hands its files to the running window.
  void pathsOnTheCommandLineAreAdded() {
    QTemporaryDir dir;
    QVERIFY(MakeFolders(dir));
    Picture(dir, QStringLiteral("single.jpg"));
    Picture(dir, QStringLiteral("album/one.jpg"));
    Picture(dir, QStringLiteral("album/two.jpg"));
    // Only in the later start's working folder, which the first process does not share.
    Picture(dir, QStringLiteral("later/with space.jpg"));

    // A file by a relative path and a folder by an absolute one.
    AppProcess first(dir, {QStringLiteral("single.jpg"), dir.filePath(QStringLiteral("album"))},
                     dir.path());
    QVERIFY2(first.WaitForOutput(QStringLiteral("pages listed: 3")), qPrintable(first.Output()));

    AppProcess second(dir, {QStringLiteral("with space.jpg")},
                      dir.filePath(QStringLiteral("later")));
    QVERIFY(second.Process().waitForFinished(15000));
    QCOMPARE(second.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.Process().exitCode(), 0);
    QVERIFY2(first.WaitForOutput(QStringLiteral("open requested: 1 paths")),
             qPrintable(first.Output()));
    QVERIFY2(first.WaitForOutput(QStringLiteral("pages listed: 4")), qPrintable(first.Output()));
    QCOMPARE(first.Process().state(), QProcess::Running);
  }
};

int RunSingleInstanceTest(int argc, char* argv[]) {
  SingleInstanceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "SingleInstanceTest.moc"
