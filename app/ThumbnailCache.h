// The page list's thumbnails: made on worker threads from the files' bytes, kept by path together
// with the size and modification time of the file they were made from, and handed to the grid as
// they arrive. Only what the grid asks for is made, newest request first, so a long list never
// queues work for rows that are no longer on screen; the memory the thumbnails take is bounded.
#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <list>
#include <optional>
#include <unordered_map>

namespace photoleaf {

class TThumbnailCache : public QObject {
  Q_OBJECT

 public:
  struct TOptions {
    int side = 48;                // the square a thumbnail is drawn in, in logical pixels
    qreal pixelRatio = 1.0;       // device pixels per logical pixel
    qint64 byteLimit = 32 << 20;  // beyond this the thumbnails least recently shown are dropped
    int keepRecent = 256;         // ... but never the ones most recently asked for (rows on screen)
    int threads = 0;              // workers; 0: one fewer than the processors, from 1 to 4
    int maxPending = 64;          // requests waiting beyond this many: the oldest are dropped
    int recheckMs = 3000;         // a file shown this long after its last check is looked at again
  };

  enum class TState {
    Loading,     // nothing to show yet: the placeholder
    Ready,       // the thumbnail
    Unreadable,  // the file's picture cannot be read: the mark, and the reason
  };

  // What the grid shows for a file now: a pixmap of the square for every state.
  struct TThumbnail {
    TState state = TState::Loading;
    QPixmap pixmap;
    QString reason;  // for Unreadable: why, in words a user can act on
  };

  explicit TThumbnailCache(TOptions options, QObject* parent = nullptr);
  // Drops the waiting requests, stops the decodes under way and waits for the workers; no result
  // is delivered afterwards.
  ~TThumbnailCache() override;

  // What is known of `path`, and a request to have it made in the background when nothing is
  // known yet or its file was last looked at more than TOptions::recheckMs ago (then the file's
  // size and time decide whether it is made anew; meanwhile the old thumbnail is shown).
  // thumbnailChanged carries `tag` back. Call it for what is about to be painted.
  TThumbnail Request(const QString& path, int tag);
  // What is known of `path`, without asking for anything.
  TThumbnail Peek(const QString& path) const;
  // Every file is looked at again when it is next requested; recheckRequested tells the views.
  // Done by itself when the application becomes active, as the user may have changed pictures.
  void Recheck();

  // The decodes started so far (each read of a file that changed or was never read).
  int Decodes() const { return decodes_.load(); }
  // Requests waiting or under way.
  int Busy() const { return inFlight_; }
  // The memory the kept thumbnails take, roughly.
  qint64 Bytes() const { return bytes_; }
  const TOptions& Options() const { return options_; }

  // Holds the workers back (requests wait) until released; for tests of the order of work.
  void SetPausedForTesting(bool paused);

 signals:
  // The thumbnail (or the reason it cannot be made) of `path` changed; `tag` is the request's.
  void thumbnailChanged(const QString& path, int tag);
  // Everything shown should be requested again (see Recheck).
  void recheckRequested();

 private:
  struct TStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const TStamp&) const = default;
  };
  struct TJob {
    QString path;
    std::optional<TStamp> known;  // the file the kept result was made from
    int tag = 0;
  };
  struct TResult;
  struct TEntry {
    TState state = TState::Loading;
    QPixmap pixmap;
    QString reason;
    std::optional<TStamp> stamp;
    QElapsedTimer checked;  // since the file was last looked at; invalid before
    bool stale = false;     // Recheck was called since
    bool inFlight = false;  // queued or under way
    qint64 bytes = 0;
    std::list<QString>::iterator recent;
  };

  TThumbnail Shown(const TEntry& entry) const;
  void Enqueue(const QString& path, TEntry& entry, int tag);
  void StartWorkers();
  // On the workers: take the newest request until none is left, and post each result.
  void RunJobs();
  // On a worker: looks at the file, and reads and decodes it unless it is the one already shown.
  TResult Make(const TJob& job);
  // On the window's thread: takes a result in and tells the views.
  void Deliver(TResult result);
  void Trim();
  static qint64 EntryBytes(const QString& path, const TEntry& entry);

  const TOptions options_;
  const int threads_;
  QPixmap placeholder_;
  QPixmap mark_;

  // GUI thread only.
  std::unordered_map<QString, TEntry> entries_;
  std::list<QString> recent_;  // most recently requested first
  qint64 bytes_ = 0;
  int inFlight_ = 0;

  // Shared with the workers.
  QMutex mutex_;
  std::deque<TJob> queue_;  // newest at the back, taken first
  int workers_ = 0;         // jobs running RunJobs
  bool paused_ = false;
  bool stopping_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> decodes_{0};

  // Last, so it is destroyed (and waited for) first.
  QThreadPool pool_;
};

}  // namespace photoleaf
