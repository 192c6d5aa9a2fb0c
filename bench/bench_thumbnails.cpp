// The page list with thumbnails under a large folder: the main window (offscreen) adds a folder
// of N real JPEG pictures with Add Folder, then is scrolled from top to bottom a page at a time,
// with thumbnails and, as the baseline measured in the same run, without them (same rows, no
// pictures asked for). Each run is a child process of its own, the two kinds alternating.
//
// Measured: the time from Add Folder to a responsive window (the grid painted and a zero-timer
// firing within kResponsiveMs), the time until the thumbnails of the rows on screen are drawn, the
// longest the event loop was held by one event while scrolling (a paint, or taking in thumbnails
// that arrived) and the window's busy time per step, the time a step takes to be painted, and the
// child's peak RSS.
//
//   bench_thumbnails [N=10000] [ROUNDS=3] [FOLDER=/tmp]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "MainWindow.h"
#include "PageGrid.h"
#include "PageListModel.h"
#include "ThumbnailCache.h"
#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Jpeg.h"

namespace {

namespace fs = std::filesystem;

// A window whose zero-timer fires within this is taken to answer the user at once.
constexpr double kResponsiveMs = 10.0;

// ---- the pictures ------------------------------------------------------------------------------

// A photograph's worth of detail: smooth light, a few shapes and some grain, so the file size and
// the decoding work are those of a real picture of this size.
platform::Bitmap Photo(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> grain(-12, 12);
  platform::Bitmap bitmap(width, height, platform::PixelFormat::k24Bit);
  struct Disc {
    double x, y, r;
    int red, green, blue;
  };
  std::vector<Disc> discs;
  for (int i = 0; i < 12; ++i) {
    discs.push_back({static_cast<double>(random() % width), static_cast<double>(random() % height),
                     static_cast<double>(20 + random() % (height / 4)),
                     static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                     static_cast<int>(random() % 256)});
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int x = 0; x < width; ++x) {
      int c[3] = {60 + 150 * x / width, 90 + 120 * y / height, 200 - 100 * x / width};
      for (const Disc& d : discs) {
        if (std::hypot(x - d.x, y - d.y) < d.r) {
          c[0] = (c[0] + d.red) / 2;
          c[1] = (c[1] + d.green) / 2;
          c[2] = (c[2] + d.blue) / 2;
        }
      }
      for (int k = 0; k < 3; ++k) {
        row[x * 3 + k] = static_cast<uint8_t>(std::clamp(c[k] + grain(random), 0, 255));
      }
    }
  }
  return bitmap;
}

// `jpeg` with an APPn or COM segment holding `payload` right after its start marker.
std::string WithSegment(const std::string& jpeg, int code, const std::string& payload) {
  const size_t length = payload.size() + 2;
  std::string segment = {'\xFF', static_cast<char>(code), static_cast<char>(length >> 8),
                         static_cast<char>(length & 0xFF)};
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

// An Exif block whose IFD0 holds only Orientation = `value` (big-endian TIFF).
std::string ExifOrientation(int value) {
  return std::string("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 23) +
         static_cast<char>(value) + std::string("\0\0\0\0\0\0", 6);
}

// N distinct files in `folder`, copies of a few pictures as a camera folder would hold them
// (landscape, portrait turned by EXIF, a larger one, a smaller one), each made different by a
// comment. Returns the bytes written.
uint64_t WritePictures(const fs::path& folder, int count) {
  const std::vector<std::string> sources = {
      platform::EncodeJpeg(Photo(800, 600, 1), 85),
      WithSegment(platform::EncodeJpeg(Photo(800, 600, 2), 85), 0xE1, ExifOrientation(6)),
      platform::EncodeJpeg(Photo(1024, 683, 3), 88),
      platform::EncodeJpeg(Photo(640, 480, 4), 80),
  };
  uint64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
    const std::string picture = WithSegment(sources[static_cast<size_t>(i) % sources.size()], 0xFE,
                                            "picture " + std::to_string(i));
    std::ofstream(folder / name, std::ios::binary) << picture;
    bytes += picture.size();
  }
  return bytes;
}

// ---- one run, in a child process ---------------------------------------------------------------

struct Figures {
  double addSeconds = 0;         // Add Folder itself (it reads and lists the folder at once)
  double responsiveSeconds = 0;  // from the start of Add Folder to a responsive window
  double drawnSeconds = 0;       // ... to the thumbnails of the rows on screen drawn
  double worstStallMs = 0;       // the longest single event while scrolling, wall clock
  double worstStallCpuMs = 0;    // ... in the window thread's processor time
  double busyCpuMsPerStep = 0;   // the window thread's processor time in events, per scroll step
  double eventsPerStep = 0;
  double stepMs = 0;  // from moving the scroll bar to the new rows painted, mean
  int steps = 0;
  int rows = 0;
  int decodes = 0;
  double cacheMb = 0;
};

// The processor time of the calling thread, in milliseconds: unlike the wall clock, not stretched
// by other programs on a busy machine.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times every event the application dispatches from its loop (nested ones count with theirs), on
// the wall clock and in the window thread's processor time.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0 || !recording_) {
      ++depth_;
      const bool handled = QApplication::notify(receiver, event);
      --depth_;
      return handled;
    }
    QElapsedTimer clock;
    clock.start();
    const double cpu = ThreadCpuMs();
    ++depth_;
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const double cpuMs = ThreadCpuMs() - cpu;
    longestMs_ = std::max(longestMs_, ms);
    longestCpuMs_ = std::max(longestCpuMs_, cpuMs);
    busyCpuMs_ += cpuMs;
    ++events_;
    return handled;
  }
  void Record(bool on) {
    recording_ = on;
    longestMs_ = longestCpuMs_ = busyCpuMs_ = 0;
    events_ = 0;
  }
  double LongestMs() const { return longestMs_; }
  double LongestCpuMs() const { return longestCpuMs_; }
  double BusyCpuMs() const { return busyCpuMs_; }
  int Events() const { return events_; }

 private:
  int depth_ = 0;
  bool recording_ = false;
  double longestMs_ = 0;
  double longestCpuMs_ = 0;
  double busyCpuMs_ = 0;
  int events_ = 0;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int Paints() const { return paints_; }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  int paints_ = 0;
};

// Runs the loop until `paints` has counted one more paint than `before`.
void WaitForPaint(const PaintCounter& paints, int before) {
  while (paints.Paints() <= before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// How long a zero-timer posted now takes to fire: what the user waits for an answer.
double ZeroTimerMs() {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  double ms = 0;
  QTimer::singleShot(0, &loop, [&]() {
    ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    loop.quit();
  });
  loop.exec();
  return ms;
}

bool RowsOnScreenDrawn(photoleaf::TPageGrid& grid) {
  const auto* model = qobject_cast<photoleaf::TPageListModel*>(grid.model());
  if (model == nullptr || model->Thumbnails() == nullptr) return true;
  const int first = grid.rowAt(0);
  int last = grid.rowAt(grid.viewport()->height() - 1);
  if (last < 0) last = model->rowCount() - 1;
  for (int row = std::max(first, 0); row <= last; ++row) {
    const int state =
        model->index(row, 1).data(photoleaf::TPageListModel::ThumbnailStateRole).toInt();
    if (state == static_cast<int>(photoleaf::TThumbnailCache::TState::Loading)) return false;
  }
  return true;
}

Figures Run(bool thumbnails, const std::string& folder) {
  int argc = 1;
  char name[] = "bench_thumbnails";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication application(argc, argv);
  // Settings of its own, never the user's.
  QTemporaryDir settings;
  QDir(settings.path()).mkpath(QStringLiteral("exe"));
  QFile install(settings.filePath(QStringLiteral("exe/Install.ini")));
  install.open(QIODevice::WriteOnly);
  install.write("[Install]\nDBFolder=" + QFile::encodeName(settings.filePath("data")) + "/\n");
  install.close();

  photoleaf::TMainWindow window(conversion::TSettings(
      QFile::encodeName(settings.filePath(QStringLiteral("exe"))).toStdString() + "/"));
  photoleaf::TPageGrid& grid = *window.Grid();
  auto* model = qobject_cast<photoleaf::TPageListModel*>(grid.model());
  photoleaf::TThumbnailCache* cache = model->Thumbnails();
  if (!thumbnails) model->SetThumbnails(nullptr);
  window.resize(1000, 700);
  window.show();
  while (!window.windowHandle()->isExposed()) QCoreApplication::processEvents();
  for (int i = 0; i < 5; ++i) ZeroTimerMs();

  const PaintCounter paints(grid.viewport());
  Figures figures;
  QElapsedTimer clock;
  clock.start();
  window.SetNextFolder(QFile::decodeName(folder.c_str()));
  window.AddFolder();
  figures.addSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  figures.rows = window.Pages().Count();
  WaitForPaint(paints, paints.Paints());
  while (ZeroTimerMs() >= kResponsiveMs) {
  }
  figures.responsiveSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  while (!RowsOnScreenDrawn(grid)) {
    QEventLoop wait;
    QTimer::singleShot(1, &wait, &QEventLoop::quit);
    wait.exec();
  }
  ZeroTimerMs();  // the paint that shows them
  figures.drawnSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;

  // Top to bottom a page at a time, each step as soon as the last one is painted: no step waits
  // for pictures.
  QScrollBar* bar = grid.verticalScrollBar();
  bar->setValue(0);
  WaitForPaint(paints, paints.Paints());
  application.Record(true);
  QElapsedTimer scrolling;
  scrolling.start();
  for (int value = bar->pageStep();; value += bar->pageStep()) {
    const int before = paints.Paints();
    bar->setValue(std::min(value, bar->maximum()));
    WaitForPaint(paints, before);
    ++figures.steps;
    if (value >= bar->maximum()) break;
  }
  figures.stepMs = static_cast<double>(scrolling.nsecsElapsed()) / 1e6 / figures.steps;
  figures.worstStallMs = application.LongestMs();
  figures.worstStallCpuMs = application.LongestCpuMs();
  figures.busyCpuMsPerStep = application.BusyCpuMs() / figures.steps;
  figures.eventsPerStep = static_cast<double>(application.Events()) / figures.steps;
  application.Record(false);
  if (cache != nullptr) {
    figures.decodes = thumbnails ? cache->Decodes() : 0;
    figures.cacheMb = thumbnails ? static_cast<double>(cache->Bytes()) / 1e6 : 0;
  }
  return figures;
}

struct Measure {
  Figures figures;
  double peakMb = 0;
};

Measure InChild(bool thumbnails, const std::string& folder) {
  int channel[2];
  if (pipe(channel) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    const Figures figures = Run(thumbnails, folder);
    if (write(channel[1], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) {
      _exit(1);
    }
    _exit(0);
  }
  close(channel[1]);
  Measure measure;
  const bool got = read(channel[0], &measure.figures, sizeof measure.figures) ==
                   static_cast<ssize_t>(sizeof measure.figures);
  close(channel[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a run failed\n");
    std::exit(1);
  }
  measure.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return measure;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
  const fs::path folder = base / ("photoleaf-bench-thumbnails-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const uint64_t bytes = WritePictures(folder, count);
  std::printf("%d pictures (800 x 600 to 1024 x 683, %.0f MB in all), %d rounds\n", count,
              static_cast<double>(bytes) / 1e6, rounds);

  std::vector<Measure> with, without;
  for (int r = 0; r < rounds; ++r) {
    // Alternate which goes first.
    for (const bool thumbnails : {r % 2 == 0, r % 2 != 0}) {
      (thumbnails ? with : without).push_back(InChild(thumbnails, folder.string()));
    }
  }
  const auto median = [](const std::vector<Measure>& runs, auto field) {
    std::vector<double> values;
    for (const Measure& m : runs) values.push_back(field(m));
    return bench::Median(values);
  };
  struct Row {
    const char* name;
    double (*field)(const Measure&);
  };
  const Row rows[] = {
      {"Add Folder returns, s", [](const Measure& m) { return m.figures.addSeconds; }},
      {"responsive after, s", [](const Measure& m) { return m.figures.responsiveSeconds; }},
      {"rows on screen drawn, s", [](const Measure& m) { return m.figures.drawnSeconds; }},
      {"scroll: longest event, ms", [](const Measure& m) { return m.figures.worstStallMs; }},
      {"scroll: longest event CPU, ms", [](const Measure& m) { return m.figures.worstStallCpuMs; }},
      {"scroll: CPU per step, ms", [](const Measure& m) { return m.figures.busyCpuMsPerStep; }},
      {"scroll: events per step", [](const Measure& m) { return m.figures.eventsPerStep; }},
      {"scroll: step painted, ms", [](const Measure& m) { return m.figures.stepMs; }},
      {"peak RSS, MB", [](const Measure& m) { return m.peakMb; }},
  };
  std::printf("%-30s %14s %14s %8s\n", "median of the runs", "no thumbnails", "thumbnails",
              "ratio");
  for (const Row& row : rows) {
    const double a = median(without, row.field);
    const double b = median(with, row.field);
    std::printf("%-30s %14.3f %14.3f %8.2f\n", row.name, a, b, a > 0 ? b / a : 0.0);
  }
  const Measure& last = with.back();
  std::printf("rows %d, scroll steps %d; thumbnails decoded %d, kept %.1f MB (last run)\n",
              last.figures.rows, last.figures.steps, last.figures.decodes, last.figures.cacheMb);
  fs::remove_all(folder);
  return 0;
}
