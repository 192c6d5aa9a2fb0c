#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <optional>

namespace photoleaf {

// Off unless asked for (QT_LOGGING_RULES="photoleaf.instance.info=true"); the tests read it.
Q_LOGGING_CATEGORY(lcInstance, "photoleaf.instance", QtWarningMsg)

namespace {

// A request is one line: "activate", or "open" followed by the paths, each percent-encoded (so a
// space or a line break in a name cannot split it) and preceded by a space.
const QByteArray kActivate = "activate\n";
const QByteArray kOpen = "open";
const QByteArray kDone = "done\n";
constexpr int kAnswerMilliseconds = 3000;
// Far above what a file manager hands over (thousands of paths), far below what would hurt.
constexpr qint64 kLongestRequest = 16 * 1024 * 1024;

QByteArray OpenRequest(const QStringList& paths) {
  QByteArray request = kOpen;
  for (const QString& path : paths) {
    // The name's bytes as the file system holds them, whatever their encoding.
    request += ' ' + QFile::encodeName(path).toPercentEncoding();
  }
  return request + '\n';
}

// The paths of an "open" request; nullopt when `line` is not one.
std::optional<QStringList> OpenedPaths(const QByteArray& line) {
  if (!line.startsWith(kOpen + ' ') || !line.endsWith('\n')) return std::nullopt;
  QStringList paths;
  const QByteArray list = line.sliced(kOpen.size() + 1).chopped(1);
  for (const QByteArray& encoded : list.split(' ')) {
    const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(encoded));
    // A relative path would be read against this process's folder, not the sender's.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return std::nullopt;
    paths.append(path);
  }
  return paths;
}

QString RuntimeFolder() {
  // Per user ($XDG_RUNTIME_DIR, or a private folder Qt makes under the temporary folder), so two
  // users of one machine each get their own copy.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder;
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name), folder_(RuntimeFolder()) {}

TSingleInstance::~TSingleInstance() = default;

TSingleInstance::TStart TSingleInstance::Start(const QStringList& paths) {
  lock_ = std::make_unique<QLockFile>(SocketPath() + QStringLiteral(".lock"));
  // Only a lock whose process is gone counts as stale, however old it is.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    if (lock_->error() == QLockFile::LockFailedError) {
      return AskRunningInstance(paths) ? TStart::HandedOver : TStart::NotAnswered;
    }
    // The lock cannot be made at all (no permission, full disk): run rather than refuse.
    qCWarning(lcInstance) << "cannot create the instance lock" << lock_->fileName();
  }
  Serve();
  return TStart::First;
}

bool TSingleInstance::AskRunningInstance(const QStringList& paths) const {
  // The first copy may still be starting: give it a moment to listen.
  QElapsedTimer waited;
  waited.start();
  QLocalSocket socket;
  while (true) {
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(500)) break;
    if (waited.elapsed() > kAnswerMilliseconds) return false;
    QThread::msleep(100);
  }
  socket.write(paths.isEmpty() ? kActivate : OpenRequest(paths));
  // A long list may take several writes.
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kAnswerMilliseconds)) {
  }
  while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerMilliseconds)) {
  }
  return socket.readLine() == kDone;
}

void TSingleInstance::Serve() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // We hold the lock, so a socket file still there was left by a copy that crashed.
  QLocalServer::removeServer(SocketPath());
  if (!server_->listen(SocketPath())) {
    qCWarning(lcInstance) << "cannot listen on" << SocketPath() << server_->errorString();
    return;
  }
  qCInfo(lcInstance) << "listening on" << SocketPath();
  connect(server_, &QLocalServer::newConnection, this, [this]() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { Answer(*socket); });
    }
  });
}

void TSingleInstance::Answer(QLocalSocket& socket) {
  if (!socket.canReadLine()) {
    // A request is one line; anything longer is not one of ours.
    if (socket.bytesAvailable() > kLongestRequest) socket.disconnectFromServer();
    return;
  }
  const QByteArray line = socket.readLine(kLongestRequest + 1);
  std::optional<QStringList> paths;
  if (line != kActivate) {
    paths = OpenedPaths(line);
    if (!paths) {
      qCWarning(lcInstance) << "ignoring a request that is not one of ours";
      socket.disconnectFromServer();
      return;
    }
  }
  // The later start gets its answer first: what the request leads to (the window, messages
  // about the files) may take as long as the user likes.
  socket.write(kDone);
  socket.flush();
  socket.disconnectFromServer();
  if (paths) {
    qCInfo(lcInstance) << "open requested:" << paths->size() << "paths";
    emit openRequested(*paths);
  } else {
    qCInfo(lcInstance) << "activation requested";
    emit activationRequested();
  }
}

}  // namespace photoleaf
