#include "AboutDialog.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QUrl>
#include <QtMath>

#include "AppInfo.h"
#include "Artwork.h"
#include "DesktopServices.h"
#include "StandardDialogs.h"

namespace photoleaf {

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutDialog"));
  SetStandardFont(*this);
  setWindowTitle(QStringLiteral("About ") + kAppTitle);
  setFixedSize(336, 231);

  auto* banner = new QLabel(this);
  banner->setGeometry(0, 0, width(), 64);
  banner->setPixmap(artwork::AboutBanner(QSize(width(), 64)));

  auto addLabel = [this](const QString& name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->move(x, y);
    label->adjustSize();
    return label;
  };
  QLabel* title = addLabel(QStringLiteral("lblName"), kAppTitle, 8, 68);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->adjustSize();
  addLabel(QStringLiteral("lblVersion"), VersionLine(), 8, 93);
  addLabel(QStringLiteral("lblCopyright"), kCopyright, 8, 118);
  addLabel(QStringLiteral("lblCompany"), kCompanyName, 8, 143);
  addLabel(QStringLiteral("lblSupport"), QStringLiteral("Support Email"), 8, 168);

  auto* email = NewLinkLabel(this, QStringLiteral("mailto:") + kSupportEmail, kSupportEmail,
                             QStringLiteral("navy"));
  email->setObjectName(QStringLiteral("lblEmail"));
  email->setGeometry(96, 168, 199, 17);

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setGeometry(244, 191, 75, 23);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // Starts invisible and becomes opaque step by step; closing meanwhile closes at once.
  setWindowOpacity(0.0);
  fade_ = new QPropertyAnimation(this, "windowOpacity", this);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->setDuration(kFadeStepMilliseconds * (kFadeLast / kFadeStep));
  QEasingCurve steps;
  steps.setCustomType([](qreal progress) -> qreal {
    if (progress >= 1.0) return 1.0;
    return qFloor(progress * (kFadeLast / kFadeStep)) * kFadeStep / 255.0;
  });
  fade_->setEasingCurve(steps);
}

void TAboutDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fade_->stop();
  setWindowOpacity(0.0);
  fade_->start();
}

void TAboutDialog::hideEvent(QHideEvent* event) {
  fade_->stop();
  QDialog::hideEvent(event);
}

QString TAboutDialog::VersionLine() {
  return QStringLiteral("Standard Version %1 (Build %2)").arg(kProductVersion, kBuildVersion);
}

}  // namespace photoleaf
