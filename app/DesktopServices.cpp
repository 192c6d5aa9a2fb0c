#include "DesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace photoleaf::desktop {

namespace {

std::function<bool(const QUrl&)>& Opener() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}

void OpenFolderOf(const QString& filePath) {
  OpenUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

}  // namespace

bool OpenUrl(const QUrl& url) {
  if (Opener()) return Opener()(url);
  return QDesktopServices::openUrl(url);
}

void ShowInFolder(const QString& filePath) {
  const QString absolute = QFileInfo(filePath).absoluteFilePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    OpenFolderOf(absolute);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
  // Asynchronous, so a file manager that is slow to start does not freeze the window; the bus
  // answers with an error at once when no file manager provides the interface.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), nullptr);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, absolute]() {
    if (watcher->isError()) OpenFolderOf(absolute);
    watcher->deleteLater();
  });
}

namespace testing {

void SetUrlOpener(std::function<bool(const QUrl&)> opener) {
  Opener() = std::move(opener);
}

}  // namespace testing

}  // namespace photoleaf::desktop
