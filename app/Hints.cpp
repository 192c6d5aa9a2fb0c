#include "Hints.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace photoleaf {

THintParts SplitHint(const QString& hint) {
  const qsizetype first = hint.indexOf(QLatin1Char('`'));
  if (first < 0) return {QString(), hint};
  const qsizetype second = hint.indexOf(QLatin1Char('`'), first + 1);
  const qsizetype textLength = second < 0 ? -1 : second - first - 1;
  return {hint.left(first), hint.mid(first + 1, textLength)};
}

QString HintHtml(const QString& heading, const QString& text, const QString& pictureHtml) {
  QString html;
  if (!heading.isEmpty()) html += QStringLiteral("<b>%1</b>").arg(heading.toHtmlEscaped());
  if (!pictureHtml.isEmpty()) {
    if (!html.isEmpty()) html += QStringLiteral("<br/>");
    html += pictureHtml;
  }
  if (!text.isEmpty()) {
    if (!html.isEmpty()) html += QStringLiteral("<br/>");
    html += text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
  }
  // Rich text keeps the heading bold; the wrapper makes Qt treat even a plain hint as such.
  return QStringLiteral("<qt>%1</qt>").arg(html);
}

QString HintHtml(const QString& hint) {
  const THintParts parts = SplitHint(hint);
  return HintHtml(parts.Heading, parts.Text);
}

void THintPresenter::Watch(QWidget* widget) {
  if (widget != nullptr) widget->installEventFilter(this);
}

bool THintPresenter::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return false;
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::ToolTip: {
      if (widget->toolTip().isEmpty() || !widget->isVisible()) return false;
      const QPoint at = event->type() == QEvent::ToolTip
                            ? static_cast<QHelpEvent*>(event)->globalPos()
                            : static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
      QToolTip::showText(at, widget->toolTip(), widget, widget->rect(), kHintShowMilliseconds);
      return event->type() == QEvent::ToolTip;
    }
    case QEvent::Leave:
      QToolTip::hideText();
      return false;
    default:
      return false;
  }
}

}  // namespace photoleaf
