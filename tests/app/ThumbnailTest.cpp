// Thumbnails in the page list, with real files written by the test: they arrive upright and in
// proportion and are drawn in the grid, unreadable files show the mark and say why, a file is
// decoded once until it changes, only rows on screen are worked on (newest request first), memory
// stays bounded, and a window closed with work under way goes cleanly.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <optional>

#include "AppTestSupport.h"
#include "PageGrid.h"
#include "PageListModel.h"
#include "StandardDialogs.h"
#include "ThumbnailCache.h"
#include "photoleaf/platform/Bmp.h"
#include "photoleaf/platform/Jpeg.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

using apptest::WindowFixture;
using photoleaf::TMainWindow;
using photoleaf::TPageListModel;
using photoleaf::TThumbnailCache;
using TState = photoleaf::TThumbnailCache::TState;

namespace {

TThumbnailCache* Cache(TMainWindow& window) {
  return qobject_cast<TPageListModel*>(window.Grid()->model())->Thumbnails();
}

TState StateOf(TMainWindow& window, int row) {
  return static_cast<TState>(window.Grid()
                                 ->model()
                                 ->index(row, conversion::TJPGFileDataSource::kFileNameColumn)
                                 .data(TPageListModel::ThumbnailStateRole)
                                 .toInt());
}

// A JPEG of `bitmap` at `path`, with an EXIF orientation when one is given.
QString WriteJpeg(const QString& path, const platform::Bitmap& bitmap, int orientation = 0,
                  bool progressive = false) {
  const std::string local = QFile::encodeName(path).toStdString();
  fixtures::WriteJpeg(local, bitmap, false, 90, progressive);
  if (orientation != 0) {
    testsupport::WriteFile(
        local, fixtures::WithSegment(testsupport::ReadFile(local), 0xE1,
                                     fixtures::ExifOrientationPayload(orientation, true)));
  }
  return path;
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// The part of a thumbnail's square that is not transparent: the picture and its frame.
QRect PictureArea(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage();
  QRect area;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) area |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

// Where the pixels of about `colour` lie in `region` of `image`: their centre, and how many.
struct Spot {
  QPointF centre;
  int count = 0;
};
Spot Find(const QImage& image, const QRect& region, QColor colour) {
  Spot spot;
  QPointF sum;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (qAbs(c.red() - colour.red()) < 60 && qAbs(c.green() - colour.green()) < 60 &&
          qAbs(c.blue() - colour.blue()) < 60) {
        sum += QPointF(x, y);
        ++spot.count;
      }
    }
  }
  if (spot.count > 0) spot.centre = sum / spot.count;
  return spot;
}

QColor Quadrant(int row, int column) {
  const platform::Rgb c = fixtures::kQuadrantColours[row][column];
  return QColor(c.r, c.g, c.b);
}

// The grid as drawn, and the thumbnail square at the left of `row`'s file cell.
std::pair<QImage, QRect> DrawnThumbnail(TMainWindow& window, int row) {
  photoleaf::TPageGrid* grid = window.Grid();
  const QRect cell =
      grid->visualRect(grid->model()->index(row, conversion::TJPGFileDataSource::kFileNameColumn));
  const QImage drawn = grid->viewport()->grab().toImage();
  return {drawn,
          QRect(cell.left(), cell.top(), photoleaf::TPageGrid::kThumbnailSide + 12, cell.height())
              .intersected(drawn.rect())};
}

}  // namespace

class ThumbnailTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { photoleaf::testing::ClearAnswers(); }

  void arriveUprightInProportion() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    // Stored wide and tagged to be turned a quarter clockwise: upright it is tall.
    const QString turned =
        WriteJpeg(fixture.Path("turned.jpg"), fixtures::Quadrants(96, 48), /*orientation=*/6);
    const QString wide = WriteJpeg(fixture.Path("wide.jpg"), fixtures::Quadrants(96, 48));
    const QString bitmap = fixture.Path("drawing.bmp");
    WriteBytes(bitmap, QByteArray::fromStdString(platform::WriteBmp(fixtures::Gradient(60, 90))));
    fixture.AddPictures({"turned.jpg", "wide.jpg", "drawing.bmp"});
    for (int row = 0; row < 3; ++row) QTRY_COMPARE(StateOf(window, row), TState::Ready);

    // In the square: the picture fitted to 46 pixels (a pixel of frame around it), in proportion.
    const auto area = [&](const QString& path) {
      return PictureArea(Cache(window)->Peek(path).pixmap).adjusted(1, 1, -1, -1).size();
    };
    QCOMPARE(area(turned), QSize(23, 46));
    QCOMPARE(area(wide), QSize(46, 23));
    QCOMPARE(area(bitmap), QSize(31, 46));

    // Drawn in the grid, upright: the stored bottom-left quarter (blue) is now top left, the
    // stored top-left (red) top right, bottom-right (yellow) bottom left, top-right (green)
    // bottom right.
    const auto [drawn, square] = DrawnThumbnail(window, 0);
    const Spot red = Find(drawn, square, Quadrant(0, 0));
    const Spot green = Find(drawn, square, Quadrant(0, 1));
    const Spot blue = Find(drawn, square, Quadrant(1, 0));
    const Spot yellow = Find(drawn, square, Quadrant(1, 1));
    for (const Spot& spot : {red, green, blue, yellow}) QVERIFY(spot.count > 100);
    QVERIFY(blue.centre.x() < red.centre.x());
    QVERIFY(yellow.centre.x() < green.centre.x());
    QVERIFY(blue.centre.y() < yellow.centre.y());
    QVERIFY(red.centre.y() < green.centre.y());
  }

  void unreadableShowsTheMark_data() {
    QTest::addColumn<QByteArray>("bytes");  // what the file holds when it is added
    QTest::addColumn<bool>("deleted");      // removed from the disk after it was added
    QTest::addColumn<QString>("reason");
    const std::string jpeg = platform::EncodeJpeg(fixtures::Gradient(64, 48), 90);
    QTest::newRow("not a picture")
        << QByteArray("GIF89a, no JPEG at all") << false << "Not a JPEG file";
    QTest::newRow("cut short") << QByteArray::fromStdString(jpeg.substr(0, jpeg.size() / 2))
                               << false << "Premature end of JPEG file";
    QTest::newRow("empty") << QByteArray() << false << "empty";
    QTest::newRow("deleted after adding")
        << QByteArray::fromStdString(jpeg) << true << "No such file or directory";
  }

  void unreadableShowsTheMark() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, deleted);
    QFETCH(QString, reason);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    Cache(window)->SetPausedForTesting(true);
    WriteBytes(fixture.Path("picture.jpg"), bytes);
    fixture.AddPictures({"picture.jpg"});
    if (deleted) QVERIFY(QFile::remove(fixture.Path("picture.jpg")));
    Cache(window)->SetPausedForTesting(false);
    QTRY_COMPARE(StateOf(window, 0), TState::Unreadable);

    // The red disc of the mark is drawn where the thumbnail would be.
    const auto [drawn, square] = DrawnThumbnail(window, 0);
    QVERIFY(Find(drawn, square, QColor(210, 50, 45)).count > 50);

    // The tool tip says why.
    photoleaf::TPageGrid* grid = window.Grid();
    const QRect cell = grid->visualRect(grid->model()->index(0, 1));
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid->viewport(), &help);
    QVERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(QStringLiteral("cannot be read")),
             qPrintable(QToolTip::text()));
    QVERIFY2(QToolTip::text().contains(reason), qPrintable(QToolTip::text()));
    QToolTip::hideText();
  }

  void keptUntilTheFileChanges() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    TThumbnailCache* cache = Cache(window);
    fixture.AddPictures({"a.jpg"});
    QTRY_COMPARE(StateOf(window, 0), TState::Ready);
    QTRY_COMPARE(cache->Busy(), 0);
    const int decodes = cache->Decodes();

    // Looked at again (as when the window comes back to the front): unchanged, not decoded.
    cache->Recheck();
    window.Grid()->viewport()->repaint();
    QCOMPARE(cache->Busy(), 1);
    QTRY_COMPARE(cache->Busy(), 0);
    QCOMPARE(cache->Decodes(), decodes);

    // Removed and added again: shown at once from the cache.
    window.Grid()->FocusRow(0);
    photoleaf::testing::SetNextAnswer(true);
    window.Remove();
    QCOMPARE(window.Pages().Count(), 0);
    fixture.AddPictures({"a.jpg"});
    window.Grid()->viewport()->repaint();
    QCOMPARE(StateOf(window, 0), TState::Ready);
    QCOMPARE(cache->Busy(), 0);
    QCOMPARE(cache->Decodes(), decodes);
  }

  void changedFileIsDecodedAgain_data() {
    QTest::addColumn<bool>("newPicture");  // else the same bytes with a later time
    QTest::newRow("new picture, new size") << true;
    QTest::newRow("same size, new time") << false;
  }

  void changedFileIsDecodedAgain() {
    QFETCH(bool, newPicture);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    TThumbnailCache* cache = Cache(window);
    const QString path = WriteJpeg(fixture.Path("a.jpg"), fixtures::Quadrants(96, 48));
    fixture.AddPictures({"a.jpg"});
    QTRY_COMPARE(StateOf(window, 0), TState::Ready);
    QTRY_COMPARE(cache->Busy(), 0);
    const int decodes = cache->Decodes();
    const qint64 sizeBefore = QFileInfo(path).size();
    const QDateTime timeBefore = QFileInfo(path).lastModified();

    if (newPicture) {
      WriteJpeg(path, fixtures::Quadrants(50, 100));
      QVERIFY(QFileInfo(path).size() != sizeBefore);
    } else {
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(timeBefore.addSecs(10), QFileDevice::FileModificationTime));
    }
    cache->Recheck();
    window.Grid()->viewport()->repaint();
    QTRY_COMPARE(cache->Decodes(), decodes + 1);
    QTRY_COMPARE(cache->Busy(), 0);
    const QSize area = PictureArea(cache->Peek(path).pixmap).adjusted(1, 1, -1, -1).size();
    QCOMPARE(area, newPicture ? QSize(23, 46) : QSize(46, 23));
  }

  void onlyRowsOnScreenAreMade() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    TThumbnailCache* cache = Cache(window);
    cache->SetPausedForTesting(true);
    const QByteArray jpeg =
        QByteArray::fromStdString(platform::EncodeJpeg(fixtures::Quadrants(64, 48), 80));
    QStringList names;
    for (int i = 0; i < 300; ++i) {
      names.append(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
      WriteBytes(fixture.Path(names.last()), jpeg);
    }
    fixture.AddPictures(names);
    photoleaf::TPageGrid* grid = window.Grid();
    grid->viewport()->repaint();
    // Adding focuses the last row, so the end of the list is on screen.
    const int onScreen = grid->viewport()->height() / grid->rowHeight(0) + 2;
    QVERIFY(cache->Busy() > 0);
    QVERIFY(cache->Busy() <= onScreen);
    cache->SetPausedForTesting(false);
    QTRY_COMPARE(cache->Busy(), 0);
    QCOMPARE(StateOf(window, 299), TState::Ready);
    QCOMPARE(StateOf(window, 0), TState::Loading);
    QVERIFY(cache->Decodes() <= onScreen);

    grid->scrollToTop();
    QTRY_COMPARE(StateOf(window, 0), TState::Ready);
    QTRY_COMPARE(cache->Busy(), 0);
    QCOMPARE(StateOf(window, 150), TState::Loading);
  }

  void newestRequestFirstOldestDropped() {
    testsupport::TempDir dir;
    const QByteArray jpeg =
        QByteArray::fromStdString(platform::EncodeJpeg(fixtures::Gradient(32, 24), 80));
    QStringList paths;
    for (int i = 0; i < 10; ++i) {
      paths.append(QString::fromStdString(dir.File("p" + std::to_string(i) + ".jpg")));
      WriteBytes(paths.last(), jpeg);
    }
    TThumbnailCache cache({.threads = 1, .maxPending = 4});
    QList<int> arrived;
    connect(&cache, &TThumbnailCache::thumbnailChanged, this,
            [&arrived](const QString&, int tag) { arrived.append(tag); });
    cache.SetPausedForTesting(true);
    for (int i = 0; i < 10; ++i) QCOMPARE(cache.Request(paths[i], i).state, TState::Loading);
    QCOMPARE(cache.Busy(), 4);
    cache.SetPausedForTesting(false);
    QTRY_COMPARE(cache.Busy(), 0);
    QCOMPARE(arrived, QList<int>({9, 8, 7, 6}));
    QCOMPARE(cache.Decodes(), 4);
    // A dropped request is made when it is asked for again.
    QCOMPARE(cache.Peek(paths[0]).state, TState::Loading);
    cache.Request(paths[0], 0);
    QTRY_COMPARE(cache.Peek(paths[0]).state, TState::Ready);
    QCOMPARE(cache.Decodes(), 5);
  }

  void memoryIsBounded() {
    testsupport::TempDir dir;
    const QByteArray jpeg =
        QByteArray::fromStdString(platform::EncodeJpeg(fixtures::Gradient(64, 64), 80));
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
      paths.append(QString::fromStdString(dir.File("p" + std::to_string(i) + ".jpg")));
      WriteBytes(paths.last(), jpeg);
    }
    TThumbnailCache cache({.byteLimit = 1, .keepRecent = 2, .threads = 1});
    for (const QString& path : paths) {
      cache.Request(path, 0);
      QTRY_COMPARE(cache.Peek(path).state, TState::Ready);
    }
    // Only the two most recent are kept; the first is made again when it is shown again.
    QCOMPARE(cache.Peek(paths[0]).state, TState::Loading);
    QCOMPARE(cache.Peek(paths[1]).state, TState::Ready);
    QVERIFY(cache.Bytes() < 3 * 48 * 48 * 4);
    cache.Request(paths[0], 0);
    QTRY_COMPARE(cache.Peek(paths[0]).state, TState::Ready);
    QCOMPARE(cache.Decodes(), 4);
  }

  void closingWithWorkUnderWay() {
    std::optional<WindowFixture> fixture(std::in_place);
    TMainWindow& window = fixture->Window();
    QPointer<TThumbnailCache> cache = Cache(window);
    cache->SetPausedForTesting(true);
    QStringList names;
    for (int i = 0; i < 12; ++i) {
      names.append(QStringLiteral("big%1.jpg").arg(i));
      WriteJpeg(fixture->Path(names.last()), fixtures::Gradient(1600, 1200), 0, true);
    }
    fixture->AddPictures(names);
    window.Grid()->scrollToTop();
    window.Grid()->viewport()->repaint();
    QVERIFY(cache->Busy() > 1);
    // Closed as the user closes it, with the workers let go just before.
    photoleaf::testing::SetNextAnswer(true);
    QVERIFY(window.close());
    cache->SetPausedForTesting(false);
    fixture.reset();
    QVERIFY(cache.isNull());
    // Nothing is delivered to what is gone.
    QTest::qWait(100);
  }
};

int RunThumbnailTest(int argc, char* argv[]) {
  ThumbnailTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ThumbnailTest.moc"
