// The page list as a Qt table model: column 0 the page number, column 1 the file path with the
// picture's thumbnail. Rows are read through the list's row source and every change of the list
// reaches the views through the matching begin/end calls, so selection and focus follow moved
// rows.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include "photoleaf/conversion/JPGFileDSClasses.h"

class QMimeData;

namespace photoleaf {

class TThumbnailCache;

class TPageListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The state of a row's thumbnail (TThumbnailCache::TState as an int), without asking for it.
  static constexpr int ThumbnailStateRole = Qt::UserRole + 1;

  // The MIME type of a row dragged inside the grid: its row number and its path, one per line.
  static inline const QString kRowMimeType = QStringLiteral("application/x-photoleaf-page");

  // The model reads `source`, which must outlive it.
  explicit TPageListModel(conversion::TJPGFileDataSource& source, QObject* parent = nullptr);
  ~TPageListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

  // Where the file column's decoration (the thumbnail, asked for as it is painted) and its tool
  // tip for an unreadable picture come from; none (nullptr, the default) shows no pictures.
  // `thumbnails` must outlive the model or be replaced before it goes.
  void SetThumbnails(TThumbnailCache* thumbnails);
  TThumbnailCache* Thumbnails() const { return thumbnails_; }

  // The path shown in `row`; empty outside the list.
  QString FileName(int row) const;

  // The row a dragged row came from, when `mime` carries one of this list's rows whose path is
  // still at that row; -1 otherwise (a drag from elsewhere, or the list changed meanwhile).
  int DraggedRow(const QMimeData* mime) const;

 private:
  void Changed(const conversion::TRowChange& change);
  void ThumbnailChanged(const QString& path, int row);
  void ThumbnailsStale();

  conversion::TJPGFileDataSource& source_;
  TThumbnailCache* thumbnails_ = nullptr;
};

}  // namespace photoleaf
