#include "AboutDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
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

  // Drawn once the dialog's width is known; it never asks for width of its own.
  auto* banner = new QLabel(this);
  banner->setObjectName(QStringLiteral("lblBanner"));
  banner->setFixedHeight(64);
  banner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  auto addLabel = [this](const QString& name, const QString& text) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    return label;
  };
  QLabel* title = addLabel(QStringLiteral("lblName"), kAppTitle);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  QLabel* version = addLabel(QStringLiteral("lblVersion"), VersionLine());
  QLabel* copyright = addLabel(QStringLiteral("lblCopyright"), kCopyright);
  QLabel* company = addLabel(QStringLiteral("lblCompany"), kCompanyName);
  QLabel* support = addLabel(QStringLiteral("lblSupport"), QStringLiteral("Support Email"));
  support->setMinimumWidth(Scaled(88));

  auto* email = NewLinkLabel(this, QStringLiteral("mailto:") + kSupportEmail, kSupportEmail,
                             QStringLiteral("navy"));
  email->setObjectName(QStringLiteral("lblEmail"));
  email->setMinimumWidth(Scaled(199));

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  FitButton(*ok, QSize(75, 23));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // The banner across the top, the lines below it one under the other, OK at the bottom right.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(banner);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 4, 17, 17);
  body->setSpacing(Scaled(11));
  for (QLabel* line : {title, version, copyright, company}) body->addWidget(line);
  auto* supportRow = new QHBoxLayout;
  supportRow->setSpacing(0);
  supportRow->addWidget(support);
  supportRow->addWidget(email, 1);
  body->addLayout(supportRow);
  body->addStretch(1);
  body->addWidget(ok, 0, Qt::AlignRight);
  layout->addLayout(body, 1);
  FixDialogSize(*this, QSize(336, 231));
  banner->setPixmap(artwork::AboutBanner(QSize(width(), banner->height())));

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
