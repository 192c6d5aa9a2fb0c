// The main window: a ribbon of commands, the grid of pages, a side panel with the output name,
// the document texts, the password and the Convert button, and a status bar. It owns the page
// list for the whole run, runs every command synchronously, and shows the welcome panel until
// the first picture is added.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <optional>

#include "Artwork.h"
#include "WelcomePanel.h"
#include "photoleaf/conversion/JPGFileDSClasses.h"
#include "photoleaf/conversion/Settings.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolBar;
class QToolButton;

namespace photoleaf {

class THintPresenter;
class TPageGrid;
class TPageListModel;
class TThumbnailCache;

class TMainWindow : public QMainWindow, public IFrameListener {
  Q_OBJECT

 public:
  // `settings` says where the remembered values live; they are loaded here and saved when the
  // user confirms the exit.
  explicit TMainWindow(conversion::TSettings settings, QWidget* parent = nullptr);
  ~TMainWindow() override;

  void FrameCommand(int command) override;

  // ---- commands (the ribbon, the panel, the keys and the tests run these) ---------------------
  void Add();
  void AddFolder();
  void MoveUp();
  void MoveDown();
  void Remove();
  void Clear();
  void Convert();
  void ChooseFileName();
  void Help();
  void About();
  // Files and folders dropped from the file manager: each file as Add adds it, each folder as
  // Add Folder adds it (without remembering the folder).
  void AddDropped(const QStringList& paths);
  // Files and folders handed in from outside (the command line, a later start of the program):
  // added as a drop adds them. During a conversion they wait and are added when it has ended,
  // where a drop is refused.
  void OpenPaths(const QStringList& paths);
  // Moves the row `fromRow` onto the row `toRow` and focuses it there.
  void MoveRow(int fromRow, int toRow);
  // Brings the window to the front, e.g. when the user starts the program a second time.
  void BringToFront();

  const conversion::TJPGFileList& Pages() const { return pages_; }
  TPageGrid* Grid() const { return grid_; }
  TWelcomePanel* WelcomePanel() const { return welcome_; }
  bool IsConverting() const { return converting_; }

  // ---- test seam: pre-answered file dialogs, each answer used once ---------------------------
  // An empty answer stands for Cancel.
  void SetNextFileNames(const QStringList& files) { nextFileNames_ = files; }
  void SetNextFolder(const QString& folder) { nextFolder_ = folder; }
  void SetNextSaveName(const QString& fileName) { nextSaveName_ = fileName; }
  // How Add Folder reads folders, for folders that fail partway.
  void SetFolderReaderForTesting(conversion::TFolderReader reader) {
    pages_.SetFolderReaderForTesting(std::move(reader));
  }

 signals:
  // After each page of a running conversion.
  void conversionProgress(int done, int total);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QAction* MakeAction(const QString& name, const QString& caption, const QString& tip,
                      artwork::Picture picture, void (TMainWindow::*command)());
  QToolBar* BuildRibbon();
  QWidget* BuildGridPanel();
  QWidget* BuildSidePanel();
  void LoadSettings();
  void SaveSettings();

  void AddFiles(const QStringList& files);
  void AddFolderContents(const QString& folder);
  // `name` is the file or folder the outcome is about.
  void HandleAddResult(conversion::TAddFileResult result, const std::string& name = {});
  void HideWelcomePanel();
  void FocusFile(const std::string& fileName);
  void UpdateCommandStates();
  void UpdateFooter();
  void FitFooter();
  // Sizes the bars and the smallest window for the current font.
  void FitToFont();
  void FitMinimumSize();
  void SetBusy(bool busy, int total = 0);
  QString AskSaveName();

  conversion::TSettings settings_;
  conversion::TJPGFileList pages_;
  conversion::TJPGFileDataSource source_{pages_};
  // The model shows them, so they outlive it.
  std::unique_ptr<TThumbnailCache> thumbnails_;
  // Declared after what it reads, so it goes first.
  std::unique_ptr<TPageListModel> model_;
  TPageGrid* grid_ = nullptr;
  TWelcomePanel* welcome_ = nullptr;
  THintPresenter* hints_ = nullptr;
  QWidget* workArea_ = nullptr;
  QToolBar* ribbon_ = nullptr;
  QLabel* footer_ = nullptr;
  QProgressBar* progress_ = nullptr;

  QAction* addAction_ = nullptr;
  QAction* addDirAction_ = nullptr;
  QAction* upAction_ = nullptr;
  QAction* downAction_ = nullptr;
  QAction* deleteAction_ = nullptr;
  QAction* clearAction_ = nullptr;
  QAction* genAction_ = nullptr;
  QAction* helpAction_ = nullptr;
  QAction* aboutAction_ = nullptr;

  QLineEdit* fileName_ = nullptr;
  QToolButton* fileNameButton_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QLineEdit* author_ = nullptr;
  QLineEdit* keywords_ = nullptr;
  QCheckBox* usePassword_ = nullptr;
  QLineEdit* password_ = nullptr;
  QToolButton* convertButton_ = nullptr;

  bool converting_ = false;
  // Handed in during a conversion, added when it ends.
  QStringList pendingPaths_;
  std::optional<QStringList> nextFileNames_;
  std::optional<QString> nextFolder_;
  std::optional<QString> nextSaveName_;
};

}  // namespace photoleaf
