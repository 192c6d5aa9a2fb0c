// The grid of pages: whole-row selection, alternating row colours, a thumbnail beside each name,
// hints for cells whose text does not fit or whose picture cannot be read, rows dragged onto
// other rows, and files dropped from the file manager.
#pragma once

#include <QList>
#include <QTableView>
#include <QUrl>

namespace photoleaf {

class TPageListModel;

class TPageGrid : public QTableView {
  Q_OBJECT

 public:
  // The file column is kept this much narrower than the grid; the page column takes the rest.
  static constexpr int kFileColumnMargin = 80;
  // The square each row's thumbnail is drawn in, in logical pixels.
  static constexpr int kThumbnailSide = 48;

  explicit TPageGrid(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;

  // Index of the first selected row, or -1 when no row of the list is selected.
  int SelectedIndex() const;
  // Makes `row` the focused and selected row and scrolls to it.
  void FocusRow(int row);

 signals:
  // A row of this grid was dropped onto the data row `toRow`.
  void rowDropped(int fromRow, int toRow);
  // Files or folders were dropped (only local ones are passed on).
  void urlsDropped(const QList<QUrl>& urls);

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitColumns();

  TPageListModel* pages_ = nullptr;
};

// The local paths among dropped addresses, in their order.
QStringList LocalPaths(const QList<QUrl>& urls);

}  // namespace photoleaf
