// What waiting for the disk costs when a finished PDF replaces its file: the same conversion of N
// JPEG files of about M MB each, written with and without flushing the document to the disk
// before the rename, alternated in one run. The run without flushing is the baseline; every run
// starts after a sync, so none pays for another's write-back.
//
//   bench_flush [N=200] [MB=2] [ROUNDS=3] [FOLDER=/tmp]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "photoleaf/pdf/Output.h"

namespace {

namespace fs = std::filesystem;

// One conversion as the job does it; returns the seconds it took.
double TimedConvert(const std::vector<std::string>& paths, const std::string& output, bool flush) {
  sync();
  const auto start = std::chrono::steady_clock::now();
  bench::Convert(paths, output, [flush](const std::string& name) {
    return std::make_unique<pdf::FileSink>(name, pdf::FileSinkOptions{.flushToDisk = flush});
  });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Workload work = bench::PrepareWorkload(argc, argv, "photoleaf-bench-flush");
  const int count = work.count;
  const int rounds = work.rounds;
  const fs::path& folder = work.folder;
  const std::string& jpeg = work.jpeg;
  const std::vector<std::string>& paths = work.paths;
  std::printf("%d pictures of %.2f MB (%.0f MB in all), %d rounds\n", count,
              static_cast<double>(jpeg.size()) / 1e6,
              static_cast<double>(jpeg.size()) * count / 1e6, rounds);

  const std::string output = (folder / "out.pdf").string();
  TimedConvert(paths, output, false);  // warm-up: the pictures are in the page cache for every run
  fs::remove(output);
  std::vector<double> plain, flushed;
  for (int r = 0; r < rounds; ++r) {
    // Alternate which goes first, so neither always follows the other.
    for (const bool flush : {r % 2 == 1, r % 2 == 0}) {
      (flush ? flushed : plain).push_back(TimedConvert(paths, output, flush));
      fs::remove(output);
    }
  }
  const double plainTime = bench::Median(plain);
  const double flushedTime = bench::Median(flushed);
  std::printf("%-22s %10s\n", "", "median s");
  std::printf("%-22s %10.3f\n", "without flush", plainTime);
  std::printf("%-22s %10.3f\n", "flushed to disk", flushedTime);
  std::printf("ratio (flushed / without): %.2f, flush adds %.3f s\n", flushedTime / plainTime,
              flushedTime - plainTime);
  fs::remove_all(folder);
  return 0;
}
