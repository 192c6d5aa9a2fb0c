#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>

namespace photoleaf {

// Off unless asked for (QT_LOGGING_RULES="photoleaf.instance.info=true"); the tests read it.
Q_LOGGING_CATEGORY(lcInstance, "photoleaf.instance", QtWarningMsg)

namespace {

const QByteArray kActivate = "activate\n";
const QByteArray kDone = "done\n";
constexpr int kAnswerMilliseconds = 3000;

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

bool TSingleInstance::Start() {
  lock_ = std::make_unique<QLockFile>(SocketPath() + QStringLiteral(".lock"));
  // Only a lock whose process is gone counts as stale, however old it is.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    if (lock_->error() == QLockFile::LockFailedError) {
      AskRunningInstance();
      return false;
    }
    // The lock cannot be made at all (no permission, full disk): run rather than refuse.
    qCWarning(lcInstance) << "cannot create the instance lock" << lock_->fileName();
  }
  Serve();
  return true;
}

bool TSingleInstance::AskRunningInstance() const {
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
  socket.write(kActivate);
  socket.waitForBytesWritten(kAnswerMilliseconds);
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
      connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
        if (!socket->canReadLine()) {
          // A request is one short line; anything longer is not one of ours.
          if (socket->bytesAvailable() > 64) socket->disconnectFromServer();
          return;
        }
        if (socket->readLine() == kActivate) {
          qCInfo(lcInstance) << "activation requested";
          emit activationRequested();
          socket->write(kDone);
          socket->flush();
        }
        socket->disconnectFromServer();
      });
    }
  });
}

}  // namespace photoleaf
