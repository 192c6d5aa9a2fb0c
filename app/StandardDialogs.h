// The small modal boxes through which the application talks to the user (a notice with OK, an
// error, a question with OK and Cancel) and the look that every window of the application shares.
// Tests replace the boxes through the seam at the bottom, so no modal loop blocks them.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace photoleaf {

// The desktop's sans font on the window, and so on every control that follows the window's font:
// 8 points at the desktop's default size, larger or smaller in proportion when the user chose
// another size for the desktop.
void SetStandardFont(QWidget& window);
// How much the standard font is larger than the windows' design font: 1 at the desktop's default.
qreal FontScale();
// A length of the design grown with the standard font (the same length at the default font).
int Scaled(int designPixels);
// Gives a dialog built with a layout a fixed size: `design` at the default font, or larger where
// its contents need more room at the current font.
void FixDialogSize(QDialog& dialog, QSize design);
// A push button at least `design` large, or as large as its caption needs.
void FitButton(QPushButton& button, QSize design);

// Read-only edit boxes get the button-face background, so they do not look like a place to type.
void SetEditReadOnly(QLineEdit& edit, bool readOnly);

// The confirmation window: a picture, a bold message, OK (default, Enter) and Cancel (Esc).
class TConfirmDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TConfirmDialog(QWidget* parent = nullptr);

  void SetTexts(const QString& title, const QString& message, const QString& okCaption,
                const QString& cancelCaption);

 private:
  // Sizes the buttons and the window for the texts at the current font.
  void FitToTexts();

  QLabel* message_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// A notice with the information icon and one OK button; returns when the user closed it.
// A label showing `text` as an underlined link in `colour` (a CSS colour name); activating it
// opens `href` with the desktop's default handler.
QLabel* NewLinkLabel(QWidget* parent, const QString& href, const QString& text,
                     const QString& colour);

void ShowInfoMessage(QWidget* owner, const QString& text);
// The same with the error icon, for failures the user should know about.
void ShowErrorMessage(QWidget* owner, const QString& text);
// Asks with the confirmation window, centred on `owner`; true when the user chose OK.
bool ShowConfirmDialog(QWidget* owner, const QString& text);

namespace testing {

enum class MessageKind { Info, Error };
using MessageSink = std::function<void(MessageKind kind, const QString& text)>;

// While a sink is set, notices and errors go to it instead of a box; an empty sink restores the
// boxes.
void SetMessageSink(MessageSink sink);
// Answers the next question without showing it (each call answers one question).
void SetNextAnswer(bool ok);
// Forgets answers not used yet.
void ClearAnswers();
// The questions that pre-set answers answered, oldest first; cleared by ClearAnswers.
QStringList AskedQuestions();

}  // namespace testing

}  // namespace photoleaf
