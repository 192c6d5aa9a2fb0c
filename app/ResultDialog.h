// Shown after a conversion that succeeded: congratulates the user and offers to open the new PDF
// file, to show it in its folder, or to fetch a free PDF reader.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace photoleaf {

class TResultDialog : public QDialog {
  Q_OBJECT

 public:
  TResultDialog(const QString& fileName, QWidget* parent = nullptr);

  QString FileName() const { return fileName_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString fileName_;
  QPushButton* openFile_;
};

}  // namespace photoleaf
