#include "MainWindow.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QShortcut>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "AboutDialog.h"
#include "AppInfo.h"
#include "DesktopServices.h"
#include "Hints.h"
#include "PageGrid.h"
#include "PageListModel.h"
#include "ResultDialog.h"
#include "StandardDialogs.h"
#include "ThumbnailCache.h"
#include "photoleaf/conversion/ConversionJob.h"
#include "photoleaf/pdf/Password.h"

namespace photoleaf {

namespace {

const QString kAddFilter = QStringLiteral("JPEG Files(*.jpg)");
const QString kPdfFilter = QStringLiteral("PDF Files(*.pdf)");
const QString kAskRemove = QStringLiteral("Are you sure you want to delete this jpg file?");
const QString kAskClear = QStringLiteral("Are you sure you want to clear the list?");
const QString kAskExit = QStringLiteral("Are you sure you want to exit this application?");
const QString kNoPictures = QStringLiteral("Please add one jpg file at least.");
const QString kConvertSteps = QStringLiteral(
    "Please follow these simple steps to convert jpgs to pdf:\n\n"
    "Step 1) Add some jpg files or some folders to the following list\n\n"
    "Step 2) Enter the file name of pdf file you want to generate\n\n"
    "Step 3) Click here to convert all jpgs to pdf");

constexpr int kRibbonHeight = 109;
constexpr int kSidePanelWidth = 210;
constexpr int kStatusBarHeight = 23;
const QSize kDesignClientSize(792, 586);

// Paths go to the page list in the file system's encoding and come back the same way.
std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString PictureHtml(const QPixmap& pixmap) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  pixmap.save(&buffer, "PNG");
  return QStringLiteral("<img src=\"data:image/png;base64,%1\">")
      .arg(QString::fromLatin1(png.toBase64()));
}

QFrame* MakeRibbonGroup(QWidget* parent, const QString& name) {
  auto* group = new QFrame(parent);
  group->setObjectName(name);
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(4, 3, 4, 3);
  layout->setSpacing(2);
  return group;
}

QFrame* MakeSeparator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedHeight(72);
  return line;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

// A caption over its box, close to it, as one block of the side panel.
void AddLabelled(QVBoxLayout& layout, QLabel* label, QWidget* box) {
  auto* pair = new QVBoxLayout;
  pair->setSpacing(3);
  pair->addWidget(label);
  pair->addWidget(box);
  layout.addLayout(pair);
}

}  // namespace

TMainWindow::TMainWindow(conversion::TSettings settings, QWidget* parent)
    : QMainWindow(parent), settings_(std::move(settings)) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(kAppTitle);
  SetStandardFont(*this);
  setAcceptDrops(true);
  // The ribbon cannot be hidden, so there is no tool-bar menu to offer.
  setContextMenuPolicy(Qt::PreventContextMenu);
  hints_ = new THintPresenter(this);

  addToolBar(Qt::TopToolBarArea, BuildRibbon());

  // The grid and the side panel, and over them the welcome panel until the first picture is
  // found (never shown again). One stack holds both, so the work area is never smaller than
  // either needs.
  workArea_ = new QWidget(this);
  workArea_->setObjectName(QStringLiteral("workArea"));
  auto* stack = new QStackedLayout(workArea_);
  stack->setStackingMode(QStackedLayout::StackAll);
  auto* content = new QWidget(workArea_);
  content->setObjectName(QStringLiteral("content"));
  auto* layout = new QHBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildGridPanel(), 1);
  layout->addWidget(BuildSidePanel());
  stack->addWidget(content);
  welcome_ = new TWelcomePanel(*this, workArea_);
  stack->addWidget(welcome_);
  stack->setCurrentWidget(welcome_);
  setCentralWidget(workArea_);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setFormat(QStringLiteral("%v of %m pages"));
  progress_->setMaximumWidth(240);
  // No taller than its text needs, so it does not stretch the status bar at the default font.
  progress_->ensurePolished();
  progress_->setMaximumHeight(progress_->minimumSizeHint().height());
  progress_->hide();
  statusBar()->addPermanentWidget(progress_);

  FitToFont();
  resize(minimumSize());

  LoadSettings();
  usePassword_->setChecked(false);
  password_->setEnabled(false);
  UpdateFooter();
  UpdateCommandStates();
}

TMainWindow::~TMainWindow() {
  // The grid outlives the members (it is a child widget): detach it from the model, which goes
  // before the page list it reads.
  grid_->selectionModel()->disconnect(this);
  grid_->setModel(nullptr);
}

QAction* TMainWindow::MakeAction(const QString& name, const QString& caption, const QString& tip,
                                 artwork::Picture picture, void (TMainWindow::*command)()) {
  auto* action = new QAction(artwork::Icon(picture), caption, this);
  action->setObjectName(name);
  // Set explicitly so the ribbon buttons keep their access keys.
  action->setIconText(caption);
  action->setToolTip(HintHtml(tip, QString()));
  connect(action, &QAction::triggered, this, [this, command]() { (this->*command)(); });
  addAction(action);
  return action;
}

QToolBar* TMainWindow::BuildRibbon() {
  using artwork::Picture;
  addAction_ = MakeAction(QStringLiteral("AddAction"), QStringLiteral("&Add"),
                          QStringLiteral("Add JPG/JPEG File(s)"), Picture::Add, &TMainWindow::Add);
  addDirAction_ = MakeAction(QStringLiteral("AddDirAction"), QStringLiteral("Add &Folder"),
                             QStringLiteral("Add All JPG/JPEG Files In A Folder"),
                             Picture::AddFolder, &TMainWindow::AddFolder);
  upAction_ = MakeAction(QStringLiteral("UpAction"), QStringLiteral("Move &Up"),
                         QStringLiteral("Move Up"), Picture::MoveUp, &TMainWindow::MoveUp);
  downAction_ = MakeAction(QStringLiteral("DownAction"), QStringLiteral("Move &Down"),
                           QStringLiteral("Move Down"), Picture::MoveDown, &TMainWindow::MoveDown);
  deleteAction_ = MakeAction(QStringLiteral("DeleteAction"), QStringLiteral("&Remove"),
                             QStringLiteral("Remove The Selected JPG File"), Picture::Remove,
                             &TMainWindow::Remove);
  clearAction_ = MakeAction(QStringLiteral("ClearAction"), QStringLiteral("&Clear"),
                            QStringLiteral("Clear all JPGs In The Following List"), Picture::Clear,
                            &TMainWindow::Clear);
  genAction_ = MakeAction(QStringLiteral("GenAction"), QStringLiteral("Convert To &PDF Now"),
                          QStringLiteral("Convert JPGs to PDF Now"), Picture::Convert,
                          &TMainWindow::Convert);
  genAction_->setToolTip(HintHtml(QStringLiteral("Convert JPGs to PDF Now"), kConvertSteps,
                                  PictureHtml(artwork::StepsPicture(QSize(96, 32)))));
  helpAction_ = MakeAction(QStringLiteral("HelpAction"), QStringLiteral("Help"),
                           QStringLiteral("Online Help"), Picture::Help, &TMainWindow::Help);
  helpAction_->setShortcut(QKeySequence(Qt::Key_F1));
  aboutAction_ =
      MakeAction(QStringLiteral("AboutAction"), QStringLiteral("About"),
                 QStringLiteral("About Velmora Photoleaf"), Picture::About, &TMainWindow::About);

  ribbon_ = new QToolBar(this);
  ribbon_->setObjectName(QStringLiteral("ribbon"));
  ribbon_->setMovable(false);
  ribbon_->setFloatable(false);
  ribbon_->toggleViewAction()->setVisible(false);
  ribbon_->setStyleSheet(QStringLiteral(
      "QToolBar#ribbon { border: none; border-bottom: 1px solid rgb(141, 178, 227);"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(227, 239, 255),"
      " stop:1 rgb(199, 219, 246)); padding: 4px; spacing: 4px; }"
      "QFrame#grpList, QFrame#grpConvert, QFrame#grpHelp { border: 1px solid rgb(141, 178, 227);"
      " border-radius: 3px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 rgb(245, 249, 255), stop:1 rgb(214, 230, 250)); }"
      "QToolButton { color: rgb(21, 66, 139); border: 1px solid transparent; border-radius: 3px;"
      " padding: 3px; min-width: 52px; }"
      "QToolButton:hover { background: rgb(255, 231, 162); border-color: rgb(219, 179, 71); }"
      "QToolButton:pressed { background: rgb(251, 200, 119); }"
      "QToolButton:disabled { color: rgb(141, 141, 141); }"));

  const auto addButtons = [this](QFrame* group, std::initializer_list<QAction*> actions) {
    for (QAction* action : actions) {
      auto* button = new QToolButton(group);
      button->setObjectName(QStringLiteral("btn") + action->objectName());
      button->setDefaultAction(action);
      button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      button->setIconSize(QSize(32, 32));
      button->setAutoRaise(true);
      button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
      group->layout()->addWidget(button);
      hints_->Watch(button);
    }
  };
  QFrame* list = MakeRibbonGroup(ribbon_, QStringLiteral("grpList"));
  addButtons(list, {addAction_, addDirAction_});
  static_cast<QHBoxLayout*>(list->layout())->addWidget(MakeSeparator(list), 0, Qt::AlignVCenter);
  addButtons(list, {upAction_, downAction_, deleteAction_, clearAction_});
  QFrame* convert = MakeRibbonGroup(ribbon_, QStringLiteral("grpConvert"));
  addButtons(convert, {genAction_});
  QFrame* help = MakeRibbonGroup(ribbon_, QStringLiteral("grpHelp"));
  addButtons(help, {helpAction_, aboutAction_});
  ribbon_->addWidget(list);
  ribbon_->addWidget(convert);
  ribbon_->addWidget(help);
  return ribbon_;
}

QWidget* TMainWindow::BuildGridPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("gridPanel"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  model_ = std::make_unique<TPageListModel>(source_);
  thumbnails_ = std::make_unique<TThumbnailCache>(TThumbnailCache::TOptions{
      .side = TPageGrid::kThumbnailSide, .pixelRatio = devicePixelRatioF()});
  model_->SetThumbnails(thumbnails_.get());
  grid_ = new TPageGrid(panel);
  grid_->setObjectName(QStringLiteral("grdPages"));
  grid_->setModel(model_.get());
  layout->addWidget(grid_, 1);

  // The footer: the page count in a cell under the "Page No." column.
  auto* footerBar = new QFrame(panel);
  footerBar->setObjectName(QStringLiteral("gridFooter"));
  footerBar->setFrameShape(QFrame::StyledPanel);
  auto* footerLayout = new QHBoxLayout(footerBar);
  footerLayout->setContentsMargins(1, 1, 1, 1);
  footerLayout->setSpacing(0);
  footer_ = new QLabel(footerBar);
  footer_->setObjectName(QStringLiteral("lblPageCount"));
  footer_->setAlignment(Qt::AlignCenter);
  footer_->setFrameShape(QFrame::Panel);
  footer_->setFrameShadow(QFrame::Sunken);
  footerLayout->addWidget(footer_);
  footerLayout->addStretch(1);
  layout->addWidget(footerBar);
  connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, &TMainWindow::FitFooter);

  connect(model_.get(), &QAbstractItemModel::rowsInserted, this, &TMainWindow::UpdateFooter);
  connect(model_.get(), &QAbstractItemModel::rowsRemoved, this, &TMainWindow::UpdateFooter);
  connect(model_.get(), &QAbstractItemModel::modelReset, this, &TMainWindow::UpdateFooter);
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TMainWindow::UpdateCommandStates);
  connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TMainWindow::UpdateCommandStates);
  connect(grid_, &QAbstractItemView::doubleClicked, this, [this]() {
    const int row = grid_->SelectedIndex();
    if (row < 0) return;
    desktop::OpenUrl(QUrl::fromLocalFile(QFile::decodeName(pages_[row].FileName().c_str())));
  });
  connect(grid_, &TPageGrid::rowDropped, this, &TMainWindow::MoveRow);
  connect(grid_, &TPageGrid::urlsDropped, this,
          [this](const QList<QUrl>& urls) { AddDropped(LocalPaths(urls)); });
  // Delete removes the focused picture, but only while the grid has the focus: in a text box it
  // keeps deleting characters.
  auto* deleteKey = new QShortcut(QKeySequence(QKeySequence::Delete), grid_, nullptr, nullptr,
                                  Qt::WidgetWithChildrenShortcut);
  connect(deleteKey, &QShortcut::activated, deleteAction_, &QAction::trigger);
  return panel;
}

QWidget* TMainWindow::BuildSidePanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("sidePanel"));
  // Group titles sit on the frame line.
  panel->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid palette(mid); border-radius: 3px; margin-top: 6px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
  // The controls are laid out from their own sizes, so they grow with the font; at the default
  // font the panel keeps its design width and its blocks their design spacing.
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(8, 8, 11, 8);
  layout->setSpacing(8);

  fileName_ = MakeEdit(panel, QStringLiteral("edtFileName"));
  SetEditReadOnly(*fileName_, true);
  QLabel* fileNameLabel =
      MakeLabel(panel, QStringLiteral("lblFileName"), QStringLiteral("PDF File &Name"), fileName_);
  fileNameButton_ = new QToolButton(panel);
  fileNameButton_->setObjectName(QStringLiteral("btnFileName"));
  fileNameButton_->setIcon(artwork::Icon(artwork::Picture::FileName));
  fileNameButton_->setIconSize(QSize(16, 16));
  fileNameButton_->setToolTip(HintHtml(
      QStringLiteral("PDF File Name`Select a folder and enter a filename to save your PDF file")));
  connect(fileNameButton_, &QToolButton::clicked, this, &TMainWindow::ChooseFileName);
  auto* fileNameRow = new QWidget(panel);
  fileNameRow->setObjectName(QStringLiteral("fileNameRow"));
  auto* row = new QHBoxLayout(fileNameRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  row->addWidget(fileName_, 1);
  row->addWidget(fileNameButton_);
  AddLabelled(*layout, fileNameLabel, fileNameRow);

  auto* properties = new QGroupBox(QStringLiteral("PDF Meta Properties"), panel);
  properties->setObjectName(QStringLiteral("grpProperties"));
  auto* propertiesLayout = new QVBoxLayout(properties);
  propertiesLayout->setContentsMargins(8, Scaled(10), 8, 10);
  propertiesLayout->setSpacing(7);
  const auto addText = [properties, propertiesLayout](const QString& name, const QString& caption) {
    QLineEdit* edit = MakeEdit(properties, QStringLiteral("edt") + name);
    AddLabelled(*propertiesLayout,
                MakeLabel(properties, QStringLiteral("lbl") + name, caption, edit), edit);
    return edit;
  };
  title_ = addText(QStringLiteral("Title"), QStringLiteral("&Title"));
  subject_ = addText(QStringLiteral("Subject"), QStringLiteral("&Subject"));
  author_ = addText(QStringLiteral("Author"), QStringLiteral("Aut&hor"));
  keywords_ = addText(QStringLiteral("Keywords"), QStringLiteral("&Keywords"));
  layout->addWidget(properties);

  auto* security = new QGroupBox(QStringLiteral("Security Setting"), panel);
  security->setObjectName(QStringLiteral("grpSecurity"));
  auto* securityLayout = new QVBoxLayout(security);
  securityLayout->setContentsMargins(8, Scaled(10), 8, 10);
  securityLayout->setSpacing(7);
  usePassword_ = new QCheckBox(QStringLiteral("Use Passw&ord"), security);
  usePassword_->setObjectName(QStringLiteral("chkUsePassword"));
  securityLayout->addWidget(usePassword_);
  password_ = MakeEdit(security, QStringLiteral("edtPassword"));
  password_->setEchoMode(QLineEdit::Password);
  AddLabelled(
      *securityLayout,
      MakeLabel(security, QStringLiteral("lblPassword"), QStringLiteral("Pass&word"), password_),
      password_);
  connect(usePassword_, &QCheckBox::toggled, password_, &QLineEdit::setEnabled);
  layout->addWidget(security);

  convertButton_ = new QToolButton(panel);
  convertButton_->setObjectName(QStringLiteral("btnGen"));
  convertButton_->setText(QStringLiteral("Con&vert"));
  QFont bold = convertButton_->font();
  bold.setBold(true);
  convertButton_->setFont(bold);
  convertButton_->setIcon(artwork::Icon(artwork::Picture::Convert));
  convertButton_->setIconSize(QSize(32, 32));
  convertButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  convertButton_->setToolTip(
      HintHtml(QStringLiteral("Convert`Convert JPG to PDF, please click here")));
  convertButton_->ensurePolished();
  convertButton_->setMinimumSize(QSize(75, 65).expandedTo(convertButton_->sizeHint()));
  connect(convertButton_, &QToolButton::clicked, this, &TMainWindow::Convert);
  layout->addWidget(convertButton_, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  panel->ensurePolished();
  panel->setFixedWidth(qMax(Scaled(kSidePanelWidth), layout->minimumSize().width()));

  for (QWidget* control :
       {static_cast<QWidget*>(fileNameButton_), static_cast<QWidget*>(convertButton_)}) {
    hints_->Watch(control);
  }
  QWidget::setTabOrder(fileName_, fileNameButton_);
  QWidget::setTabOrder(fileNameButton_, title_);
  QWidget::setTabOrder(title_, subject_);
  QWidget::setTabOrder(subject_, author_);
  QWidget::setTabOrder(author_, keywords_);
  QWidget::setTabOrder(keywords_, usePassword_);
  QWidget::setTabOrder(usePassword_, password_);
  QWidget::setTabOrder(password_, convertButton_);
  return panel;
}

// ---- settings ----------------------------------------------------------------------------------

void TMainWindow::LoadSettings() {
  const conversion::TLastSettings last = settings_.LoadSettings();
  fileName_->setText(QString::fromStdString(last.FileName));
  title_->setText(QString::fromStdString(last.Title));
  subject_->setText(QString::fromStdString(last.Subject));
  author_->setText(QString::fromStdString(last.Author));
  keywords_->setText(QString::fromStdString(last.Keywords));
  for (QLineEdit* edit : {fileName_, title_, subject_, author_, keywords_}) {
    edit->setCursorPosition(0);
  }
}

void TMainWindow::SaveSettings() {
  conversion::TLastSettings last;
  last.FileName = fileName_->text().toStdString();
  last.Title = title_->text().toStdString();
  last.Subject = subject_->text().toStdString();
  last.Author = author_->text().toStdString();
  last.Keywords = keywords_->text().toStdString();
  try {
    settings_.SaveSettings(last);
  } catch (const conversion::TSettingsError& error) {
    ShowErrorMessage(this, QString::fromStdString(error.what()));
  }
}

// ---- commands ----------------------------------------------------------------------------------

void TMainWindow::FrameCommand(int command) {
  if (command == kAddCommand) {
    Add();
  } else if (command == kAddFolderCommand) {
    AddFolder();
  }
}

void TMainWindow::Add() {
  if (converting_) return;
  QStringList files;
  if (nextFileNames_) {
    files = std::exchange(nextFileNames_, std::nullopt).value();
  } else {
    files = QFileDialog::getOpenFileNames(this, QString(), QString(), kAddFilter);
  }
  AddFiles(files);
}

void TMainWindow::AddFolder() {
  if (converting_) return;
  QString folder;
  if (nextFolder_) {
    folder = std::exchange(nextFolder_, std::nullopt).value();
  } else {
    const QString last = QFile::decodeName(settings_.ReadLastFolder().c_str());
    const QString initial = !last.isEmpty() && QFileInfo(last).isDir() ? last : QString();
    folder = QFileDialog::getExistingDirectory(this, QString(), initial);
  }
  if (folder.isEmpty()) return;
  try {
    settings_.WriteLastFolder(LocalPath(folder));
  } catch (const conversion::TSettingsError& error) {
    ShowErrorMessage(this, QString::fromStdString(error.what()));
    return;
  }
  AddFolderContents(folder);
}

void TMainWindow::AddDropped(const QStringList& paths) {
  if (converting_) return;
  for (const QString& path : paths) {
    if (QFileInfo(path).isDir()) {
      AddFolderContents(path);
    } else {
      AddFiles({path});
    }
  }
}

void TMainWindow::OpenPaths(const QStringList& paths) {
  if (converting_) {
    pendingPaths_.append(paths);
    return;
  }
  AddDropped(paths);
}

void TMainWindow::AddFiles(const QStringList& files) {
  for (const QString& file : files) HandleAddResult(pages_.AddFile(LocalPath(file)));
}

void TMainWindow::AddFolderContents(const QString& folder) {
  pages_.AddFolder(LocalPath(folder),
                   [this](const std::string& name, conversion::TAddFileResult result) {
                     HandleAddResult(result, name);
                   });
}

void TMainWindow::HandleAddResult(conversion::TAddFileResult result, const std::string& name) {
  using conversion::TAddFileResult;
  if (result == TAddFileResult::Added || result == TAddFileResult::AlreadyInList) {
    HideWelcomePanel();
  }
  if (result == TAddFileResult::Added) {
    grid_->FocusRow(pages_.Count() - 1);
    UpdateCommandStates();
  } else if (result == TAddFileResult::FolderUnreadable) {
    // Say which folder, since a drop or Add Folder may have named several.
    ShowInfoMessage(this, QString::fromUtf8(conversion::AddFileResultText(result)) +
                              QStringLiteral("\n") + QString::fromStdString(name));
  } else {
    ShowInfoMessage(this, QString::fromUtf8(conversion::AddFileResultText(result)));
  }
}

void TMainWindow::HideWelcomePanel() {
  if (welcome_->isHidden()) return;
  welcome_->hide();
  grid_->setFocus();
}

void TMainWindow::FocusFile(const std::string& fileName) {
  for (int row = 0; row < pages_.Count(); ++row) {
    if (pages_[row].FileName() == fileName) {
      grid_->FocusRow(row);
      return;
    }
  }
}

void TMainWindow::MoveUp() {
  if (converting_) return;
  const int index = grid_->SelectedIndex();
  if (index < 0) return;
  const std::string fileName = pages_[index].FileName();
  pages_.MoveUp(index);
  FocusFile(fileName);
  UpdateCommandStates();
}

void TMainWindow::MoveDown() {
  if (converting_) return;
  const int index = grid_->SelectedIndex();
  if (index < 0) return;
  const std::string fileName = pages_[index].FileName();
  pages_.MoveDown(index);
  FocusFile(fileName);
  UpdateCommandStates();
}

void TMainWindow::MoveRow(int fromRow, int toRow) {
  if (converting_ || fromRow < 0 || fromRow >= pages_.Count() || toRow < 0 ||
      toRow >= pages_.Count()) {
    return;
  }
  pages_.MoveTo(toRow + 1, fromRow);
  grid_->FocusRow(toRow);
  UpdateCommandStates();
}

void TMainWindow::Remove() {
  if (converting_) return;
  const int index = grid_->SelectedIndex();
  if (index < 0) return;
  if (!ShowConfirmDialog(this, kAskRemove)) return;
  {
    // Removing renumbers the rows after it before the grid hears of the removal; one refresh of
    // the whole grid keeps what it shows consistent throughout.
    source_.BeginUpdate();
    const auto endUpdate = qScopeGuard([this]() { source_.EndUpdate(); });
    pages_.DeleteEntry(index);
  }
  // The row that took its place is focused, so pressing Delete again goes on down the list.
  grid_->FocusRow(qMin(index, pages_.Count() - 1));
  UpdateCommandStates();
}

void TMainWindow::Clear() {
  if (converting_ || pages_.Count() == 0) return;
  if (!ShowConfirmDialog(this, kAskClear)) return;
  pages_.ClearList();
  UpdateCommandStates();
}

QString TMainWindow::AskSaveName() {
  if (nextSaveName_) return std::exchange(nextSaveName_, std::nullopt).value();
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(kPdfFilter);
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  // The dialog asks before an existing file is chosen: converting would replace it.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

void TMainWindow::ChooseFileName() {
  if (converting_) return;
  const QString name = AskSaveName();
  if (!name.isEmpty()) fileName_->setText(name);
}

void TMainWindow::Convert() {
  if (converting_) return;
  if (fileName_->text().isEmpty()) {
    const QString name = AskSaveName();
    if (name.isEmpty()) return;
    fileName_->setText(name);
  }
  if (pages_.Count() == 0) {
    ShowInfoMessage(this, kNoPictures);
    return;
  }
  conversion::TConversionOptions options;
  options.FileName = LocalPath(fileName_->text());
  options.Title = title_->text().toStdString();
  options.Subject = subject_->text().toStdString();
  options.Author = author_->text().toStdString();
  options.Keywords = keywords_->text().toStdString();
  options.UsePassword = usePassword_->isChecked();
  options.Password = password_->text().toStdString();
  // Readers are handed a password in PDFDocEncoding; a character outside it could never be typed
  // into one to open the file, so nothing is converted.
  if (options.UsePassword) {
    if (const auto character = pdf::UnencodablePasswordCharacter(options.Password)) {
      ShowInfoMessage(this,
                      QStringLiteral("The password cannot contain the character \"%1\". A PDF "
                                     "password can hold only Western European letters, "
                                     "digits and common signs.")
                          .arg(QString::fromStdString(*character)));
      return;
    }
  }

  const std::vector<std::string> files = pages_.FileNames();
  conversion::TConversionResult result;
  {
    SetBusy(true, static_cast<int>(files.size()));
    const auto idle = qScopeGuard([this]() { SetBusy(false); });
    result = conversion::GeneratePDF(files, options, [this](int done, int total) {
      progress_->setValue(done);
      emit conversionProgress(done, total);
      // Repaints the window and the progress; commands stay off until the job ends.
      QCoreApplication::processEvents();
    });
  }
  if (!result) {
    // A failure keeps the list as it was, so the user can put it right and convert again.
    ShowInfoMessage(this, QString::fromStdString(result.Error));
    return;
  }
  TResultDialog dialog(fileName_->text(), this);
  dialog.exec();
}

void TMainWindow::SetBusy(bool busy, int total) {
  converting_ = busy;
  ribbon_->setEnabled(!busy);
  workArea_->setEnabled(!busy);
  for (QAction* action : actions()) action->setEnabled(!busy);
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progress_->setRange(0, total);
    progress_->setValue(0);
    progress_->show();
  } else {
    progress_->hide();
    QApplication::restoreOverrideCursor();
    UpdateCommandStates();
    if (!pendingPaths_.isEmpty()) {
      // After the conversion's own messages, not in the middle of them.
      QTimer::singleShot(0, this, [this]() { OpenPaths(std::exchange(pendingPaths_, {})); });
    }
  }
}

void TMainWindow::Help() {
  desktop::OpenUrl(QUrl(kHelpUrl));
}

void TMainWindow::About() {
  TAboutDialog dialog(this);
  dialog.exec();
}

void TMainWindow::BringToFront() {
  if (isMinimized()) {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  }
  show();
  raise();
  activateWindow();
}

// ---- state -------------------------------------------------------------------------------------

void TMainWindow::UpdateCommandStates() {
  if (converting_) return;
  const int count = pages_.Count();
  // The same row the commands act on: a click below the rows clears the selection but keeps the
  // grid's current row, and a command offered for that row would then do nothing.
  const int selected = grid_->SelectedIndex();
  upAction_->setEnabled(selected > 0);
  downAction_->setEnabled(selected >= 0 && selected < count - 1);
  deleteAction_->setEnabled(selected >= 0);
  clearAction_->setEnabled(count > 0);
  genAction_->setEnabled(count > 0);
  convertButton_->setEnabled(count > 0);
}

void TMainWindow::UpdateFooter() {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  footer_->setText(locale.toString(pages_.Count()) + QStringLiteral(" Page(s)"));
  FitFooter();
}

void TMainWindow::FitFooter() {
  // Under the page column, but never narrower than its text: a large count stays readable.
  footer_->setFixedWidth(
      std::max({grid_->columnWidth(0) + grid_->frameWidth(), 48, footer_->sizeHint().width()}));
}

void TMainWindow::FitToFont() {
  ensurePolished();
  // The bars keep their design heights unless the font needs more.
  ribbon_->setFixedHeight(qMax(kRibbonHeight, ribbon_->sizeHint().height()));
  ribbon_->setMinimumWidth(ribbon_->sizeHint().width());
  statusBar()->setFixedHeight(qMax(kStatusBarHeight, statusBar()->minimumSizeHint().height()));
  FitMinimumSize();
}

void TMainWindow::FitMinimumSize() {
  // The smallest window shows everything whole: the design size at the default font, more with
  // a larger one.
  const QSize least = kDesignClientSize.expandedTo(layout()->minimumSize());
  if (least != minimumSize()) setMinimumSize(least);
}

// ---- events ------------------------------------------------------------------------------------

void TMainWindow::closeEvent(QCloseEvent* event) {
  // The job cannot be interrupted; the window stays until it ends.
  if (converting_ || !ShowConfirmDialog(this, kAskExit)) {
    event->ignore();
    return;
  }
  SaveSettings();
  event->accept();
}

void TMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (!converting_ && !mime->hasFormat(TPageListModel::kRowMimeType) && mime->hasUrls() &&
      !LocalPaths(mime->urls()).isEmpty()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TMainWindow::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (converting_ || mime->hasFormat(TPageListModel::kRowMimeType) || !mime->hasUrls()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  AddDropped(LocalPaths(mime->urls()));
}

bool TMainWindow::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  // A control's size hint changed (polish, a new text): the smallest size follows it.
  if (event->type() == QEvent::LayoutRequest) FitMinimumSize();
  return handled;
}

}  // namespace photoleaf
