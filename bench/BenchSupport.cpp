/*
 * Makes the benchmarks' inputs and runs their shared conversion: a random JPEG enlarged until its
 * encoded size nears the asked megabytes, copies of it made distinct by a comment segment, and one
 * PDF page per file. PrepareWorkload reads the command line, makes a per-process folder and writes
 * the copies there.
 */
#include "BenchSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>

#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Jpeg.h"

namespace bench {

std::string MakeJpeg(double megabytes) {
  // A fixed seed gives the same bytes on every run, so timings compare.
  std::mt19937 random(42);
  int side = 256;
  while (true) {
    platform::Bitmap bitmap(side, side, platform::PixelFormat::k24Bit);
    for (int y = 0; y < side; ++y) {
      uint8_t* row = bitmap.Row(y);
      // Fills the whole stride, padding included, with noise.
      for (size_t i = 0; i < bitmap.Stride(); ++i) row[i] = static_cast<uint8_t>(random());
    }
    std::string jpeg = platform::EncodeJpeg(bitmap, 95);
    const double size = static_cast<double>(jpeg.size());
    // Accepts anything within 5% below the target; a target of zero or less takes the first
    // 256-pixel picture.
    if (size >= megabytes * 1e6 * 0.95) return jpeg;
    // Size grows with area, so the side scales by the square root: 0.5 MB against a 2 MB target
    // gives a factor of 2, 256 becoming 512. The 1.05 floor makes each pass grow.
    side = static_cast<int>(side * std::max(1.05, std::sqrt(megabytes * 1e6 / size)));
  }
}

std::vector<std::string> WriteFiles(const std::filesystem::path& folder, int count,
                                    const std::string& jpeg) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const std::string text = "picture " + std::to_string(i);
    std::string comment = "\xFF\xFE";
    // Big-endian length that counts its own two bytes: "picture 7" has 9 characters, so the length
    // is 11, bytes 0x00 0x0B.
    comment += static_cast<char>(((text.size() + 2) >> 8) & 0xFF);
    comment += static_cast<char>((text.size() + 2) & 0xFF);
    comment += text;
    const std::filesystem::path path = folder / ("photo" + std::to_string(i) + ".jpg");
    std::ofstream out(path, std::ios::binary);
    // The segment goes right after the first two bytes, the start-of-image marker.
    out << jpeg.substr(0, 2) << comment << jpeg.substr(2);
    paths.push_back(path.string());
  }
  return paths;
}

void Convert(const std::vector<std::string>& paths, const std::string& output,
             const pdf::TPDFDocument::SinkFactory& sinks,
             const std::function<void(pdf::TPDFDocument&)>& configure) {
  pdf::TPDFDocument doc;
  doc.SetCompression(pdf::ctFlate);
  doc.SetFileName(output);
  if (sinks) doc.SetSinkFactoryForTesting(sinks);
  if (configure) configure(doc);
  doc.StartGeneration();
  for (size_t i = 0; i < paths.size(); ++i) {
    // StartGeneration leaves a current page for the first picture, so only later ones add a page.
    if (i > 0) doc.AppendPage();
    const int index = doc.AddImageFromFile(paths[i]);
    doc.CurrentPage()->SetWidth(310);
    doc.CurrentPage()->SetHeight(310);
    doc.CurrentPage()->DrawImage(index, 5, 5, 300, 300, 0);
  }
  doc.FinishGeneration();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // With an even count this takes the upper of the two middle values.
  return values[values.size() / 2];
}

Workload PrepareWorkload(int argc, char** argv, const std::string& name,
                         const std::filesystem::path& base) {
  Workload work;
  // Arguments not given keep the Workload defaults; text that is not a number reads as 0.
  if (argc > 1) work.count = std::atoi(argv[1]);
  if (argc > 2) work.megabytes = std::atof(argv[2]);
  if (argc > 3) work.rounds = std::atoi(argv[3]);
  const std::filesystem::path folder = !base.empty() ? base
                                       : argc > 4    ? std::filesystem::path(argv[4])
                                                     : std::filesystem::temp_directory_path();
  // The process id keeps concurrent runs out of each other's folder.
  work.folder = folder / (name + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(work.folder);
  work.jpeg = MakeJpeg(work.megabytes);
  work.paths = WriteFiles(work.folder, work.count, work.jpeg);
  return work;
}

}  // namespace bench
