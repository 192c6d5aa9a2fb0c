#include "ThumbnailCache.h"

#include <sys/stat.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "Artwork.h"
#include "photoleaf/platform/PlatformError.h"
#include "photoleaf/platform/Thumbnail.h"

namespace photoleaf {

namespace {

// Larger files are not read for a thumbnail: no camera writes a JPEG this big, and a bitmap this
// big is beyond what a thumbnail is made of anyway.
constexpr qint64 kMaxFileBytes = qint64{256} << 20;
// What an entry costs besides its pixmap: the path, the hash node, the list node.
constexpr qint64 kEntryOverhead = 160;

int WorkerCount(int wanted) {
  if (wanted > 0) return wanted;
  // One processor stays free for the window.
  return qBound(1, QThread::idealThreadCount() - 1, 4);
}

QString SystemReason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

struct TThumbnailCache::TResult {
  enum class TKind { Unchanged, Made, Failed, Stopped };
  QString path;
  int tag = 0;
  TKind kind = TKind::Failed;
  std::optional<TStamp> stamp;
  QImage image;
  QString reason;
};

TThumbnailCache::TThumbnailCache(TOptions options, QObject* parent)
    : QObject(parent),
      options_(options),
      threads_(WorkerCount(options.threads)),
      placeholder_(
          artwork::ThumbnailPlaceholder(QSize(options.side, options.side), options.pixelRatio)),
      mark_(artwork::UnreadableMark(QSize(options.side, options.side), options.pixelRatio)) {
  pool_.setMaxThreadCount(threads_);
  pool_.setObjectName(QStringLiteral("thumbnails"));
  // Back from another program, the user may have edited pictures meanwhile.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
              if (state == Qt::ApplicationActive) Recheck();
            });
  }
}

TThumbnailCache::~TThumbnailCache() {
  {
    QMutexLocker lock(&mutex_);
    stopping_ = true;
    queue_.clear();
  }
  stop_ = true;
  pool_.waitForDone();
  // Results posted meanwhile go with this object's pending events.
}

TThumbnailCache::TThumbnail TThumbnailCache::Shown(const TEntry& entry) const {
  switch (entry.state) {
    case TState::Ready:
      return {TState::Ready, entry.pixmap, {}};
    case TState::Unreadable:
      return {TState::Unreadable, mark_, entry.reason};
    case TState::Loading:
      break;
  }
  return {TState::Loading, placeholder_, {}};
}

TThumbnailCache::TThumbnail TThumbnailCache::Request(const QString& path, int tag) {
  auto found = entries_.find(path);
  if (found == entries_.end()) {
    found = entries_.emplace(path, TEntry{}).first;
    recent_.push_front(path);
    found->second.recent = recent_.begin();
    found->second.bytes = EntryBytes(path, found->second);
    bytes_ += found->second.bytes;
  } else {
    recent_.splice(recent_.begin(), recent_, found->second.recent);
  }
  TEntry& entry = found->second;
  const bool due =
      !entry.checked.isValid() || entry.stale || entry.checked.hasExpired(options_.recheckMs);
  if (due && !entry.inFlight) Enqueue(path, entry, tag);
  const TThumbnail shown = Shown(entry);
  Trim();
  return shown;
}

TThumbnailCache::TThumbnail TThumbnailCache::Peek(const QString& path) const {
  const auto found = entries_.find(path);
  return found == entries_.end() ? Shown(TEntry{}) : Shown(found->second);
}

void TThumbnailCache::Recheck() {
  for (auto& [path, entry] : entries_) entry.stale = true;
  emit recheckRequested();
}

void TThumbnailCache::SetPausedForTesting(bool paused) {
  {
    QMutexLocker lock(&mutex_);
    paused_ = paused;
  }
  if (!paused) StartWorkers();
}

void TThumbnailCache::Enqueue(const QString& path, TEntry& entry, int tag) {
  entry.inFlight = true;
  ++inFlight_;
  std::optional<TJob> dropped;
  {
    QMutexLocker lock(&mutex_);
    queue_.push_back({path, entry.state == TState::Loading ? std::nullopt : entry.stamp, tag});
    // The oldest request is for a row painted longest ago, most likely scrolled away by now; it
    // is asked for again if it is painted again.
    if (queue_.size() > static_cast<size_t>(qMax(1, options_.maxPending))) {
      dropped = std::move(queue_.front());
      queue_.pop_front();
    }
  }
  if (dropped) {
    const auto found = entries_.find(dropped->path);
    if (found != entries_.end()) found->second.inFlight = false;
    --inFlight_;
  }
  StartWorkers();
}

void TThumbnailCache::StartWorkers() {
  int starting = 0;
  {
    QMutexLocker lock(&mutex_);
    if (paused_ || stopping_) return;
    const int wanted = qMin(threads_, static_cast<int>(queue_.size()));
    starting = qMax(0, wanted - workers_);
    workers_ += starting;
  }
  for (int i = 0; i < starting; ++i) pool_.start([this]() { RunJobs(); });
}

void TThumbnailCache::RunJobs() {
  for (;;) {
    TJob job;
    {
      QMutexLocker lock(&mutex_);
      if (stopping_ || paused_ || queue_.empty()) {
        --workers_;
        return;
      }
      job = std::move(queue_.back());
      queue_.pop_back();
    }
    TResult result = Make(job);
    if (result.kind == TResult::TKind::Stopped) continue;
    // Runs on the window's thread; dropped with this object's events if it is gone by then.
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)]() mutable { Deliver(std::move(result)); },
        Qt::QueuedConnection);
  }
}

TThumbnailCache::TResult TThumbnailCache::Make(const TJob& job) {
  using TKind = TResult::TKind;
  TResult result;
  result.path = job.path;
  result.tag = job.tag;
  const QByteArray local = QFile::encodeName(job.path);
  struct stat st {};
  if (::stat(local.constData(), &st) != 0) {
    result.reason = QStringLiteral("The file cannot be opened: %1.").arg(SystemReason(errno));
    return result;
  }
  result.stamp =
      TStamp{static_cast<qint64>(st.st_size),
             static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  if (job.known && *job.known == *result.stamp) {
    result.kind = TKind::Unchanged;
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.reason = QStringLiteral("It is not a file.");
    return result;
  }
  if (st.st_size > kMaxFileBytes) {
    result.reason = QStringLiteral("The file is larger than %1 MB; no thumbnail is made of it.")
                        .arg(kMaxFileBytes >> 20);
    return result;
  }
  ++decodes_;
  QFile file(job.path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.reason = QStringLiteral("The file cannot be opened: %1.").arg(file.errorString());
    return result;
  }
  const QByteArray bytes = file.read(kMaxFileBytes);
  if (file.error() != QFileDevice::NoError) {
    result.reason = QStringLiteral("The file cannot be read: %1.").arg(file.errorString());
    return result;
  }
  const int side = qMax(1, qRound(options_.side * options_.pixelRatio));
  // A thin frame keeps pale pictures apart from the row behind them.
  const int frame = qMax(1, qRound(options_.pixelRatio));
  platform::Bitmap picture;
  try {
    picture =
        platform::DecodeThumbnail(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  static_cast<size_t>(bytes.size()), side - 2 * frame, &stop_);
  } catch (const platform::PlatformError& error) {
    if (stop_) {
      result.kind = TKind::Stopped;
      return result;
    }
    result.reason = QString::fromStdString(error.what());
    return result;
  }
  const QImage small(picture.Row(0), picture.Width(), picture.Height(),
                     static_cast<qsizetype>(picture.Stride()), QImage::Format_RGB888);
  QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  {
    QPainter painter(&square);
    const QRect at((side - small.width()) / 2, (side - small.height()) / 2, small.width(),
                   small.height());
    painter.fillRect(at.adjusted(-frame, -frame, frame, frame), QColor(160, 160, 160));
    painter.drawImage(at.topLeft(), small);
  }
  square.setDevicePixelRatio(options_.pixelRatio);
  result.image = std::move(square);
  result.kind = TKind::Made;
  return result;
}

void TThumbnailCache::Deliver(TResult result) {
  using TKind = TResult::TKind;
  const auto found = entries_.find(result.path);
  // An entry stays while it is in flight, so this is always found.
  if (found == entries_.end()) return;
  TEntry& entry = found->second;
  entry.inFlight = false;
  --inFlight_;
  entry.checked.start();
  entry.stale = false;
  bool changed = false;
  switch (result.kind) {
    case TKind::Unchanged:
    case TKind::Stopped:
      break;
    case TKind::Made:
      entry.state = TState::Ready;
      entry.pixmap = QPixmap::fromImage(std::move(result.image));
      entry.reason.clear();
      entry.stamp = result.stamp;
      changed = true;
      break;
    case TKind::Failed:
      changed = entry.state != TState::Unreadable || entry.reason != result.reason;
      entry.state = TState::Unreadable;
      entry.pixmap = QPixmap();
      entry.reason = result.reason;
      entry.stamp = result.stamp;
      break;
  }
  bytes_ -= entry.bytes;
  entry.bytes = EntryBytes(result.path, entry);
  bytes_ += entry.bytes;
  Trim();
  if (changed) emit thumbnailChanged(result.path, result.tag);
}

void TThumbnailCache::Trim() {
  // From the least recently requested up, past what is in flight (its result is on its way) and
  // never into the most recent ones.
  auto at = recent_.end();
  size_t left = recent_.size();
  const size_t kept = static_cast<size_t>(qMax(1, options_.keepRecent));
  while (bytes_ > options_.byteLimit && left > kept && at != recent_.begin()) {
    --at;
    --left;
    const auto found = entries_.find(*at);
    if (found == entries_.end() || found->second.inFlight) continue;
    bytes_ -= found->second.bytes;
    entries_.erase(found);
    at = recent_.erase(at);
  }
}

qint64 TThumbnailCache::EntryBytes(const QString& path, const TEntry& entry) {
  const QPixmap& pixmap = entry.pixmap;
  return kEntryOverhead + 2 * (path.size() + entry.reason.size()) +
         qint64{pixmap.width()} * pixmap.height() * pixmap.depth() / 8;
}

}  // namespace photoleaf
