// One running copy per user. The first start holds a lock file and listens on a local socket;
// a later start finds the lock taken, asks the first through the socket to bring its window to
// the front, and ends. A lock or socket left behind by a run that crashed is recognised as stale
// (its process is gone) and taken over.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace photoleaf {

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  // `name` names the lock file and the socket in the user's runtime folder.
  explicit TSingleInstance(const QString& name, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // True when this process is the first: it now holds the lock and listens for later starts.
  // False when another process runs; that one has then been asked to come to the front (as far
  // as it answered within a few seconds).
  bool Start();

  QString SocketPath() const { return folder_ + QLatin1Char('/') + name_; }

 signals:
  // A later start asked this one to show its window.
  void activationRequested();

 private:
  bool AskRunningInstance() const;
  void Serve();

  QString name_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace photoleaf
