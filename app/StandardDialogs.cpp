#include "StandardDialogs.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>

#include "AppInfo.h"
#include "Artwork.h"
#include "DesktopServices.h"

namespace photoleaf {

namespace {

testing::MessageSink& Sink() {
  static testing::MessageSink sink;
  return sink;
}

std::deque<bool>& Answers() {
  static std::deque<bool> answers;
  return answers;
}

QStringList& Questions() {
  static QStringList questions;
  return questions;
}

void ShowBox(QWidget* owner, QMessageBox::Icon icon, testing::MessageKind kind,
             const QString& text) {
  if (Sink()) {
    Sink()(kind, text);
    return;
  }
  QMessageBox box(icon, kAppTitle, text, QMessageBox::Ok, owner);
  box.exec();
}

}  // namespace

namespace {

// The windows were drawn for an 8-point font on a desktop whose font is Qt's own default size.
constexpr qreal kDesignPointSize = 8.0;
constexpr qreal kDesktopDefaultPointSize = 9.0;

}  // namespace

qreal FontScale() {
  const qreal desktop = QApplication::font().pointSizeF();
  // A font given in pixels has no point size; the design's size is then the best guess.
  return desktop > 0 ? desktop / kDesktopDefaultPointSize : 1.0;
}

int Scaled(int designPixels) {
  return qRound(designPixels * qMax<qreal>(1.0, FontScale()));
}

void SetStandardFont(QWidget& window) {
  QFont font = QApplication::font();
  font.setPointSizeF(kDesignPointSize * FontScale());
  window.setFont(font);
}

void FixDialogSize(QDialog& dialog, QSize design) {
  dialog.ensurePolished();
  QLayout* layout = dialog.layout();
  layout->activate();
  const QSize least = layout->minimumSize();
  const int width = qMax(design.width(), least.width());
  const int needed =
      layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
  dialog.setFixedSize(width, std::max({design.height(), least.height(), needed}));
}

void FitButton(QPushButton& button, QSize design) {
  button.ensurePolished();
  button.setMinimumSize(design.expandedTo(button.sizeHint()));
}

void SetEditReadOnly(QLineEdit& edit, bool readOnly) {
  edit.setReadOnly(readOnly);
  QPalette palette = edit.palette();
  const QPalette standard = QApplication::palette(&edit);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(
        group, QPalette::Base,
        readOnly ? standard.color(group, QPalette::Button) : standard.color(group, QPalette::Base));
  }
  edit.setPalette(palette);
}

TConfirmDialog::TConfirmDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ConfirmDialog"));
  SetStandardFont(*this);

  auto* picture = new QLabel(this);
  picture->setPixmap(artwork::QuestionPicture(QSize(97, 97)));
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);

  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("lblMessage"));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont messageFont = font();
  messageFont.setPointSizeF(font().pointSizeF() * 10 / 8);
  messageFont.setBold(true);
  message_->setFont(messageFont);
  message_->setMinimumWidth(Scaled(248));

  ok_ = new QPushButton(this);
  ok_->setObjectName(QStringLiteral("btnOK"));
  QFont okFont = font();
  okFont.setBold(true);
  ok_->setFont(okFont);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("btnCancel"));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  // The picture on the left, the question beside it a little lower, the buttons centred below.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 10, 30, 10);
  layout->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(picture, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setContentsMargins(0, 6, 0, 0);
  text->addWidget(message_, 1);
  top->addLayout(text, 1);
  layout->addLayout(top, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(16);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  // Esc rejects through QDialog itself; Enter presses the default button.
  ok_->setFocus();
  FitToTexts();
}

void TConfirmDialog::SetTexts(const QString& title, const QString& message,
                              const QString& okCaption, const QString& cancelCaption) {
  setWindowTitle(title);
  message_->setText(message);
  ok_->setText(okCaption);
  cancel_->setText(cancelCaption);
  FitToTexts();
}

void TConfirmDialog::FitToTexts() {
  FitButton(*ok_, QSize(75, 23));
  FitButton(*cancel_, QSize(75, 23));
  FixDialogSize(*this, QSize(391, 146));
}

QLabel* NewLinkLabel(QWidget* parent, const QString& href, const QString& text,
                     const QString& colour) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: underline\">"
                                "%3</a>")
                     .arg(href.toHtmlEscaped(), colour, text.toHtmlEscaped()));
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  label->setCursor(Qt::PointingHandCursor);
  QObject::connect(label, &QLabel::linkActivated, label,
                   [](const QString& address) { desktop::OpenUrl(QUrl(address)); });
  return label;
}

void ShowInfoMessage(QWidget* owner, const QString& text) {
  ShowBox(owner, QMessageBox::Information, testing::MessageKind::Info, text);
}

void ShowErrorMessage(QWidget* owner, const QString& text) {
  ShowBox(owner, QMessageBox::Critical, testing::MessageKind::Error, text);
}

bool ShowConfirmDialog(QWidget* owner, const QString& text) {
  if (!Answers().empty()) {
    Questions().append(text);
    const bool answer = Answers().front();
    Answers().pop_front();
    return answer;
  }
  TConfirmDialog dialog(owner != nullptr ? owner->window() : nullptr);
  dialog.SetTexts(kAppTitle, text, QStringLiteral("&OK"), QStringLiteral("&Cancel"));
  return dialog.exec() == QDialog::Accepted;
}

namespace testing {

void SetMessageSink(MessageSink sink) {
  Sink() = std::move(sink);
}

void SetNextAnswer(bool ok) {
  Answers().push_back(ok);
}

void ClearAnswers() {
  Answers().clear();
  Questions().clear();
}

QStringList AskedQuestions() {
  return Questions();
}

}  // namespace testing

}  // namespace photoleaf
