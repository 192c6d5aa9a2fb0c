// Writes the application icon as PNG files (photoleaf-<size>.png) into the folder given, for the
// desktop's icon theme; the pictures come from the same drawing code as the window's icon.
#include <QDir>
#include <QGuiApplication>

#include "Artwork.h"

int main(int argc, char* argv[]) {
  // No screen is needed to draw into pictures.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc < 2) return 2;
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (int size : {16, 32, 48, 128, 256}) {
    const QPixmap icon =
        photoleaf::artwork::Pixmap(photoleaf::artwork::Picture::App, QSize(size, size));
    if (!icon.save(folder.filePath(QStringLiteral("photoleaf-%1.png").arg(size)))) return 1;
  }
  return 0;
}
