#include "StandardDialogs.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QUrl>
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

void SetStandardFont(QWidget& window) {
  QFont font = QApplication::font();
  font.setPointSize(8);
  window.setFont(font);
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
  setFixedSize(391, 146);

  auto* picture = new QLabel(this);
  picture->setGeometry(8, 10, 97, 97);
  picture->setPixmap(artwork::QuestionPicture(QSize(97, 97)));
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);

  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("lblMessage"));
  message_->setGeometry(113, 16, 248, 81);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont messageFont = font();
  messageFont.setPointSize(10);
  messageFont.setBold(true);
  message_->setFont(messageFont);

  ok_ = new QPushButton(this);
  ok_->setObjectName(QStringLiteral("btnOK"));
  ok_->setGeometry(111, 113, 75, 23);
  QFont okFont = font();
  okFont.setBold(true);
  ok_->setFont(okFont);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("btnCancel"));
  cancel_->setGeometry(202, 113, 75, 23);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Esc rejects through QDialog itself; Enter presses the default button.
  ok_->setFocus();
}

void TConfirmDialog::SetTexts(const QString& title, const QString& message,
                              const QString& okCaption, const QString& cancelCaption) {
  setWindowTitle(title);
  message_->setText(message);
  ok_->setText(okCaption);
  cancel_->setText(cancelCaption);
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
