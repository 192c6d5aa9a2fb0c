// Hints: a heading in bold over a text, shown as soon as the pointer rests on a control and
// hidden again after ten seconds.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace photoleaf {

struct THintParts {
  QString Heading;  // empty when the hint has none
  QString Text;
};

// A hint written as "Heading`Text": the part before the first backquote is the heading, the part
// after it up to a second backquote the text. A hint without a backquote is all text.
THintParts SplitHint(const QString& hint);

// The rich text of a hint: the heading in bold, then the text; both escaped. `pictureHtml`, when
// given, is put between them (already rich text).
QString HintHtml(const QString& heading, const QString& text, const QString& pictureHtml = {});
QString HintHtml(const QString& hint);

// How long a hint stays up.
inline constexpr int kHintShowMilliseconds = 10000;

// Shows the tool tip of every widget it watches at once when the pointer enters it, for
// kHintShowMilliseconds, and hides it when the pointer leaves.
class THintPresenter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void Watch(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace photoleaf
