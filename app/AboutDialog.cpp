#include "AboutDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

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
  fade_ = new QTimer(this);
  fade_->setInterval(kFadeStepMilliseconds);
  connect(fade_, &QTimer::timeout, this, &TAboutDialog::FadeStep);
  fade_->start();
}

QString TAboutDialog::VersionLine() {
  return QStringLiteral("Standard Version %1 (Build %2)").arg(kProductVersion, kBuildVersion);
}

void TAboutDialog::FadeStep() {
  opacity_ += kFadeStep;
  if (opacity_ >= kFadeLast) {
    fade_->stop();
    opacity_ = 255;
  }
  setWindowOpacity(opacity_ / 255.0);
}

}  // namespace photoleaf
