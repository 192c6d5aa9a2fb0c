// A conversion on a filesystem that shares blocks between files: N JPEG files of about M MB each on
// an XFS filesystem with reflink, made for the run on a loop device, converted as the job does it,
// beside `cat` of the same pictures into one file and `cp --reflink=always` of their folder, and
// the same conversion with sharing turned off (the layout of any other filesystem), alternated in
// one run. Prints the median time and the disk each takes, and the ratios. Needs root and loop
// devices; says so and stops where it cannot have them.
//
//   bench_reflink [N=200] [MB=2] [ROUNDS=3]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "photoleaf/pdf/Output.h"
#include "tests/support/Command.h"
#include "tests/support/LoopFilesystem.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ShellQuote;

struct Measure {
  std::vector<double> seconds;
  double diskMb = 0;  // of the last run
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 2.0;
  // Room for the pictures, a plain copy of them and what the shared copies take, with a margin.
  const auto fsMegabytes = static_cast<uint64_t>(count * megabytes * 2.5) + 400;
  testsupport::LoopFilesystem xfs(testsupport::FilesystemKind::kXfs, fsMegabytes);
  if (!xfs.Unavailable().empty()) {
    std::printf("skipped: no XFS filesystem with reflink for the run: %s\n",
                xfs.Unavailable().c_str());
    return 0;
  }
  const bench::Workload work = bench::PrepareWorkload(argc, argv, "photoleaf-bench", xfs.Path());
  std::printf(
      "%d pictures of %.2f MB (%.0f MB in all) on a loop-mounted XFS (reflink), %d rounds\n",
      work.count, static_cast<double>(work.jpeg.size()) / 1e6,
      static_cast<double>(work.jpeg.size()) * work.count / 1e6, work.rounds);

  const fs::path out = xfs.Path() / "out";
  std::string files;
  for (const std::string& path : work.paths) files += " " + ShellQuote(path);
  const auto shell = [](const std::string& command) {
    const testsupport::CommandResult result = testsupport::Run(command);
    if (result.status != 0) {
      std::fprintf(stderr, "failed: %s\n%s", command.c_str(), result.output.c_str());
      std::exit(1);
    }
  };
  const auto convert = [&](bool share) {
    bench::Convert(work.paths, out.string(), [share](const std::string& name) {
      return std::make_unique<pdf::FileSink>(name, pdf::FileSinkOptions{.shareBlocks = share});
    });
  };
  const std::vector<std::pair<std::string, std::function<void()>>> runs = {
      {"cat", [&] { shell("cat" + files + " > " + ShellQuote(out.string())); }},
      {"cp --reflink=always",
       [&] {
         shell("cp -r --reflink=always " + ShellQuote(work.folder.string()) + " " +
               ShellQuote(out.string()));
       }},
      {"photoleaf, shared", [&] { convert(true); }},
      {"photoleaf, copied", [&] { convert(false); }},
  };

  convert(true);  // warm-up: every run finds the pictures in the page cache
  fs::remove_all(out);
  std::map<std::string, Measure> measures;
  for (int r = 0; r < work.rounds; ++r) {
    // Alternate the order, so that no run always follows the same one.
    for (size_t i = 0; i < runs.size(); ++i) {
      const auto& [name, run] = runs[r % 2 == 0 ? i : runs.size() - 1 - i];
      // Every run starts with no dirty pages left by another, and pays for none of its own
      // write-back: the free space is measured after the filesystem has written everything out.
      ::sync();
      const uint64_t freeBefore = xfs.FreeBytes();
      const auto start = std::chrono::steady_clock::now();
      run();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const uint64_t freeAfter = xfs.FreeBytes();
      Measure& measure = measures[name];
      measure.seconds.push_back(seconds);
      measure.diskMb =
          freeBefore > freeAfter ? static_cast<double>(freeBefore - freeAfter) / 1e6 : 0.0;
      fs::remove_all(out);
    }
  }

  std::printf("%-22s %10s %12s\n", "", "median s", "disk MB");
  for (const auto& [name, run] : runs) {
    std::printf("%-22s %10.3f %12.1f\n", name.c_str(), bench::Median(measures[name].seconds),
                measures[name].diskMb);
  }
  const double shared = bench::Median(measures["photoleaf, shared"].seconds);
  const double reflink = bench::Median(measures["cp --reflink=always"].seconds);
  const double cat = bench::Median(measures["cat"].seconds);
  const double copied = bench::Median(measures["photoleaf, copied"].seconds);
  std::printf("photoleaf shared / cp --reflink=always: %.2f (goal: 2 or less)\n", shared / reflink);
  std::printf("cat / photoleaf shared: %.1f (goal: 10 or more)\n", cat / shared);
  std::printf("photoleaf copied / photoleaf shared: %.1f\n", copied / shared);
  fs::remove_all(work.folder);
  return 0;
}
