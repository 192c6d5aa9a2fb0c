/*
 * Presents the page list of a TJPGFileDataSource as a flat Qt table of page numbers and file
 * names, and turns the source's row changes into Qt's begin and end calls for insert, remove, move
 * and reset. The constructor installs the source's change handler and the destructor clears it, so
 * the source stops calling into a model that is gone. Thumbnails come from an optional
 * TThumbnailCache given through SetThumbnails. Painting a file cell requests its picture, while
 * the tool tip and the state role only peek at it. A row drag carries the row and its file name,
 * and DraggedRow accepts it only while that row still holds that name.
 */
#include "PageListModel.h"

#include <QMimeData>

#include "ThumbnailCache.h"

namespace photoleaf {

using conversion::TJPGFileDataSource;
using conversion::TRowChange;
using conversion::TRowChangeKind;

TPageListModel::TPageListModel(TJPGFileDataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
  source_.SetOnChange([this](const TRowChange& change) { Changed(change); });
}

TPageListModel::~TPageListModel() {
  // An empty handler, so later changes to the source no longer reach this destroyed model.
  source_.SetOnChange({});
}

int TPageListModel::rowCount(const QModelIndex& parent) const {
  // Only the invisible root has rows; a valid parent would be an item, and items have no children
  // in this flat list.
  return parent.isValid() ? 0 : source_.RecordCount();
}

int TPageListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : TJPGFileDataSource::kColumnCount;
}

QVariant TPageListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  switch (role) {
    case Qt::DisplayRole: {
      const conversion::TCellValue value = source_.CellValue(index.row(), index.column());
      // An int32_t cell shows as a number and a string cell as text; any other kind of value shows
      // nothing.
      if (const auto* page = std::get_if<int32_t>(&value)) return *page;
      if (const auto* path = std::get_if<std::string>(&value)) {
        return QString::fromStdString(*path);
      }
      return {};
    }
    case Qt::DecorationRole:
      if (thumbnails_ == nullptr || index.column() != TJPGFileDataSource::kFileNameColumn) {
        return {};
      }
      // Views ask for the decoration as they paint the row, which is when its picture is wanted.
      return thumbnails_->Request(FileName(index.row()), index.row()).pixmap;
    case Qt::ToolTipRole: {
      if (thumbnails_ == nullptr || index.column() != TJPGFileDataSource::kFileNameColumn) {
        return {};
      }
      const TThumbnailCache::TThumbnail shown = thumbnails_->Peek(FileName(index.row()));
      // Only an unreadable picture gets a tool tip: a fixed sentence followed by the cache's
      // reason.
      if (shown.state != TThumbnailCache::TState::Unreadable) return {};
      return QStringLiteral("This picture cannot be read. %1").arg(shown.reason);
    }
    case ThumbnailStateRole:
      if (thumbnails_ == nullptr || index.column() != TJPGFileDataSource::kFileNameColumn) {
        return {};
      }
      return static_cast<int>(thumbnails_->Peek(FileName(index.row())).state);
    case Qt::TextAlignmentRole:
      return index.column() == TJPGFileDataSource::kPageNoColumn
                 ? QVariant(Qt::AlignCenter)
                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant TPageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case TJPGFileDataSource::kPageNoColumn:
      return QStringLiteral("Page No.");
    case TJPGFileDataSource::kFileNameColumn:
      return QStringLiteral("JPG File(s)");
    default:
      return {};
  }
}

Qt::ItemFlags TPageListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList TPageListModel::mimeTypes() const {
  return {kRowMimeType};
}

QMimeData* TPageListModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty() || !indexes.first().isValid()) return nullptr;
  const int row = indexes.first().row();
  auto* mime = new QMimeData;
  // The payload is the row, a newline, then the name; row 3 holding a.jpg gives "3\na.jpg", which
  // lets DraggedRow spot a list that changed during the drag.
  mime->setData(kRowMimeType, (QString::number(row) + QLatin1Char('\n') + FileName(row)).toUtf8());
  return mime;
}

void TPageListModel::SetThumbnails(TThumbnailCache* thumbnails) {
  // Drops every connection from the old cache to this model, so its late signals are not handled.
  if (thumbnails_ != nullptr) thumbnails_->disconnect(this);
  thumbnails_ = thumbnails;
  if (thumbnails_ != nullptr) {
    connect(thumbnails_, &TThumbnailCache::thumbnailChanged, this,
            &TPageListModel::ThumbnailChanged);
    connect(thumbnails_, &TThumbnailCache::recheckRequested, this,
            &TPageListModel::ThumbnailsStale);
  }
  // Marks all file cells stale even with no cache, so views drop pictures from the previous one.
  ThumbnailsStale();
}

void TPageListModel::ThumbnailChanged(const QString& path, int row) {
  // The row asked for it, unless the list changed meanwhile.
  if (FileName(row) != path) {
    // The first row now holding the path gets the update; with duplicates, later rows wait for
    // their own repaint, and with no such row nothing is emitted.
    row = -1;
    for (int candidate = 0; candidate < rowCount(); ++candidate) {
      if (FileName(candidate) == path) {
        row = candidate;
        break;
      }
    }
    if (row < 0) return;
  }
  const QModelIndex cell = index(row, TJPGFileDataSource::kFileNameColumn);
  emit dataChanged(cell, cell, {Qt::DecorationRole, Qt::ToolTipRole, ThumbnailStateRole});
}

void TPageListModel::ThumbnailsStale() {
  if (rowCount() == 0) return;
  // Views repaint what they show of it, which asks for those rows again.
  emit dataChanged(index(0, TJPGFileDataSource::kFileNameColumn),
                   index(rowCount() - 1, TJPGFileDataSource::kFileNameColumn),
                   {Qt::DecorationRole});
}

QString TPageListModel::FileName(int row) const {
  const conversion::TCellValue value = source_.CellValue(row, TJPGFileDataSource::kFileNameColumn);
  const auto* path = std::get_if<std::string>(&value);
  return path != nullptr ? QString::fromStdString(*path) : QString();
}

int TPageListModel::DraggedRow(const QMimeData* mime) const {
  if (mime == nullptr || !mime->hasFormat(kRowMimeType)) return -1;
  const QString text = QString::fromUtf8(mime->data(kRowMimeType));
  // Everything before the first newline is the row and the rest is the name, so names with
  // newlines still compare whole.
  const qsizetype newline = text.indexOf(QLatin1Char('\n'));
  if (newline < 0) return -1;
  bool isNumber = false;
  const int row = text.left(newline).toInt(&isNumber);
  // A row outside the current list, or text that is not a number, is not this model's drag.
  if (!isNumber || row < 0 || row >= rowCount()) return -1;
  return FileName(row) == text.mid(newline + 1) ? row : -1;
}

void TPageListModel::Changed(const TRowChange& change) {
  const int first = change.first;
  const int last = change.last;
  switch (change.kind) {
    case TRowChangeKind::BeforeInsert:
      beginInsertRows({}, first, last);
      break;
    case TRowChangeKind::AfterInsert:
      endInsertRows();
      break;
    case TRowChangeKind::BeforeRemove:
      beginRemoveRows({}, first, last);
      break;
    case TRowChangeKind::AfterRemove:
      endRemoveRows();
      break;
    // Here first is the row moved and last the row it ends on; moving 1 to 3 passes 4, since Qt
    // counts before row 1 leaves, while moving 3 to 1 passes 1.
    case TRowChangeKind::BeforeMove:
      // Qt names the row before which the moved row lands, counted before the move.
      beginMoveRows({}, first, first, {}, last > first ? last + 1 : last);
      break;
    case TRowChangeKind::AfterMove:
      endMoveRows();
      break;
    case TRowChangeKind::BeforeReset:
      beginResetModel();
      break;
    case TRowChangeKind::AfterReset:
      endResetModel();
      break;
    case TRowChangeKind::PageNumbersChanged:
      // Only the page-number cells of rows first through last are refreshed, and only their
      // displayed text.
      emit dataChanged(index(first, TJPGFileDataSource::kPageNoColumn),
                       index(last, TJPGFileDataSource::kPageNoColumn), {Qt::DisplayRole});
      break;
  }
}

}  // namespace photoleaf
