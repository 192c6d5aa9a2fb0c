// Replaying a large metafile: a drawing of N records (polylines, polygons, Béziers, rectangles,
// ellipses; pens and brushes created, selected and deleted; saves and restores, a few clip changes
// and a few small pictures) made with the recording canvas, converted to PDF by emf2pdf, and the
// same file converted by LibreOffice and by Inkscape in the same run, each a child process whose
// wall time and peak RSS are measured. The replay alone is also timed in this process, for its
// records per second. emf2pdf runs at a quarter, a half and all of N, to show how its memory grows
// with the record count beside the PDF it holds.
//
//   bench_emf_replay [RECORDS=100000] [ROUNDS=3] [FOLDER=/tmp]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "pdf/MetafileParser.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Dib.h"
#include "photoleaf/platform/EmfReader.h"
#include "photoleaf/platform/Metafile.h"

namespace {

namespace fs = std::filesystem;
using platform::PointL;

constexpr int kWidth = 2400;  // pixels at 96 per inch: a 25 x 19 inch drawing
constexpr int kHeight = 1800;

// ---- the drawing -------------------------------------------------------------------------------

// Records `records` records (give or take the few of one step) of mixed drawing; returns the file.
std::vector<uint8_t> MixedDrawing(int records) {
  std::mt19937 random(20261213);
  const auto coordinate = [&random](int limit) {
    return static_cast<int32_t>(random() % static_cast<unsigned>(limit));
  };
  const auto colour = [&random] { return static_cast<platform::ColorRef>(random() & 0xFFFFFF); };
  platform::Bitmap tile(16, 16, platform::PixelFormat::k24Bit);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      tile.SetPixel(x, y, {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 128});
    }
  }
  const platform::Dib dib = platform::MakeDib(tile);

  platform::Metafile metafile;
  metafile.SetWidth(kWidth);
  metafile.SetHeight(kHeight);
  {
    platform::MetafileCanvas canvas(metafile, platform::ReferenceDevice(96, 96));
    int written = 0;
    int step = 0;
    while (written < records) {
      ++step;
      // A pen and a brush for every twenty shapes: created, selected, used, then deleted.
      platform::Pen pen;
      pen.width = static_cast<int32_t>(random() % 4);
      pen.color = colour();
      pen.style = step % 7 == 0 ? platform::PenStyle::kDash : platform::PenStyle::kSolid;
      const platform::ObjectHandle penHandle = canvas.CreatePen(pen);
      const platform::ObjectHandle brushHandle = canvas.CreateBrush({.color = colour()});
      canvas.SelectObject(penHandle);
      canvas.SelectObject(brushHandle);
      written += 4;
      // Every 250th step draws inside a saved state with a clip of its own; every 1000th places a
      // small picture.
      const bool clipped = step % 250 == 0;
      if (clipped) {
        canvas.SaveDC();
        const int32_t x = coordinate(kWidth - 400), y = coordinate(kHeight - 400);
        canvas.IntersectClipRect({x, y, x + 400, y + 400});
        written += 2;
      }
      if (step % 1000 == 0) {
        canvas.StretchDIBits(coordinate(kWidth - 64), coordinate(kHeight - 64), 64, 64, 0, 0, 16,
                             16, dib);
        ++written;
      }
      for (int shape = 0; shape < 20; ++shape) {
        const int32_t x = coordinate(kWidth - 120), y = coordinate(kHeight - 120);
        switch (shape % 5) {
          case 0: {
            const PointL points[] = {{x, y}, {x + 40, y + 10}, {x + 60, y + 50}, {x + 10, y + 90}};
            canvas.Polyline(points);
            break;
          }
          case 1: {
            const PointL points[] = {{x, y}, {x + 80, y + 20}, {x + 50, y + 100}, {x + 5, y + 60}};
            canvas.Polygon(points);
            break;
          }
          case 2: {
            const PointL points[] = {{x, y},
                                     {x + 30, y - 40},
                                     {x + 70, y + 80},
                                     {x + 100, y + 20},
                                     {x + 110, y + 60},
                                     {x + 60, y + 110},
                                     {x + 20, y + 100}};
            canvas.PolyBezier(points);
            break;
          }
          case 3:
            canvas.Rectangle({x, y, x + 20 + coordinate(100), y + 20 + coordinate(100)});
            break;
          default:
            canvas.Ellipse({x, y, x + 20 + coordinate(100), y + 20 + coordinate(100)});
            break;
        }
      }
      written += 20;
      if (clipped) {
        canvas.RestoreDC(-1);
        ++written;
      }
      canvas.SelectStockObject(platform::StockObject::kBlackPen);
      canvas.SelectStockObject(platform::StockObject::kWhiteBrush);
      canvas.DeleteObject(penHandle);
      canvas.DeleteObject(brushHandle);
      written += 4;
    }
  }
  return metafile.Bytes();
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

// ---- measuring ---------------------------------------------------------------------------------

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time, the waited-for descendants' included: less
                          // disturbed than the wall time by other processes on the machine
  long peakKb = 0;        // the child's, or of its descendants that it waited for, the larger
  int status = -1;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs a program as a child with its output thrown away; wall time and peak RSS through wait4.
Measure RunChild(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  Measure measure;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measure.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  measure.peakKb = usage.ru_maxrss;
  measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return measure;
}

// The replay alone, as emf2pdf drives it: the page made the frame's size, the records played, the
// document finished into memory. Returns the seconds of Play.
double ReplayInProcess(const std::vector<uint8_t>& bytes, size_t& pdfSize) {
  std::ostringstream out;
  pdf::TPDFDocument doc;
  doc.SetOutputStream(&out);
  doc.SetCompression(pdf::ctFlate);
  doc.StartGeneration();
  pdf::TPDFPage& page = *doc.CurrentPage();
  page.SetExactSize(kWidth * 0.75, kHeight * 0.75);
  pdf::TEMWParser parser(page);
  parser.SetMetafile(bytes);
  const auto start = std::chrono::steady_clock::now();
  parser.Play();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  doc.FinishGeneration();
  pdfSize = out.str().size();
  return seconds;
}

size_t RecordCount(const std::vector<uint8_t>& bytes) {
  return platform::EmfReader(bytes).Records().size();
}

double Megabytes(double bytes) {
  return bytes / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
  const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
  const fs::path folder = base / ("bench_emf_replay-" + std::to_string(getpid()));
  fs::create_directories(folder);

  // The three sizes emf2pdf converts; the largest is the one the other programs convert too.
  const std::array<int, 3> sizes{records / 4, records / 2, records};
  std::array<fs::path, 3> files;
  std::array<std::vector<uint8_t>, 3> drawings;
  for (size_t i = 0; i < sizes.size(); ++i) {
    drawings[i] = MixedDrawing(sizes[i]);
    files[i] = folder / ("mixed-" + std::to_string(sizes[i]) + ".emf");
    WriteBytes(files[i], drawings[i]);
  }
  const std::vector<uint8_t>& largest = drawings.back();
  const double largestRecords = static_cast<double>(RecordCount(largest));
  std::printf("metafile: %.0f records, %.1f MB, %d x %d pixels\n\n", largestRecords,
              Megabytes(static_cast<double>(largest.size())), kWidth, kHeight);

  // The replay in this process.
  std::vector<double> playSeconds;
  size_t pdfSize = 0;
  for (int r = 0; r < rounds; ++r) playSeconds.push_back(ReplayInProcess(largest, pdfSize));
  const double play = bench::Median(playSeconds);
  std::printf("replay in process (Play only, median of %d): %.3f s, %.0f records/s\n\n", rounds,
              play, largestRecords / play);

  // emf2pdf at each size.
  const std::string emf2pdf = PHOTOLEAF_EMF2PDF;
  std::printf("emf2pdf (median wall time of %d, largest peak RSS)\n", rounds);
  std::printf("%10s %10s %10s %10s %10s %14s %10s %16s\n", "records", "EMF MB", "PDF MB", "wall s",
              "CPU s", "records/s", "RSS MB", "RSS - PDF MB");
  Measure ours;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const fs::path pdf = folder / ("emf2pdf-" + std::to_string(sizes[i]) + ".pdf");
    std::vector<double> seconds, cpuSeconds;
    long peakKb = 0;
    for (int r = 0; r < rounds; ++r) {
      const Measure m = RunChild({emf2pdf, "-o", pdf.string(), files[i].string()});
      if (m.status != 0) {
        std::fprintf(stderr, "emf2pdf failed on %s (status %d)\n", files[i].c_str(), m.status);
        return 1;
      }
      seconds.push_back(m.seconds);
      cpuSeconds.push_back(m.cpuSeconds);
      peakKb = std::max(peakKb, m.peakKb);
    }
    const double count = static_cast<double>(RecordCount(drawings[i]));
    const double pdfBytes = static_cast<double>(fs::file_size(pdf));
    const double wall = bench::Median(seconds);
    const double cpu = bench::Median(cpuSeconds);
    const double rssMb = static_cast<double>(peakKb) / 1024.0;
    std::printf("%10.0f %10.1f %10.1f %10.3f %10.3f %14.0f %10.1f %16.1f\n", count,
                Megabytes(static_cast<double>(drawings[i].size())), Megabytes(pdfBytes), wall, cpu,
                count / wall, rssMb, rssMb - Megabytes(pdfBytes));
    if (i + 1 == sizes.size()) ours = {wall, cpu, peakKb, 0};
  }

  // The other programs, on the largest file. Each gets a run on a tiny metafile first, which
  // LibreOffice spends making its profile, and which shows what starting costs them.
  const fs::path tiny = folder / "tiny.emf";
  WriteBytes(tiny, MixedDrawing(30));
  const std::string profile = "-env:UserInstallation=file://" + (folder / "lo-profile").string();
  struct Other {
    const char* name;
    std::vector<std::string> tinyCommand;
    std::vector<std::string> command;
    fs::path pdf;
  };
  const std::vector<Other> others = {
      {"LibreOffice",
       {"soffice", profile, "--headless", "--convert-to", "pdf", "--outdir",
        (folder / "lo-tiny").string(), tiny.string()},
       {"soffice", profile, "--headless", "--convert-to", "pdf", "--outdir",
        (folder / "lo").string(), files.back().string()},
       folder / "lo" / files.back().filename().replace_extension(".pdf")},
      {"Inkscape",
       {"inkscape", tiny.string(), "--export-type=pdf",
        "--export-filename=" + (folder / "inkscape-tiny.pdf").string()},
       {"inkscape", files.back().string(), "--export-type=pdf",
        "--export-filename=" + (folder / "inkscape.pdf").string()},
       folder / "inkscape.pdf"},
  };
  const double ourPdf = static_cast<double>(
      fs::file_size(folder / ("emf2pdf-" + std::to_string(sizes.back()) + ".pdf")));
  std::printf("\n%-12s %9s %9s %9s %12s %10s %8s %11s %11s %11s\n", "program", "start s", "wall s",
              "CPU s", "records/s", "RSS MB", "PDF MB", "wall ratio", "CPU ratio", "RSS ratio");
  std::printf("%-12s %9s %9.3f %9.3f %12.0f %10.1f %8.1f %11s %11s %11s\n", "emf2pdf", "-",
              ours.seconds, ours.cpuSeconds, largestRecords / ours.seconds,
              static_cast<double>(ours.peakKb) / 1024.0, Megabytes(ourPdf), "1", "1", "1");
  for (const Other& other : others) {
    const Measure start = RunChild(other.tinyCommand);
    const Measure m = RunChild(other.command);
    if (start.status != 0 || m.status != 0) {
      std::printf("%-12s failed (status %d, %d): is it installed?\n", other.name, start.status,
                  m.status);
      continue;
    }
    std::error_code ec;
    const double theirPdf = static_cast<double>(fs::file_size(other.pdf, ec));
    std::printf("%-12s %9.3f %9.3f %9.3f %12.0f %10.1f %8.1f %10.1fx %10.1fx %10.1fx\n", other.name,
                start.seconds, m.seconds, m.cpuSeconds, largestRecords / m.seconds,
                static_cast<double>(m.peakKb) / 1024.0, ec ? 0.0 : Megabytes(theirPdf),
                m.seconds / ours.seconds, m.cpuSeconds / ours.cpuSeconds,
                static_cast<double>(m.peakKb) / static_cast<double>(ours.peakKb));
  }
  std::printf("\n(PDF %.1f MB from the replay in process)\n",
              Megabytes(static_cast<double>(pdfSize)));
  fs::remove_all(folder);
  return 0;
}
