// One running copy per user. The first start holds a lock file and listens on a local socket;
// a later start finds the lock taken, asks the first through the socket to bring its window to
// the front (and to add the files it was started with, e.g. by the file manager's Open With),
// and ends. A lock or socket left behind by a run that crashed is recognised as stale
// (its process is gone) and taken over.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace photoleaf {

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  // `name` names the lock file and the socket in the user's runtime folder.
  explicit TSingleInstance(const QString& name, QObject* parent = nullptr);
  ~TSingleInstance() override;

  enum class TStart {
    // This process is the first: it now holds the lock and listens for later starts.
    First,
    // Another process runs and has taken the request.
    HandedOver,
    // Another process runs but did not take the request within a few seconds.
    NotAnswered,
  };
  // `paths` are absolute paths of files and folders for the running copy to add; with none it is
  // only asked to come to the front.
  TStart Start(const QStringList& paths = {});

  QString SocketPath() const { return folder_ + QLatin1Char('/') + name_; }

 signals:
  // A later start asked this one to show its window.
  void activationRequested();
  // A later start asked this one to show its window and add these files and folders (absolute
  // paths, in the order given). Sent after the later start has its answer.
  void openRequested(const QStringList& paths);

 private:
  bool AskRunningInstance(const QStringList& paths) const;
  void Answer(QLocalSocket& socket);
  void Serve();

  QString name_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace photoleaf
