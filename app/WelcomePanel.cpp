/*
 * Builds the welcome panel's controls in the constructor and places them by hand, with no layout
 * manager: Arrange() computes every position from the panel's size and runs once at construction
 * and again on each resize, and minimumSizeHint() measures the block those positions form. The two
 * buttons only forward a command number to the listener; the panel keeps no state beyond its child
 * pointers.
 */
#include "WelcomePanel.h"

#include <QLabel>
#include <QToolButton>

#include "Artwork.h"
#include "StandardDialogs.h"

namespace photoleaf {

namespace {

// The same blue the button style sheet writes as rgb(21, 66, 139); changing one alone makes
// headings and captions differ.
const QColor kHeadingColour(21, 66, 139);

// The parent owns the button, so nothing here deletes it.
QToolButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                        artwork::Picture picture) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(caption);
  button->setIcon(artwork::Icon(picture));
  button->setIconSize(QSize(32, 32));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setCursor(Qt::PointingHandCursor);
  // Our own flat look rather than the platform's, so the two buttons read as part of the page.
  button->setStyleSheet(QStringLiteral(
      "QToolButton { color: rgb(21, 66, 139); background: rgb(246, 249, 255);"
      " border: 1px solid rgb(180, 200, 235); border-radius: 4px; padding-top: 4px; }"
      "QToolButton:hover { background: rgb(225, 236, 255); border-color: rgb(90, 140, 215); }"
      "QToolButton:pressed { background: rgb(200, 220, 250); }"
      "QToolButton:focus { border-color: rgb(21, 66, 139); }"));
  return button;
}

// An invalid `colour` (the callers pass {}) leaves the inherited text colour untouched.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, bool bold,
                  const QColor& colour) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  QFont font = label->font();
  font.setBold(bold);
  label->setFont(font);
  if (colour.isValid()) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }
  // With no layout to size it, the label would keep its default geometry; Arrange() and
  // childrenRect() read this size.
  label->adjustSize();
  return label;
}

}  // namespace

TWelcomePanel::TWelcomePanel(IFrameListener& listener, QWidget* parent)
    : QWidget(parent), listener_(listener) {
  setObjectName(QStringLiteral("welcomePanel"));
  // Runs before the children are made, so what it sets on the panel is there for them to inherit.
  SetStandardFont(*this);
  // Without auto-fill the white Window colour below would never be painted.
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, Qt::white);
  setPalette(background);

  addButton_ =
      MakeButton(this, QStringLiteral("btnAdd"), QStringLiteral("Add"), artwork::Picture::Add);
  addHeading_ = MakeLabel(this, QStringLiteral("lblAddHeading"),
                          QStringLiteral("Click [Add] Button"), true, kHeadingColour);
  addText_ = MakeLabel(this, QStringLiteral("lblAddText"),
                       QStringLiteral("Click [Add] button to add a jpg file"), false, {});
  or_ = MakeLabel(this, QStringLiteral("lblOr"), QStringLiteral("OR"), true,
                  palette().color(QPalette::Dark));
  addFolderButton_ = MakeButton(this, QStringLiteral("btnAddFolder"), QStringLiteral("Add Folder"),
                                artwork::Picture::AddFolder);
  addFolderHeading_ = MakeLabel(this, QStringLiteral("lblAddFolderHeading"),
                                QStringLiteral("Click [Add Folder] Button"), true, kHeadingColour);
  addFolderText_ = MakeLabel(
      this, QStringLiteral("lblAddFolderText"),
      QStringLiteral("Click [Add Folder] button to add all jpg files in a folder"), false, {});

  connect(addButton_, &QToolButton::clicked, this,
          [this]() { listener_.FrameCommand(IFrameListener::kAddCommand); });
  connect(addFolderButton_, &QToolButton::clicked, this,
          [this]() { listener_.FrameCommand(IFrameListener::kAddFolderCommand); });
  // Both buttons as large as the design's or as the larger caption needs.
  QSize buttonSize(Scaled(65), Scaled(65));
  // ensurePolished applies the style sheet first; otherwise sizeHint would report the platform
  // style's metrics, not those of the padded flat button.
  for (QToolButton* button : {addButton_, addFolderButton_}) {
    button->ensurePolished();
    buttonSize = buttonSize.expandedTo(button->sizeHint());
  }
  // Arrange() stacks controls under the button heights, so fixing them keeps the layout from
  // shifting when captions change.
  addButton_->setFixedSize(buttonSize);
  addFolderButton_->setFixedSize(buttonSize);
  // Places the controls for the panel's size at construction; resizeEvent repeats it afterwards.
  Arrange();
}

QSize TWelcomePanel::minimumSizeHint() const {
  // Room for every control at the offsets Arrange() gives them: the buttons' block must neither
  // start left of the panel nor end right of it.
  const QRect block = childrenRect();
  const QPoint start = addButton_->pos();
  const int right = block.right() + 1 - start.x();
  const int bottom = block.bottom() + 1 - start.y();
  // Example: half 175 and extent 400 give max(350, 451) = 451; at width 451 the button starts at
  // 225 - 175 = 50 and the block ends at 450.
  const auto least = [](int half, int extent) { return qMax(2 * half, 2 * (extent - half) + 1); };
  return {least(HalfWidth(), right), least(HalfHeight(), bottom)};
}

int TWelcomePanel::HalfWidth() {
  return Scaled(175);
}

int TWelcomePanel::HalfHeight() {
  return Scaled(105);
}

// Without this the controls would stay where the constructor put them.
void TWelcomePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

void TWelcomePanel::Arrange() {
  // Each step places one control from the ones placed before it. Nothing is clamped: in a panel
  // narrower than minimumSizeHint() the buttons move off its left edge. The offsets grow with
  // the font.
  const int w = width();
  const int h = height();
  // Integer halves: in an 800 x 600 panel with a HalfWidth() of 175, the button starts at x = 400
  // - 175 = 225.
  addButton_->move(w / 2 - HalfWidth(), h / 2 - HalfHeight());
  // The heading column sits 32 pixels right of the Add button, its top level with the button's.
  addHeading_->move(addButton_->x() + addButton_->width() + 32, addButton_->y());
  addText_->move(addHeading_->x(), addHeading_->y() + addHeading_->height() + 8);
  // "OR" and the Add Folder button go below in the button's column, so both buttons share one x.
  or_->move(addButton_->x(), addButton_->y() + addButton_->height() + 32);
  addFolderButton_->move(addButton_->x(), or_->y() + or_->height() + 32);
  // Both headings and both lines of text share the first heading's x.
  addFolderHeading_->move(addHeading_->x(), addFolderButton_->y());
  addFolderText_->move(addHeading_->x(), addFolderHeading_->y() + addFolderHeading_->height() + 8);
}

}  // namespace photoleaf
