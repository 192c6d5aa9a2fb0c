/*
 * Builds the main window that collects JPEG pictures into an ordered page list and turns them into
 * one PDF on a worker thread. The constructor puts together a ribbon of actions, a grid over the
 * page list model with a page-count footer, and a side panel for the file name, metadata, layout
 * and password. It then restores the last settings. Commands change the list through pages_ and
 * then call UpdateCommandStates. Convert copies the list and the options into a std::jthread,
 * whose progress and result come back as queued calls tagged with a run number. While converting_
 * is set, every command that would change the list returns early, and closing asks first, stops
 * the worker and saves the settings.
 */
#include "MainWindow.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <iterator>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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

namespace photoleaf {

namespace {

// The open dialog's filter offers only *.jpg files.
const QString kAddFilter = QStringLiteral("JPEG Files(*.jpg)");
const QString kPdfFilter = QStringLiteral("PDF Files(*.pdf)");
const QString kAskRemove = QStringLiteral("Are you sure you want to delete this jpg file?");
const QString kAskClear = QStringLiteral("Are you sure you want to clear the list?");
const QString kAskExit = QStringLiteral("Are you sure you want to exit this application?");
const QString kNoPictures = QStringLiteral("Please add one jpg file at least.");
// The body of the Convert ribbon tool tip, which BuildRibbon shows beside a small steps picture.
const QString kConvertSteps = QStringLiteral(
    "Please follow these simple steps to convert jpgs to pdf:\n\n"
    "Step 1) Add some jpg files or some folders to the following list\n\n"
    "Step 2) Enter the file name of pdf file you want to generate\n\n"
    "Step 3) Click here to convert all jpgs to pdf");

// Design sizes at the default font: FitToFont and BuildSidePanel use them as floors and only ever
// go above them.
constexpr int kRibbonHeight = 109;
constexpr int kSidePanelWidth = 210;
constexpr int kStatusBarHeight = 23;
// The side panel's blocks at their design spacing decide the height: 586 held all but the page
// layout group and the encryption choice, which need 83 more.
const QSize kDesignClientSize(792, 669);

// Paths go to the page list in the file system's encoding and come back the same way.
std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// Embeds a pixmap in a rich-text tool tip as a base64 PNG data URI, so the hint needs no file on
// disk. If saving fails, png stays empty and the image carries no data.
QString PictureHtml(const QPixmap& pixmap) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  pixmap.save(&buffer, "PNG");
  return QStringLiteral("<img src=\"data:image/png;base64,%1\">")
      .arg(QString::fromLatin1(png.toBase64()));
}

// The object name lets the ribbon's style sheet match the group (grpList, grpConvert, grpHelp).
// The tight horizontal layout is where addButtons puts the buttons.
QFrame* MakeRibbonGroup(QWidget* parent, const QString& name) {
  auto* group = new QFrame(parent);
  group->setObjectName(name);
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(4, 3, 4, 3);
  layout->setSpacing(2);
  return group;
}

// A sunken vertical rule between button clusters inside one ribbon group. Its fixed height keeps
// it from stretching with the ribbon.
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

// setBuddy ties the label's & access key to the control, so Alt plus that letter focuses the
// control.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

// The page layouts as the side panel offers them, in the job's order.
struct TLayoutChoice {
  conversion::TPictureLayout layout;
  QString caption;
  QString description;  // the item's tool tip
};
// BuildPageGroup adds the items in this order and stores each layout value as the item's data.
// ChosenLayout and ChooseLayout therefore go by value, not by position.
const TLayoutChoice kLayoutChoices[] = {
    {conversion::loSquareStretch, QStringLiteral("Square page, stretched"),
     QStringLiteral("A 310 \u00D7 310 point page, the picture stretched to fill the square box")},
    {conversion::loSquareFit, QStringLiteral("Square page, fitted"),
     QStringLiteral("A 310 \u00D7 310 point page, the picture as large as fits with its "
                    "proportions")},
    {conversion::loPicture, QStringLiteral("Picture's own size"),
     QStringLiteral("A page of the picture's size at its resolution (96 pixels per inch when it "
                    "states none), without a margin")},
    {conversion::loA4, QStringLiteral("A4 paper"),
     QStringLiteral("A4, upright or sideways to suit the picture, with a 10 mm margin")},
    {conversion::loLetter, QStringLiteral("US Letter paper"),
     QStringLiteral("US Letter, upright or sideways to suit the picture, with a 10 mm margin")},
};
// One choice for each layout the conversion knows: a layout added without a caption here stops the
// build.
static_assert(std::size(kLayoutChoices) == std::size(conversion::kPictureLayouts));

// A caption over its box, close to it, as one block of the side panel.
void AddLabelled(QVBoxLayout& layout, QLabel* label, QWidget* box) {
  auto* pair = new QVBoxLayout;
  pair->setSpacing(3);
  pair->addWidget(label);
  pair->addWidget(box);
  layout.addLayout(pair);
}

}  // namespace

// settings_ is the store that LoadSettings reads, SaveSettings writes and AddFolder uses for the
// last folder.
TMainWindow::TMainWindow(conversion::TSettings settings, QWidget* parent)
    : QMainWindow(parent), settings_(std::move(settings)) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(kAppTitle);
  SetStandardFont(*this);
  // Files or folders dropped anywhere on the window arrive in dragEnterEvent and dropEvent.
  setAcceptDrops(true);
  // The ribbon cannot be hidden, so there is no tool-bar menu to offer.
  setContextMenuPolicy(Qt::PreventContextMenu);
  // Created before the ribbon and the panels, because they register their buttons with it as they
  // are built.
  hints_ = new THintPresenter(this);

  // Must come before BuildGridPanel: the grid's Delete shortcut triggers deleteAction_, which only
  // the ribbon creates.
  addToolBar(Qt::TopToolBarArea, BuildRibbon());

  // The grid and the side panel, and over them the welcome panel until the first picture is
  // found (never shown again). One stack holds both, so the work area is never smaller than
  // either needs.
  workArea_ = new QWidget(this);
  workArea_->setObjectName(QStringLiteral("workArea"));
  auto* stack = new QStackedLayout(workArea_);
  // StackAll shows every page at once, so the welcome panel lies over the content instead of
  // replacing it. Hiding the panel uncovers the grid.
  stack->setStackingMode(QStackedLayout::StackAll);
  auto* content = new QWidget(workArea_);
  content->setObjectName(QStringLiteral("content"));
  auto* layout = new QHBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // A stretch of 1 gives the grid all the spare width; the side panel keeps its fixed width.
  layout->addWidget(BuildGridPanel(), 1);
  layout->addWidget(BuildSidePanel());
  stack->addWidget(content);
  welcome_ = new TWelcomePanel(*this, workArea_);
  stack->addWidget(welcome_);
  stack->setCurrentWidget(welcome_);
  setCentralWidget(workArea_);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  // %v and %m are the value and the maximum, that is pages done and pages in all, as SetBusy and
  // ShowProgress set them.
  progress_->setFormat(QStringLiteral("%v of %m pages"));
  progress_->setMaximumWidth(240);
  // No taller than its text needs, so it does not stretch the status bar at the default font.
  progress_->ensurePolished();
  progress_->setMaximumHeight(progress_->minimumSizeHint().height());
  progress_->hide();
  statusBar()->addPermanentWidget(progress_);
  // Beside the progress while a conversion runs; Esc does the same.
  cancelAction_ = new QAction(QStringLiteral("Cancel"), this);
  cancelAction_->setObjectName(QStringLiteral("CancelAction"));
  cancelAction_->setShortcut(QKeySequence(Qt::Key_Escape));
  cancelAction_->setToolTip(HintHtml(QStringLiteral(
      "Cancel`Stop converting after the current picture; no file is written (Esc)")));
  // Only SetBusy(true) enables it, so outside a conversion Esc does nothing.
  cancelAction_->setEnabled(false);
  connect(cancelAction_, &QAction::triggered, this, &TMainWindow::CancelConversion);
  // Added to the window so its Esc shortcut works wherever the focus is inside the window.
  addAction(cancelAction_);
  cancelButton_ = new QToolButton(this);
  cancelButton_->setObjectName(QStringLiteral("btnCancel"));
  cancelButton_->setDefaultAction(cancelAction_);
  cancelButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // No taller than the progress or a line of the status bar's text, which the bar makes room for
  // anyway: shown or hidden, the button leaves the bar its height.
  cancelButton_->setMaximumHeight(
      qMax(progress_->maximumHeight(), statusBar()->fontMetrics().height()));
  cancelButton_->hide();
  hints_->Watch(cancelButton_);
  statusBar()->addPermanentWidget(cancelButton_);

  // Sizes the bars and the minimum size from the finished layout; the window then opens at exactly
  // that minimum.
  FitToFont();
  resize(minimumSize());

  // The settings restore everything but the password. The box is already unchecked, so
  // setChecked(false) emits no toggled signal, which is why the password and encryption controls
  // are disabled by hand.
  LoadSettings();
  usePassword_->setChecked(false);
  password_->setEnabled(false);
  encryption_->setEnabled(false);
  // Sets the footer text and the enabled commands for the list as it stands.
  UpdateFooter();
  UpdateCommandStates();
}

TMainWindow::~TMainWindow() {
  // Joins the worker before any member goes, because its job uses `this` and would otherwise
  // outlive the members.
  StopConversion();
  // The grid outlives the members (it is a child widget): detach it from the model, which goes
  // before the page list it reads.
  grid_->selectionModel()->disconnect(this);
  grid_->setModel(nullptr);
}

// Every action is owned by the window and added to it, so SetBusy's loop over actions() reaches it
// and its shortcut works across the window. The command is a member pointer called through a
// lambda, because triggered passes a bool that the commands do not take.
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
  // Replaces the plain hint that MakeAction set with one that adds the step list and a small steps
  // picture.
  genAction_->setToolTip(HintHtml(QStringLiteral("Convert JPGs to PDF Now"), kConvertSteps,
                                  PictureHtml(artwork::StepsPicture(QSize(96, 32)))));
  helpAction_ = MakeAction(QStringLiteral("HelpAction"), QStringLiteral("Help"),
                           QStringLiteral("Online Help"), Picture::Help, &TMainWindow::Help);
  // F1 opens help from anywhere in the window, because the action belongs to the window.
  helpAction_->setShortcut(QKeySequence(Qt::Key_F1));
  aboutAction_ =
      MakeAction(QStringLiteral("AboutAction"), QStringLiteral("About"),
                 QStringLiteral("About Velmora Photoleaf"), Picture::About, &TMainWindow::About);

  ribbon_ = new QToolBar(this);
  ribbon_->setObjectName(QStringLiteral("ribbon"));
  ribbon_->setMovable(false);
  ribbon_->setFloatable(false);
  // Hides the tool bar's show/hide toggle; the ribbon is meant to stay visible.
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

  // Each button takes its text, icon, tip and enabled state from its action, so enabling or
  // disabling an action updates its button too. Each button is named "btn" followed by the
  // action's object name.
  const auto addButtons = [this](QFrame* group, std::initializer_list<QAction*> actions) {
    for (QAction* action : actions) {
      auto* button = new QToolButton(group);
      button->setObjectName(QStringLiteral("btn") + action->objectName());
      button->setDefaultAction(action);
      button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      button->setIconSize(QSize(32, 32));
      button->setAutoRaise(true);
      // Expanding vertically lets the buttons fill the ribbon's fixed height.
      button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
      group->layout()->addWidget(button);
      hints_->Watch(button);
    }
  };
  QFrame* list = MakeRibbonGroup(ribbon_, QStringLiteral("grpList"));
  addButtons(list, {addAction_, addDirAction_});
  // MakeRibbonGroup gave the group a QHBoxLayout, so this cast matches it. The separator is
  // centred between the add buttons and the list-editing buttons.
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

  // The model reads source_. The grid's selection model exists only after setModel, so the
  // selection connections below must come after it.
  model_ = std::make_unique<TPageListModel>(source_);
  // The cache gets the grid's thumbnail side and the screen's device pixel ratio.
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
  // When the page column is resized, the footer cell is resized too, so it stays under the column.
  connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, &TMainWindow::FitFooter);

  // Every change to the rows (insert, remove, reset) refreshes the page count in the footer.
  connect(model_.get(), &QAbstractItemModel::rowsInserted, this, &TMainWindow::UpdateFooter);
  connect(model_.get(), &QAbstractItemModel::rowsRemoved, this, &TMainWindow::UpdateFooter);
  connect(model_.get(), &QAbstractItemModel::modelReset, this, &TMainWindow::UpdateFooter);
  // Both signals are needed: a click below the rows changes the selection without moving the
  // current row, and the commands depend on both.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TMainWindow::UpdateCommandStates);
  connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TMainWindow::UpdateCommandStates);
  // A double-click opens the picture in the desktop's default viewer; the name is decoded back
  // from the local encoding that LocalPath produced.
  connect(grid_, &QAbstractItemView::doubleClicked, this, [this]() {
    const int row = grid_->SelectedIndex();
    if (row < 0) return;
    desktop::OpenUrl(QUrl::fromLocalFile(QFile::decodeName(pages_[row].FileName().c_str())));
  });
  // A row dragged inside the grid reorders the list; URLs dropped on the grid take the same path
  // as URLs dropped on the window.
  connect(grid_, &TPageGrid::rowDropped, this, &TMainWindow::MoveRow);
  connect(grid_, &TPageGrid::urlsDropped, this,
          [this](const QList<QUrl>& urls) { AddDropped(LocalPaths(urls)); });
  // Delete removes the focused picture, but only while the grid has the focus: in a text box it
  // keeps deleting characters.
  auto* deleteKey = new QShortcut(QKeySequence(QKeySequence::Delete), grid_, nullptr, nullptr,
                                  Qt::WidgetWithChildrenShortcut);
  // Triggering the action rather than calling Remove respects the action's enabled state, so
  // Delete does nothing while converting or when no row is selected.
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
  // Read-only, so the name changes only through the save dialog or the restored settings.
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
  // Only the top margin is scaled, which leaves room for the title drawn on the frame line as the
  // font grows.
  propertiesLayout->setContentsMargins(8, Scaled(10), 8, 10);
  propertiesLayout->setSpacing(7);
  // Each metadata field is an edit under its buddied label; "edt" or "lbl" plus the name gives
  // their object names.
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
  layout->addWidget(BuildPageGroup(panel));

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
  // The encryption shares the caption's row, so the group grows no taller than the box needs.
  encryption_ = new QComboBox(security);
  encryption_->setObjectName(QStringLiteral("cboEncryption"));
  // The item data holds the TEncryption value, so SelectedEncryption and LoadSettings go by value,
  // not by position.
  encryption_->addItem(QStringLiteral("RC4 40-bit"),
                       static_cast<int>(conversion::TEncryption::Rc4_40));
  encryption_->addItem(QStringLiteral("RC4 128-bit"),
                       static_cast<int>(conversion::TEncryption::Rc4_128));
  encryption_->addItem(QStringLiteral("AES 256-bit"),
                       static_cast<int>(conversion::TEncryption::Aes256));
  encryption_->setToolTip(HintHtml(QStringLiteral(
      "Encryption`How the password protects the PDF: AES 256-bit is the strong one, and lets the "
      "password hold the letters of every language; RC4 is what old readers know")));
  encryption_->setAccessibleName(QStringLiteral("Encryption"));
  auto* passwordCaption = new QHBoxLayout;
  passwordCaption->setSpacing(4);
  passwordCaption->addWidget(
      MakeLabel(security, QStringLiteral("lblPassword"), QStringLiteral("Pass&word"), password_), 1,
      Qt::AlignBottom);
  passwordCaption->addWidget(encryption_);
  auto* passwordBlock = new QVBoxLayout;
  passwordBlock->setSpacing(3);
  passwordBlock->addLayout(passwordCaption);
  passwordBlock->addWidget(password_);
  securityLayout->addLayout(passwordBlock);
  // The check box alone controls the password and its encryption: both are enabled and disabled
  // with it.
  connect(usePassword_, &QCheckBox::toggled, password_, &QLineEdit::setEnabled);
  connect(usePassword_, &QCheckBox::toggled, encryption_, &QComboBox::setEnabled);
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
  // At least 75 by 65, or larger when the bold text and the icon need more; polishing first makes
  // the size hint reflect the bold font.
  convertButton_->setMinimumSize(QSize(75, 65).expandedTo(convertButton_->sizeHint()));
  connect(convertButton_, &QToolButton::clicked, this, &TMainWindow::Convert);
  layout->addWidget(convertButton_, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  panel->ensurePolished();
  // Polishing applies the panel's style sheet first, so minimumSize includes the group margins.
  // The panel then takes the scaled design width, or the layout's minimum width when that is wider
  // at a large font.
  panel->setFixedWidth(qMax(Scaled(kSidePanelWidth), layout->minimumSize().width()));

  // These four controls carry hint tool tips, so they are registered with the presenter.
  for (QWidget* control :
       {static_cast<QWidget*>(fileNameButton_), static_cast<QWidget*>(layout_),
        static_cast<QWidget*>(autoRotate_), static_cast<QWidget*>(convertButton_)}) {
    hints_->Watch(control);
  }
  // The tab order runs down the panel, except that the encryption box on the caption's row comes
  // before the password edit below it.
  QWidget::setTabOrder(fileName_, fileNameButton_);
  QWidget::setTabOrder(fileNameButton_, title_);
  QWidget::setTabOrder(title_, subject_);
  QWidget::setTabOrder(subject_, author_);
  QWidget::setTabOrder(author_, keywords_);
  QWidget::setTabOrder(keywords_, layout_);
  QWidget::setTabOrder(layout_, autoRotate_);
  QWidget::setTabOrder(autoRotate_, usePassword_);
  QWidget::setTabOrder(usePassword_, encryption_);
  QWidget::setTabOrder(encryption_, password_);
  QWidget::setTabOrder(password_, convertButton_);
  return panel;
}

QGroupBox* TMainWindow::BuildPageGroup(QWidget* panel) {
  // The group's title is the list's caption; its access key moves to the list.
  auto* group = new QGroupBox(QStringLiteral("Page &Layout"), panel);
  group->setObjectName(QStringLiteral("grpPage"));
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->setContentsMargins(8, Scaled(10), 8, 10);
  groupLayout->setSpacing(7);
  layout_ = new QComboBox(group);
  layout_->setObjectName(QStringLiteral("cboLayout"));
  layout_->setAccessibleName(QStringLiteral("Page layout"));
  // Each item also gets its description as its own tool tip, which shows while the drop-down list
  // is open.
  for (const TLayoutChoice& choice : kLayoutChoices) {
    layout_->addItem(choice.caption, static_cast<int>(choice.layout));
    layout_->setItemData(layout_->count() - 1, choice.description, Qt::ToolTipRole);
  }
  layout_->setToolTip(HintHtml(QStringLiteral(
      "Page Layout`How each picture sits on its page: on a square page, on a page of its own "
      "size, or on A4 or US Letter paper turned to suit it")));
  groupLayout->addWidget(layout_);
  autoRotate_ = new QCheckBox(QStringLiteral("Turn pictures upri&ght"), group);
  autoRotate_->setObjectName(QStringLiteral("chkAutoRotate"));
  // Checked by default; LoadSettings then sets the saved choice.
  autoRotate_->setChecked(true);
  autoRotate_->setToolTip(HintHtml(QStringLiteral(
      "Turn Pictures Upright`Show each photo the right way up, as the camera noted it was held; "
      "clear it to place pictures as they are stored")));
  groupLayout->addWidget(autoRotate_);
  return group;
}

// Reads the layout value stored as the current item's data, not the item's position.
conversion::TPictureLayout TMainWindow::ChosenLayout() const {
  return static_cast<conversion::TPictureLayout>(layout_->currentData().toInt());
}

// When a value matches no item, for example a saved number outside the list, the first item
// (square page, stretched) is chosen.
void TMainWindow::ChooseLayout(conversion::TPictureLayout layout) {
  const int index = layout_->findData(static_cast<int>(layout));
  layout_->setCurrentIndex(index >= 0 ? index : 0);
}

// ---- settings ----------------------------------------------------------------------------------

void TMainWindow::LoadSettings() {
  const conversion::TLastSettings last = settings_.LoadSettings();
  fileName_->setText(QString::fromStdString(last.FileName));
  title_->setText(QString::fromStdString(last.Title));
  subject_->setText(QString::fromStdString(last.Subject));
  author_->setText(QString::fromStdString(last.Author));
  keywords_->setText(QString::fromStdString(last.Keywords));
  ChooseLayout(last.Layout);
  autoRotate_->setChecked(last.AutoRotate);
  // Moving the cursor to the start shows the beginning of any text longer than its box.
  for (QLineEdit* edit : {fileName_, title_, subject_, author_, keywords_}) {
    edit->setCursorPosition(0);
  }
  // The same fallback as for the layout: an unknown saved value selects the first item, RC4
  // 40-bit.
  const int encryption = encryption_->findData(static_cast<int>(last.Encryption));
  encryption_->setCurrentIndex(encryption >= 0 ? encryption : 0);
}

// The password and the Use Password state are not written, in line with the constructor clearing
// them at start-up.
void TMainWindow::SaveSettings() {
  conversion::TLastSettings last;
  last.FileName = fileName_->text().toStdString();
  last.Title = title_->text().toStdString();
  last.Subject = subject_->text().toStdString();
  last.Author = author_->text().toStdString();
  last.Keywords = keywords_->text().toStdString();
  last.Layout = ChosenLayout();
  last.AutoRotate = autoRotate_->isChecked();
  last.Encryption = SelectedEncryption();
  // A failed save is only reported; closeEvent still accepts the close after this returns.
  try {
    settings_.SaveSettings(last);
  } catch (const conversion::TSettingsError& error) {
    ShowErrorMessage(this, QString::fromStdString(error.what()));
  }
}

// ---- commands ----------------------------------------------------------------------------------

void TMainWindow::FrameCommand(int command) {
  // Maps a numeric command onto Add or AddFolder; any other value is ignored.
  if (command == kAddCommand) {
    Add();
  } else if (command == kAddFolderCommand) {
    AddFolder();
  }
}

void TMainWindow::Add() {
  if (converting_) return;
  QStringList files;
  // When nextFileNames_ is set, it answers once in place of the dialog, and the exchange clears it
  // so the next Add asks again. A cancelled dialog gives an empty list, and nothing is added.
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
    // The dialog starts in the last folder only while that folder still exists as a directory.
    const QString initial = !last.isEmpty() && QFileInfo(last).isDir() ? last : QString();
    folder = QFileDialog::getExistingDirectory(this, QString(), initial);
  }
  // A cancelled dialog gives an empty string.
  if (folder.isEmpty()) return;
  // The folder is stored before its contents are added; if it cannot be stored, the error is shown
  // and nothing is added.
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
  // Each path is handled in the order given: a folder adds its contents, and anything else is
  // offered as a single file.
  for (const QString& path : paths) {
    if (QFileInfo(path).isDir()) {
      AddFolderContents(path);
    } else {
      AddFiles({path});
    }
  }
}

void TMainWindow::OpenPaths(const QStringList& paths) {
  // Paths that arrive during a conversion wait in pendingPaths_, and ConversionEnded adds them
  // after the outcome has been shown.
  if (converting_) {
    pendingPaths_.append(paths);
    return;
  }
  AddDropped(paths);
}

void TMainWindow::AddFiles(const QStringList& files) {
  // Each file gets its own result, so several rejected files give several messages.
  for (const QString& file : files) HandleAddResult(pages_.AddFile(LocalPath(file)));
}

void TMainWindow::AddFolderContents(const QString& folder) {
  // The callback passes on each file's name with its result; only the unreadable-folder message
  // uses the name.
  pages_.AddFolder(LocalPath(folder),
                   [this](const std::string& name, conversion::TAddFileResult result) {
                     HandleAddResult(result, name);
                   });
}

void TMainWindow::HandleAddResult(conversion::TAddFileResult result, const std::string& name) {
  using conversion::TAddFileResult;
  // A duplicate still counts as finding a picture, so it hides the welcome panel too, but only a
  // new page moves the focus, to the last row.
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
  // Happens once: after the first call the early return makes later calls do nothing. The focus
  // goes to the grid that the panel covered.
  if (welcome_->isHidden()) return;
  welcome_->hide();
  grid_->setFocus();
}

void TMainWindow::FocusFile(const std::string& fileName) {
  // Focuses the first row with that file name, or does nothing when no row has it.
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
  // The name is taken before the move, and the page is found again by that name, so the focus
  // follows it to wherever the list put it.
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
  // Both rows must lie inside the list: with 3 pages, a drop from row -1 or to row 3 is ignored.
  if (converting_ || fromRow < 0 || fromRow >= pages_.Count() || toRow < 0 ||
      toRow >= pages_.Count()) {
    return;
  }
  // The list's MoveTo receives toRow + 1 and fromRow in that order, and the focus then goes to
  // toRow.
  pages_.MoveTo(toRow + 1, fromRow);
  grid_->FocusRow(toRow);
  UpdateCommandStates();
}

void TMainWindow::Remove() {
  if (converting_) return;
  const int index = grid_->SelectedIndex();
  if (index < 0) return;
  // Only the focused row is removed, and only after the user confirms.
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
  // Returns before asking when the list is already empty.
  if (converting_ || pages_.Count() == 0) return;
  if (!ShowConfirmDialog(this, kAskClear)) return;
  pages_.ClearList();
  UpdateCommandStates();
}

QString TMainWindow::AskSaveName() {
  // When nextSaveName_ is set, it answers once in place of the dialog. A cancelled dialog returns
  // an empty string, which every caller takes as no choice.
  if (nextSaveName_) return std::exchange(nextSaveName_, std::nullopt).value();
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(kPdfFilter);
  // A name typed without an extension gets .pdf added.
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
  // Asks for a name only when the field is empty; cancelling leaves everything unchanged.
  if (fileName_->text().isEmpty()) {
    const QString name = AskSaveName();
    if (name.isEmpty()) return;
    fileName_->setText(name);
  }
  // Checked after the name, so a name just chosen stays in the field even when there are no
  // pictures.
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
  options.Layout = ChosenLayout();
  options.AutoRotate = autoRotate_->isChecked();
  options.Encryption = SelectedEncryption();
  // A password no reader could be handed (a character the encryption cannot hold) would lock the
  // file for good, so nothing is converted.
  if (const std::string problem = conversion::ProtectionProblem(options); !problem.empty()) {
    QString text = QString::fromStdString(problem);
    // problem is not empty, so text[0] exists; the first letter is capitalised and a full stop
    // added to make a sentence.
    text[0] = text[0].toUpper();
    ShowInfoMessage(this, text + QLatin1Char('.'));
    return;
  }

  // The worker gets copies: the list and the options stay as they are until it has ended, as
  // every command that would change them waits while converting_ is set.
  std::vector<std::string> files = pages_.FileNames();
  // SetBusy disables every command before the worker starts, and that is what keeps pages_ and the
  // controls unchanged during the run.
  SetBusy(true, static_cast<int>(files.size()));
  // Kept for ConversionEnded, which names this file in the cancel message and the result dialog.
  output_ = fileName_->text();
  // Each run gets a new number; ShowProgress and ConversionEnded drop reports that carry an older
  // one.
  const int run = ++run_;
  // When job_ is set it replaces the real conversion; the default calls GeneratePDF and passes
  // std::cout and the stop token.
  TJob job = job_ ? job_
                  : [](const std::vector<std::string>& pictures,
                       const conversion::TConversionOptions& settings,
                       const conversion::TProgressHandler& progress, std::stop_token stop) {
                      return conversion::GeneratePDF(pictures, settings, progress, std::cout,
                                                     std::move(stop));
                    };
  // The worker reports through calls queued to this window's thread; the window stops and waits
  // for it before it goes, so `this` outlives every report sent.
  worker_ = std::jthread([this, run, job = std::move(job), files = std::move(files),
                          options = std::move(options)](std::stop_token stop) {
    // Runs on the worker thread; each report is posted as a queued call, so the progress bar is
    // only touched on the window's thread.
    const conversion::TProgressHandler progress = [this, run](int done, int total) {
      QMetaObject::invokeMethod(
          this, [this, run, done, total]() { ShowProgress(run, done, total); },
          Qt::QueuedConnection);
    };
    conversion::TConversionResult result;
    // Any exception from the job becomes a failed result, so each run sends exactly one
    // ConversionEnded.
    try {
      result = job(files, options, progress, std::move(stop));
    } catch (const std::exception& error) {
      result.Succeeded = false;
      result.Error = error.what();
    } catch (...) {
      result.Succeeded = false;
      result.Error = "Unknown error";
    }
    QMetaObject::invokeMethod(
        this, [this, run, result]() { ConversionEnded(run, result); }, Qt::QueuedConnection);
  });
}

void TMainWindow::CancelConversion() {
  // Ignored when no conversion is running or a stop has already been asked for. The stop is
  // cooperative: the job sees it through its stop_token, and the worker still ends with a
  // ConversionEnded report.
  if (!converting_ || worker_.get_stop_token().stop_requested()) return;
  worker_.request_stop();
  cancelAction_->setEnabled(false);
  statusBar()->showMessage(QStringLiteral("Cancelling after the current picture…"));
}

void TMainWindow::ShowProgress(int run, int done, int total) {
  // Drops late reports, whether from an earlier run or from after StopConversion has ended the
  // busy state.
  if (run != run_ || !converting_) return;
  progress_->setValue(done);
  emit conversionProgress(done, total);
}

void TMainWindow::ConversionEnded(int run, const conversion::TConversionResult& result) {
  if (run != run_ || !converting_) return;  // given up on when the window closed
  // While the exit question is open, the result is held and the worker is not joined yet;
  // closeEvent later either drops the result or posts it again.
  if (askingToClose_) {
    endedWhileAsking_ = result;
    return;
  }
  worker_.join();  // its last act was sending this report
  SetBusy(false);
  statusBar()->clearMessage();  // "Cancelling…" when the stop came too late to stop it
  // Whatever the outcome, the list stays as it was, so the user can convert again.
  if (result.Cancelled) {
    // The user's own choice: said in the status bar, without a dialog to dismiss.
    QString text = QString::fromUtf8(conversion::kConversionCancelled);
    const QFileInfo earlier(output_);
    text += earlier.exists()
                ? QStringLiteral(" and the existing file %1 is unchanged.").arg(earlier.fileName())
                : QStringLiteral(".");
    statusBar()->showMessage(text);
  } else if (!result) {
    ShowInfoMessage(this, QString::fromStdString(result.Error));
  } else {
    TResultDialog dialog(output_, this);
    dialog.exec();
  }
  // Paths handed in meanwhile come after the conversion's own messages, not in the middle.
  if (!pendingPaths_.isEmpty()) OpenPaths(std::exchange(pendingPaths_, {}));
  // Emitted whatever the outcome, carrying result.Succeeded.
  emit conversionFinished(result.Succeeded);
}

void TMainWindow::StopConversion() {
  // Does nothing when no worker was started or ConversionEnded has already joined it. Otherwise it
  // asks for a stop and blocks until the worker returns; any report the worker posted is then
  // ignored, because SetBusy(false) clears converting_.
  if (!worker_.joinable()) return;
  worker_.request_stop();
  worker_.join();
  if (converting_) SetBusy(false);
}

conversion::TEncryption TMainWindow::SelectedEncryption() const {
  // Reads the TEncryption value stored as the current item's data.
  return static_cast<conversion::TEncryption>(encryption_->currentData().toInt());
}

// total is used only when busy, as the progress range: 12 pictures show as "0 of 12 pages".
void TMainWindow::SetBusy(bool busy, int total) {
  converting_ = busy;
  ribbon_->setEnabled(!busy);
  workArea_->setEnabled(!busy);
  // Every command waits while converting, except Cancel, which is there only then.
  for (QAction* action : actions()) action->setEnabled(!busy);
  cancelAction_->setEnabled(busy);
  cancelButton_->setVisible(busy);
  if (busy) {
    statusBar()->clearMessage();
    // Busy, but the window still answers (Cancel, moving, resizing).
    QApplication::setOverrideCursor(Qt::BusyCursor);
    progress_->setRange(0, total);
    progress_->setValue(0);
    progress_->show();
  } else {
    progress_->hide();
    QApplication::restoreOverrideCursor();
    // Puts back the states that depend on the selection, because the loop above enabled every
    // action.
    UpdateCommandStates();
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
  // Clears only the minimized flag, so a maximized window comes back maximized; it is then shown,
  // raised and asked to be active.
  if (isMinimized()) {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  }
  show();
  raise();
  activateWindow();
}

// ---- state -------------------------------------------------------------------------------------

void TMainWindow::UpdateCommandStates() {
  // Returns while converting, so selection changes cannot undo SetBusy's disabled state.
  if (converting_) return;
  const int count = pages_.Count();
  // The same row the commands act on: a click below the rows clears the selection but keeps the
  // grid's current row, and a command offered for that row would then do nothing.
  const int selected = grid_->SelectedIndex();
  // With 4 pages, row 0 disables Move Up and row 3 disables Move Down; with no row (-1), Move Up,
  // Move Down and Remove are all disabled.
  upAction_->setEnabled(selected > 0);
  downAction_->setEnabled(selected >= 0 && selected < count - 1);
  deleteAction_->setEnabled(selected >= 0);
  clearAction_->setEnabled(count > 0);
  genAction_->setEnabled(count > 0);
  convertButton_->setEnabled(count > 0);
}

void TMainWindow::UpdateFooter() {
  QLocale locale;
  // Group separators are forced on, so 1234 pages show as "1,234 Page(s)" in an English locale.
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
  // Polishing applies the style sheets before any size hint is read below.
  ensurePolished();
  // The bars keep their design heights unless the font needs more.
  ribbon_->setFixedHeight(qMax(kRibbonHeight, ribbon_->sizeHint().height()));
  // The ribbon never gets narrower than its three groups need.
  ribbon_->setMinimumWidth(ribbon_->sizeHint().width());
  statusBar()->setFixedHeight(qMax(kStatusBarHeight, statusBar()->minimumSizeHint().height()));
  FitMinimumSize();
}

void TMainWindow::FitMinimumSize() {
  // The smallest window shows everything whole: the design size at the default font, more with
  // a larger one.
  const QSize least = kDesignClientSize.expandedTo(layout()->minimumSize());
  // This runs on every layout request, so it only sets the minimum when the size has actually
  // changed.
  if (least != minimumSize()) setMinimumSize(least);
}

// ---- events ------------------------------------------------------------------------------------

void TMainWindow::closeEvent(QCloseEvent* event) {
  // Set only when a conversion is running: ConversionEnded can run inside the dialog's event loop
  // and then keeps its result instead of showing it.
  askingToClose_ = converting_;
  const bool confirmed = ShowConfirmDialog(this, kAskExit);
  askingToClose_ = false;
  if (!confirmed) {
    event->ignore();
    // A conversion that ended while the question was open shows its outcome now.
    if (endedWhileAsking_) {
      // Posted rather than called, so the outcome is shown after this close event has returned.
      QMetaObject::invokeMethod(
          this,
          [this, run = run_, result = *std::exchange(endedWhileAsking_, std::nullopt)]() {
            ConversionEnded(run, result);
          },
          Qt::QueuedConnection);
    }
    return;
  }
  // Leaving stops a running conversion after the picture in hand and waits for its worker; no
  // outcome is shown any more.
  StopConversion();
  // The held result is dropped along with the stopped run.
  endedWhileAsking_.reset();
  // The settings are saved only when the close is confirmed.
  SaveSettings();
  event->accept();
}

void TMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  // Accepts only drops that carry local files while idle; the grid's own row drags carry
  // kRowMimeType and are left to the grid.
  if (!converting_ && !mime->hasFormat(TPageListModel::kRowMimeType) && mime->hasUrls() &&
      !LocalPaths(mime->urls()).isEmpty()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TMainWindow::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  // Repeats the checks except the local-path test; when no URL names a local file, LocalPaths
  // gives nothing to add.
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
