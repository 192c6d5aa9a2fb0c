// Showing a file in the file manager through the desktop's D-Bus interface, with a stand-in file
// manager on the test's private session bus, and the fallback when none answers.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

#include "AppTestSupport.h"
#include "DesktopServices.h"

namespace {

// Answers org.freedesktop.FileManager1.ShowItems as a file manager would.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList shown;

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown += uris;
  }
};

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

}  // namespace

class DesktopServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { apptest::ClearOpenedUrls(); }

  void showsTheFileInTheFileManager() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) QSKIP("no session bus (dbus-daemon is not installed)");
    FakeFileManager manager;
    QVERIFY(bus.registerObject(kPath, &manager, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(kService));
    const QString file = QStringLiteral("/tmp/my album/photos #1.pdf");
    photoleaf::desktop::ShowInFolder(file);
    QTRY_COMPARE(manager.shown,
                 QStringList{QStringLiteral("file:///tmp/my%20album/photos%20%231.pdf")});
    QTest::qWait(100);
    QCOMPARE(apptest::OpenedUrls(), QList<QUrl>());  // no fallback when it answered
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
  }

  void opensTheFolderWithoutAFileManager() {
    photoleaf::desktop::ShowInFolder(QStringLiteral("/tmp/my album/photos.pdf"));
    QTRY_COMPARE(apptest::OpenedUrls(),
                 QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/my album"))});
  }
};

int RunDesktopServicesTest(int argc, char* argv[]) {
  DesktopServicesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DesktopServicesTest.moc"
