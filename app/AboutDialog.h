// The About box: name, version and build, maker, and a support address to write to. It fades in
// over one second.
#pragma once

#include <QDialog>

class QPropertyAnimation;

namespace photoleaf {

class TAboutDialog : public QDialog {
  Q_OBJECT

 public:
  // The fade: ten steps of 25 (of 255) every 100 ms, then fully opaque.
  static constexpr int kFadeStepMilliseconds = 100;
  static constexpr int kFadeStep = 25;
  static constexpr int kFadeLast = 250;

  explicit TAboutDialog(QWidget* parent = nullptr);

  // "Standard Version <product> (Build <build>)".
  static QString VersionLine();

  // The fade-in of the window's opacity: it runs from each show until opaque, or until closed.
  QPropertyAnimation* Fade() const { return fade_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPropertyAnimation* fade_;
};

}  // namespace photoleaf
