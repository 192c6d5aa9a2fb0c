// The main window: a ribbon of commands, the grid of pages, a side panel with the output name,
// the document texts, the page layout, the password and its encryption and the Convert button, and
// a status bar. It owns the page list for the whole run and shows the welcome panel until the first
// picture is added. Commands run on the window's thread; a conversion runs on a worker thread of
// its own, while the status bar shows its pages and offers Cancel.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Artwork.h"
#include "WelcomePanel.h"
#include "photoleaf/conversion/ConversionJob.h"
#include "photoleaf/conversion/JPGFileDSClasses.h"
#include "photoleaf/conversion/Settings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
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
  // A conversion still running is stopped after the picture in hand and waited for.
  ~TMainWindow() override;

  void FrameCommand(int command) override;

  // ---- commands (the ribbon, the panel, the keys and the tests run these) ---------------------
  void Add();
  void AddFolder();
  void MoveUp();
  void MoveDown();
  void Remove();
  void Clear();
  // Starts converting the list on a worker thread and returns; conversionFinished tells when it
  // has ended. Meanwhile the list and the side panel cannot be changed.
  void Convert();
  // Asks a running conversion to stop after the picture in hand (Cancel, Esc). It then writes no
  // file, keeps an earlier file of the output's name and says so in the status bar; a stop that
  // comes while the finished document is written is too late (see conversion::GeneratePDF).
  void CancelConversion();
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
  // What Convert runs on the worker thread, in place of conversion::GeneratePDF (which a test's
  // job calls in turn, e.g. to hold the worker at a page until it is asked to stop).
  using TJob = std::function<conversion::TConversionResult(
      const std::vector<std::string>& files, const conversion::TConversionOptions& options,
      const conversion::TProgressHandler& progress, std::stop_token stop)>;
  void SetJobForTesting(TJob job) { job_ = std::move(job); }

 signals:
  // After each page of a running conversion.
  void conversionProgress(int done, int total);
  // After a conversion has ended and its outcome was shown: the result dialog closed, the
  // failure's message closed, or the status bar says it was cancelled.
  void conversionFinished(bool succeeded);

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
  QGroupBox* BuildPageGroup(QWidget* panel);
  conversion::TPictureLayout ChosenLayout() const;
  void ChooseLayout(conversion::TPictureLayout layout);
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
  // The encryption chosen beside the password.
  conversion::TEncryption SelectedEncryption() const;
  QString AskSaveName();
  // The worker's reports, run on the window's thread; `run` tells which conversion sent them.
  void ShowProgress(int run, int done, int total);
  void ConversionEnded(int run, const conversion::TConversionResult& result);
  // Stops a running conversion and waits for its worker; no outcome is shown.
  void StopConversion();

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
  QToolButton* cancelButton_ = nullptr;

  QAction* addAction_ = nullptr;
  QAction* addDirAction_ = nullptr;
  QAction* upAction_ = nullptr;
  QAction* downAction_ = nullptr;
  QAction* deleteAction_ = nullptr;
  QAction* clearAction_ = nullptr;
  QAction* genAction_ = nullptr;
  QAction* helpAction_ = nullptr;
  QAction* aboutAction_ = nullptr;
  QAction* cancelAction_ = nullptr;

  QLineEdit* fileName_ = nullptr;
  QToolButton* fileNameButton_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QLineEdit* author_ = nullptr;
  QLineEdit* keywords_ = nullptr;
  QComboBox* layout_ = nullptr;
  QCheckBox* autoRotate_ = nullptr;
  QCheckBox* usePassword_ = nullptr;
  QLineEdit* password_ = nullptr;
  QComboBox* encryption_ = nullptr;
  QToolButton* convertButton_ = nullptr;

  bool converting_ = false;
  // Counts the conversions started, so a report from one that was given up on is ignored.
  int run_ = 0;
  // The file the running conversion writes, as the side panel showed it.
  QString output_;
  TJob job_;
  // While the exit question is open during a conversion; the outcome of one that ends meanwhile
  // waits for the answer.
  bool askingToClose_ = false;
  std::optional<conversion::TConversionResult> endedWhileAsking_;
  // Handed in during a conversion, added when it ends.
  QStringList pendingPaths_;
  std::optional<QStringList> nextFileNames_;
  std::optional<QString> nextFolder_;
  std::optional<QString> nextSaveName_;
  // Runs the conversion; declared last, so it is stopped before anything it reports to goes.
  std::jthread worker_;
};

}  // namespace photoleaf
