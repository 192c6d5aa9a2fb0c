// The first thing a user sees: two large buttons, Add and Add Folder, each with a heading and a
// one-line explanation, centred over the window until the first picture is added. The panel does
// no work itself; its buttons ask the window that hosts it to run its own commands.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace photoleaf {

// How the welcome panel asks its host to act.
class IFrameListener {
 public:
  // The commands the panel can ask for.
  static constexpr int kAddCommand = 0;
  static constexpr int kAddFolderCommand = 1;

  virtual void FrameCommand(int command) = 0;

 protected:
  ~IFrameListener() = default;
};

class TWelcomePanel : public QWidget {
  Q_OBJECT

 public:
  // `listener` hears the buttons; it must outlive the panel (it is the window holding it).
  TWelcomePanel(IFrameListener& listener, QWidget* parent = nullptr);

  QToolButton* AddButton() const { return addButton_; }
  QToolButton* AddFolderButton() const { return addFolderButton_; }

  // The smallest panel in which every control is whole.
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();
  // How far left of and above the panel's centre the Add button starts.
  static int HalfWidth();
  static int HalfHeight();

  IFrameListener& listener_;
  QToolButton* addButton_;
  QToolButton* addFolderButton_;
  QLabel* addHeading_;
  QLabel* addText_;
  QLabel* or_;
  QLabel* addFolderHeading_;
  QLabel* addFolderText_;
};

}  // namespace photoleaf
