#include "ResultDialog.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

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

QFont PixelFont(const QFont& base, int pixels, bool bold) {
  QFont font = base;
  font.setPixelSize(pixels);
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
  setFixedSize(511, 250);

  auto* picture = new QLabel(this);
  picture->setGeometry(16, 16, 97, 97);
  picture->setPixmap(artwork::ResultPicture(QSize(97, 97)));
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* message = new QLabel(kMessage, this);
  message->setObjectName(QStringLiteral("lblMessage"));
  message->setGeometry(136, 16, 356, 110);
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  message->setFont(PixelFont(font(), 13, true));
  SetTextColour(*message, Qt::black);

  auto* link = NewLinkLabel(this, kPdfReaderUrl, kPdfReaderUrl, QStringLiteral("blue"));
  link->setObjectName(QStringLiteral("lblDownload"));
  link->setGeometry(136, 134, 356, 23);
  link->setFont(PixelFont(font(), 13, false));

  auto* nameLabel = new QLabel(QStringLiteral("PDF File &Name"), this);
  nameLabel->setObjectName(QStringLiteral("lblFileName"));
  nameLabel->setFont(PixelFont(font(), 13, true));
  SetTextColour(*nameLabel, Qt::black);
  nameLabel->adjustSize();
  // A font wider than the design's would run into the box: then the label ends just before it.
  nameLabel->move(qMin(126, 226 - 6 - nameLabel->width()), 165 + 3);

  auto* nameBox = new QLineEdit(fileName_, this);
  nameBox->setObjectName(QStringLiteral("edtFileName"));
  nameBox->setGeometry(226, 165, 266, nameBox->sizeHint().height());
  nameBox->setFont(PixelFont(font(), 13, false));
  SetTextColour(*nameBox, Qt::black);
  SetEditReadOnly(*nameBox, true);
  nameBox->setCursorPosition(0);
  nameLabel->setBuddy(nameBox);

  openFile_ = new QPushButton(QStringLiteral("&Open File"), this);
  openFile_->setObjectName(QStringLiteral("btnOpenFile"));
  openFile_->setGeometry(117, 205, 83, 23);
  QFont bold = font();
  bold.setBold(true);
  openFile_->setFont(bold);
  openFile_->setDefault(true);
  connect(openFile_, &QPushButton::clicked, this, [this]() {
    desktop::OpenUrl(QUrl::fromLocalFile(QFileInfo(fileName_).absoluteFilePath()));
  });

  auto* openFolder = new QPushButton(QStringLiteral("Open &Folder"), this);
  openFolder->setObjectName(QStringLiteral("btnOpenFolder"));
  openFolder->setGeometry(216, 205, 84, 23);
  connect(openFolder, &QPushButton::clicked, this, [this]() { desktop::ShowInFolder(fileName_); });

  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setObjectName(QStringLiteral("btnClose"));
  close->setGeometry(316, 205, 75, 23);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  setTabOrder(openFile_, openFolder);
  setTabOrder(openFolder, close);
  setTabOrder(close, nameBox);
}

void TResultDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  openFile_->setFocus();
}

}  // namespace photoleaf
