// Registers and places N JPEG files of about M MB each (one picture per 310 x 310 page, as the
// conversion does) and compares wall time and peak memory with a plain copy of the same bytes
// into one file, measured in the same run, alternating the two, each in a child process.
//
//   bench_images [N=200] [MB=2] [ROUNDS=3] [FOLDER=/tmp]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

namespace fs = std::filesystem;
using bench::Convert;
using bench::Median;

// The baseline: every byte read once and written once, through 1 MB buffers.
void CopyAll(const std::vector<std::string>& paths, const std::string& output) {
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char> buffer(1 << 20);
  for (const std::string& path : paths) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = 0;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0) {
      if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) std::exit(2);
    }
    ::close(in);
  }
  ::close(out);
}

struct Measure {
  double seconds;
  double cpuSeconds;  // user and system time of the child: less disturbed by other processes
  long peakKb;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

template <typename Fn>
Measure InChild(Fn&& fn) {
  // Start with no dirty pages left by the previous run, so no run pays for another's write-back.
  sync();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return {seconds, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Workload work = bench::PrepareWorkload(argc, argv, "photoleaf-bench");
  const int count = work.count;
  const int rounds = work.rounds;
  const fs::path& folder = work.folder;
  const std::string& jpeg = work.jpeg;
  const std::vector<std::string>& paths = work.paths;
  const double totalMb = static_cast<double>(jpeg.size()) * count / 1e6;
  std::printf("%d pictures of %.2f MB (%.0f MB in all)\n", count,
              static_cast<double>(jpeg.size()) / 1e6, totalMb);

  std::vector<double> copyTimes, convertTimes, copyCpu, convertCpu;
  long copyPeak = 0, convertPeak = 0;
  const std::string copyOut = (folder / "copy.bin").string();
  const std::string pdfOut = (folder / "out.pdf").string();
  for (int r = 0; r < rounds; ++r) {
    // Alternate which goes first, so neither always meets the page cache as the other left it.
    Measure copy{}, convert{};
    if (r % 2 == 0) {
      copy = InChild([&] { CopyAll(paths, copyOut); });
      convert = InChild([&] { Convert(paths, pdfOut); });
    } else {
      convert = InChild([&] { Convert(paths, pdfOut); });
      copy = InChild([&] { CopyAll(paths, copyOut); });
    }
    copyTimes.push_back(copy.seconds);
    convertTimes.push_back(convert.seconds);
    copyCpu.push_back(copy.cpuSeconds);
    convertCpu.push_back(convert.cpuSeconds);
    copyPeak = std::max(copyPeak, copy.peakKb);
    convertPeak = std::max(convertPeak, convert.peakKb);
    fs::remove(copyOut);
    fs::remove(pdfOut);
  }
  const double copyTime = Median(copyTimes);
  const double convertTime = Median(convertTimes);
  const double copyCpuTime = Median(copyCpu);
  const double convertCpuTime = Median(convertCpu);
  std::printf("%-14s %10s %12s %14s\n", "", "median s", "median CPU s", "peak RSS MB");
  std::printf("%-14s %10.3f %12.3f %14.1f\n", "plain copy", copyTime, copyCpuTime,
              static_cast<double>(copyPeak) / 1024.0);
  std::printf("%-14s %10.3f %12.3f %14.1f\n", "image store", convertTime, convertCpuTime,
              static_cast<double>(convertPeak) / 1024.0);
  std::printf("ratio (image store / copy): time %.2f, CPU %.2f\n", convertTime / copyTime,
              convertCpuTime / copyCpuTime);
  fs::remove_all(folder);
  return 0;
}
