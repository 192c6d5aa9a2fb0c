#include "Application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "AppInfo.h"
#include "Artwork.h"
#include "MainWindow.h"
#include "PageGrid.h"
#include "SingleInstance.h"

namespace photoleaf {

// Off unless asked for (QT_LOGGING_RULES="photoleaf.open.info=true"); the tests read it.
Q_LOGGING_CATEGORY(lcOpen, "photoleaf.open", QtWarningMsg)

namespace {

// The files and folders named on the command line, as absolute paths: a later start hands them
// to a process whose working folder is another. A file manager may also pass file: addresses.
QStringList AbsolutePaths(const QStringList& arguments) {
  QStringList paths;
  const QDir current = QDir::current();
  for (const QString& argument : arguments) {
    const QString path =
        argument.startsWith(QLatin1String("file://")) ? QUrl(argument).toLocalFile() : argument;
    paths.append(QDir::cleanPath(current.absoluteFilePath(path)));
  }
  return paths;
}

void OpenPaths(TMainWindow& window, const QStringList& paths) {
  window.OpenPaths(paths);
  qCInfo(lcOpen) << "pages listed:" << window.Pages().Count();
}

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
  QGuiApplication::setDesktopFileName(QStringLiteral("example.velmora.Photoleaf"));
  QApplication::setWindowIcon(artwork::Icon(artwork::Picture::App));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Turns an ordered list of JPEG pictures into one PDF document."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(
      QStringLiteral("paths"),
      QStringLiteral("JPEG pictures and folders of pictures to add to the list."),
      QStringLiteral("[paths...]"));
  // Ends the program with a message on a wrong option, or after --help and --version.
  parser.process(application);
  const QStringList paths = AbsolutePaths(parser.positionalArguments());

  TSingleInstance instance(kInstanceName);
  switch (instance.Start(paths)) {
    case TSingleInstance::TStart::First:
      break;
    case TSingleInstance::TStart::HandedOver:
      return 0;
    case TSingleInstance::TStart::NotAnswered:
      // Raising the window is a courtesy; files the user asked for must not vanish silently.
      if (paths.isEmpty()) return 0;
      std::fprintf(stderr,
                   "photoleaf: Velmora Photoleaf is already running but did not answer; the "
                   "files were not added. Add them from its window.\n");
      return 1;
  }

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
  // Queued, so the messages about the files come from the main loop, not from the socket's
  // handler.
  QObject::connect(
      &instance, &TSingleInstance::openRequested, &window,
      [&window](const QStringList& handed) {
        window.BringToFront();
        OpenPaths(window, handed);
      },
      Qt::QueuedConnection);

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
  if (!paths.isEmpty()) {
    // Once the window is up, so the messages about the files have a window to stand over.
    QTimer::singleShot(0, &window, [&window, &paths]() { OpenPaths(window, paths); });
  }
  return application.exec();
}

}  // namespace photoleaf
