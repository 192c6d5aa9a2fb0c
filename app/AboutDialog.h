// The About box: name, version and build, maker, and a support address to write to. It fades in
// over one second.
#pragma once

#include <QDialog>

class QTimer;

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

 private:
  void FadeStep();

  QTimer* fade_;
  int opacity_ = 0;
};

}  // namespace photoleaf
