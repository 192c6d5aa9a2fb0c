#include "Application.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QTimer>

#include "AppInfo.h"
#include "Artwork.h"
#include "MainWindow.h"
#include "PageGrid.h"
#include "SingleInstance.h"

namespace photoleaf {

namespace {

void ScheduleScreenshot(TMainWindow& window, const QString& path, const QString& folder) {
  QTimer::singleShot(1000, &window, [&window, path, folder]() {
    if (!folder.isEmpty()) {
      window.AddDropped({folder});
      window.Grid()->FocusRow(qMin(2, window.Pages().Count() - 1));
    }
    // Let the window settle after the additions before it is captured.
    QTimer::singleShot(500, &window, [&window, path]() {
      const bool saved = window.grab().save(path);
      QCoreApplication::exit(saved ? 0 : 1);
    });
  });
}

}  // namespace

int RunApplication(QApplication& application) {
  QApplication::setApplicationName(QStringLiteral("photoleaf"));
  QApplication::setOrganizationName(QStringLiteral("Velmora"));
  QApplication::setApplicationVersion(kBuildVersion);
  // Ties the windows to the installed desktop entry, so the desktop shows our icon and name.
  QGuiApplication::setDesktopFileName(QStringLiteral("photoleaf"));
  QApplication::setWindowIcon(artwork::Icon(artwork::Picture::App));

  TSingleInstance instance(kInstanceName);
  if (!instance.Start()) return 0;

  const QString screenshot = qEnvironmentVariable("PHOTOLEAF_SCREENSHOT");
  // The documentation also shows the window with a large desktop font, as set in the desktop's
  // settings.
  bool pointsGiven = false;
  const double points =
      qEnvironmentVariable("PHOTOLEAF_SCREENSHOT_FONT_POINTS").toDouble(&pointsGiven);
  if (!screenshot.isEmpty() && pointsGiven && points > 0) {
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    QApplication::setFont(font);
  }

  TMainWindow window{conversion::TSettings(conversion::ExecutableFolder())};
  QObject::connect(&instance, &TSingleInstance::activationRequested, &window,
                   &TMainWindow::BringToFront);

  if (!screenshot.isEmpty()) {
    // A fixed size, so the pictures do not depend on the screen they were taken on.
    window.resize(1000, 640);
    window.show();
    ScheduleScreenshot(window, screenshot, qEnvironmentVariable("PHOTOLEAF_SCREENSHOT_FOLDER"));
  } else {
    // The restored window keeps its design size, centred; it starts maximised.
    if (const QScreen* screen = window.screen()) {
      window.move(screen->availableGeometry().center() - window.rect().center());
    }
    window.showMaximized();
  }
  return application.exec();
}

}  // namespace photoleaf
