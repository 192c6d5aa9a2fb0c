#include "ResultDialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "AppInfo.h"
#include "Artwork.h"
#include "DesktopServices.h"
#include "StandardDialogs.h"

namespace photoleaf {

namespace {

const QString kMessage = QStringLiteral(
    "Congratulations! The PDF file has been generated successfully, if you want to read/print it "
    "now, please click the [Open File] button to open it, or you can click the [Open Folder] "
    "button to browse its folder. If there are no PDF readers on your computer, you can click the "
    "following URL to get a Free PDF Reader: ");

// Tahoma at `pixels` in the design; the standard font's face, grown with it.
QFont PixelFont(const QFont& base, int pixels, bool bold) {
  QFont font = base;
  font.setPixelSize(qRound(pixels * FontScale()));
  font.setBold(bold);
  return font;
}

void SetTextColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget.setPalette(palette);
}

}  // namespace

TResultDialog::TResultDialog(const QString& fileName, QWidget* parent)
    : QDialog(parent), fileName_(fileName) {
  setObjectName(QStringLiteral("ResultDialog"));
  SetStandardFont(*this);
  setWindowTitle(QStringLiteral("PDF File"));

  auto* picture = new QLabel(this);
  picture->setPixmap(artwork::ResultPicture(QSize(97, 97)));
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* message = new QLabel(kMessage, this);
  message->setObjectName(QStringLiteral("lblMessage"));
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  message->setFont(PixelFont(font(), 13, true));
  message->setMinimumWidth(Scaled(356));
  SetTextColour(*message, Qt::black);

  auto* link = NewLinkLabel(this, kPdfReaderUrl, kPdfReaderUrl, QStringLiteral("blue"));
  link->setObjectName(QStringLiteral("lblDownload"));
  link->setFont(PixelFont(font(), 13, false));

  auto* nameLabel = new QLabel(QStringLiteral("PDF File &Name"), this);
  nameLabel->setObjectName(QStringLiteral("lblFileName"));
  nameLabel->setFont(PixelFont(font(), 13, true));
  SetTextColour(*nameLabel, Qt::black);

  auto* nameBox = new QLineEdit(fileName_, this);
  nameBox->setObjectName(QStringLiteral("edtFileName"));
  nameBox->setFont(PixelFont(font(), 13, false));
  nameBox->setMinimumWidth(Scaled(266));
  SetTextColour(*nameBox, Qt::black);
  SetEditReadOnly(*nameBox, true);
  nameBox->setCursorPosition(0);
  nameLabel->setBuddy(nameBox);

  openFile_ = new QPushButton(QStringLiteral("&Open File"), this);
  openFile_->setObjectName(QStringLiteral("btnOpenFile"));
  QFont bold = font();
  bold.setBold(true);
  openFile_->setFont(bold);
  openFile_->setDefault(true);
  FitButton(*openFile_, QSize(83, 23));
  connect(openFile_, &QPushButton::clicked, this, [this]() {
    desktop::OpenUrl(QUrl::fromLocalFile(QFileInfo(fileName_).absoluteFilePath()));
  });

  auto* openFolder = new QPushButton(QStringLiteral("Open &Folder"), this);
  openFolder->setObjectName(QStringLiteral("btnOpenFolder"));
  FitButton(*openFolder, QSize(84, 23));
  connect(openFolder, &QPushButton::clicked, this, [this]() { desktop::ShowInFolder(fileName_); });

  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setObjectName(QStringLiteral("btnClose"));
  FitButton(*close, QSize(75, 23));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  // The picture on the left with the message and the link beside it; below them the file name,
  // its box ending where the message ends; the buttons centred at the bottom.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 19, 22);
  layout->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(23);
  top->addWidget(picture, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  texts->addWidget(message);
  texts->addWidget(link);
  top->addLayout(texts, 1);
  layout->addLayout(top);
  auto* name = new QHBoxLayout;
  name->setSpacing(6);
  name->addStretch(1);
  name->addWidget(nameLabel);
  name->addWidget(nameBox);
  layout->addLayout(name);
  layout->addSpacing(10);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(16);
  buttons->addStretch(1);
  buttons->addWidget(openFile_);
  buttons->addWidget(openFolder);
  buttons->addWidget(close);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  FixDialogSize(*this, QSize(511, 250));

  setTabOrder(openFile_, openFolder);
  setTabOrder(openFolder, close);
  setTabOrder(close, nameBox);
}

void TResultDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  openFile_->setFocus();
}

}  // namespace photoleaf
