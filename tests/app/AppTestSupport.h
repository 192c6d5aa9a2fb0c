// Shared pieces of the application's widget tests: a main window over settings in a temporary
// folder, capture of the message boxes and of what would be handed to the desktop, pictures made
// in code, and a way to answer a modal dialog that a command opens.
#pragma once

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFont>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>

#include "MainWindow.h"
#include "StandardDialogs.h"

namespace apptest {

// Notices and errors shown while it lives, instead of message boxes.
class MessageLog {
 public:
  MessageLog();
  ~MessageLog();
  QStringList Texts() const { return *texts_; }
  QStringList Errors() const { return *errors_; }

 private:
  std::shared_ptr<QStringList> texts_ = std::make_shared<QStringList>();
  std::shared_ptr<QStringList> errors_ = std::make_shared<QStringList>();
};

// The addresses handed to the desktop's default handler (nothing is really opened in a test).
QList<QUrl> OpenedUrls();
void ClearOpenedUrls();
// Installs the recorder; the test program calls it once at start.
void RecordOpenedUrls();

// Every visible widget of `window` that the user cannot see whole, one line each (empty when
// nothing is cut off): a widget reaching outside its parent's visible area, one partly under a
// sibling drawn over it, one smaller than its own minimum size, and a label too small for its
// text. A widget wholly under a sibling (the welcome panel over the grid) is hidden, not cut.
QStringList CutOffWidgets(const QWidget& window);

// Lets posted layout requests and resizes take effect.
void SettleLayouts();

// The application font at `points` (the desktop's font size) while it lives.
class ApplicationFont {
 public:
  explicit ApplicationFont(qreal points);
  ~ApplicationFont();
  ApplicationFont(const ApplicationFont&) = delete;
  ApplicationFont& operator=(const ApplicationFont&) = delete;

 private:
  QFont previous_;
};

// A temporary folder with "exe/Install.ini" pointing the data folder to "data/", and a main
// window over those settings. The grid's model is checked by QAbstractItemModelTester all along.
class WindowFixture {
 public:
  WindowFixture();
  ~WindowFixture();

  photoleaf::TMainWindow& Window() { return *window_; }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString DataFolder() const { return dir_.filePath(QStringLiteral("data")); }
  QString ConfigFile() const { return dir_.filePath(QStringLiteral("data/Config.ini")); }
  // Writes Config.ini before the window exists (the window reads it when it is built).
  void WriteConfig(const QString& text);
  // A JPEG picture at Path(name), made in code.
  QString Picture(const QString& name, int width = 24, int height = 16);
  // Adds pictures named by `names` through the Add command.
  void AddPictures(const QStringList& names);
  // The page paths in list order, as names relative to the fixture folder.
  QStringList PageNames() const;
  void Rebuild();

 private:
  QTemporaryDir dir_;
  std::unique_ptr<photoleaf::TMainWindow> window_;
  std::unique_ptr<QAbstractItemModelTester> modelTester_;
};

// Answers to the modal dialogs a command opens: each time a modal dialog is active, the next
// handler gets it (and must close it). Pending() tells how many were not needed.
class ModalAnswers {
 public:
  using Handler = std::function<void(QWidget* dialog)>;
  ModalAnswers();
  ~ModalAnswers();
  void Expect(Handler handler);
  // The object names of the dialogs handled so far.
  QStringList Handled() const { return handled_; }
  int Pending() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  QStringList handled_;
};

}  // namespace apptest
