#include "PageGrid.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "PageListModel.h"

namespace photoleaf {

namespace {

// Shows a cell's whole text as a hint when the cell is too narrow for it, and the model's tool tip
// (why a picture cannot be read) whenever there is one.
class TCellHintDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = view;
    QStyle* style = widget->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    // The same margin the style leaves on each side of an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const bool fits =
        item.fontMetrics.horizontalAdvance(item.text) <= textRect.width() - 2 * margin;
    QString hint;
    if (!item.text.isEmpty() && !fits) {
      hint = QStringLiteral("<p style='white-space:pre'>%1</p>").arg(item.text.toHtmlEscaped());
    }
    const QString problem = index.data(Qt::ToolTipRole).toString();
    if (!problem.isEmpty()) hint += QStringLiteral("<p>%1</p>").arg(problem.toHtmlEscaped());
    if (hint.isEmpty()) {
      QToolTip::hideText();
      return true;
    }
    QToolTip::showText(event->globalPos(), hint, view->viewport(), option.rect);
    return true;
  }
};

bool HasLocalFiles(const QMimeData* mime) {
  return mime != nullptr && mime->hasUrls() && !LocalPaths(mime->urls()).isEmpty();
}

}  // namespace

QStringList LocalPaths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  return paths;
}

TPageGrid::TPageGrid(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new TCellHintDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setAlternatingRowColors(true);
  setWordWrap(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalHeader()->hide();
  // Rows as tall as a thumbnail (or a line of text, if that is taller), all alike, so the grid
  // never measures its rows.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(qMax(kThumbnailSide, fontMetrics().height()) + 6);
  setIconSize(QSize(kThumbnailSide, kThumbnailSide));
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDragDropOverwriteMode(true);
  setDropIndicatorShown(true);
  setDefaultDropAction(Qt::MoveAction);

  // Even rows white, odd rows light grey; the selected row keeps its colour when the grid has no
  // focus, and the grid lines share it.
  QPalette colours = palette();
  const QColor selection(215, 215, 255);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Base, Qt::white);
    colours.setColor(group, QPalette::AlternateBase, QColor(242, 242, 242));
    colours.setColor(group, QPalette::Highlight, selection);
    colours.setColor(group, QPalette::HighlightedText, Qt::black);
  }
  setPalette(colours);
  setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(215, 215, 255); }"));
}

void TPageGrid::setModel(QAbstractItemModel* model) {
  QTableView::setModel(model);
  pages_ = qobject_cast<TPageListModel*>(model);
  setColumnWidth(0, 64);
  FitColumns();
}

int TPageGrid::SelectedIndex() const {
  if (selectionModel() == nullptr || model() == nullptr) return -1;
  const QModelIndexList rows = selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex& row : rows) {
    if (first < 0 || row.row() < first) first = row.row();
  }
  return first < model()->rowCount() ? first : -1;
}

void TPageGrid::FocusRow(int row) {
  if (model() == nullptr || row < 0 || row >= model()->rowCount()) return;
  const QModelIndex index = model()->index(row, 0);
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

void TPageGrid::startDrag(Qt::DropActions /*supportedActions*/) {
  // The row's own drag: only this grid understands it, and the drop moves the row, so nothing is
  // removed here afterwards (the base class would remove the dragged row on a move).
  const int row = SelectedIndex();
  if (row < 0 || model() == nullptr) return;
  QMimeData* mime = model()->mimeData({model()->index(row, 0)});
  if (mime == nullptr) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void TPageGrid::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (pages_ != nullptr && pages_->DraggedRow(mime) >= 0) {
    QTableView::dragEnterEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else if (HasLocalFiles(mime)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TPageGrid::dragMoveEvent(QDragMoveEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (pages_ != nullptr && pages_->DraggedRow(mime) >= 0) {
    // Lets the view draw where the row would land; whether it may land is decided below.
    QTableView::dragMoveEvent(event);
    if (indexAt(event->position().toPoint()).isValid()) {
      event->setDropAction(Qt::MoveAction);
      event->accept();
    } else {
      event->ignore();
    }
  } else if (HasLocalFiles(mime)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TPageGrid::dropEvent(QDropEvent* event) {
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
  const QMimeData* mime = event->mimeData();
  const int from = pages_ != nullptr ? pages_->DraggedRow(mime) : -1;
  if (from >= 0) {
    const QModelIndex target = indexAt(event->position().toPoint());
    if (!target.isValid()) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit rowDropped(from, target.row());
  } else if (HasLocalFiles(mime)) {
    event->acceptProposedAction();
    emit urlsDropped(mime->urls());
  } else {
    event->ignore();
  }
}

void TPageGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitColumns();
}

void TPageGrid::FitColumns() {
  // Both the grid's and the viewport's resizes come here (a scroll bar appearing narrows only
  // the viewport), so the sizes are read from the widgets rather than from the event.
  const int fileWidth = qMax(0, width() - kFileColumnMargin);
  setColumnWidth(1, fileWidth);
  setColumnWidth(0, qMax(0, viewport()->width() - fileWidth));
}

}  // namespace photoleaf
