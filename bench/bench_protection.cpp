// What protecting a document costs: the same conversion of N JPEG files of about M MB each,
// unprotected (the baseline), with RC4 40-bit, RC4 128-bit and AES-256, alternated in one run.
// Every picture is encrypted whole, so this is the ciphers' speed over the pictures' bytes plus
// the key derivation (AES-256 runs its hash at least 64 rounds per password).
//
//   bench_protection [N=200] [MB=2] [ROUNDS=3] [FOLDER=/tmp]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

namespace fs = std::filesystem;

struct Kind {
  const char* name;
  bool protect;
  pdf::TPDFKeyLength keyLength;
  std::vector<double> seconds;
};

double TimedConvert(const std::vector<std::string>& paths, const std::string& output,
                    const Kind& kind) {
  const auto start = std::chrono::steady_clock::now();
  bench::Convert(paths, output, {}, [&kind](pdf::TPDFDocument& doc) {
    if (!kind.protect) return;
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(kind.keyLength);
    doc.SetUserPassword("user password");
    doc.SetOwnerPassword("owner password");
  });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Workload work = bench::PrepareWorkload(argc, argv, "photoleaf-bench-protection");
  std::printf("%d pictures of %.2f MB (%.0f MB in all), %d rounds\n", work.count,
              static_cast<double>(work.jpeg.size()) / 1e6,
              static_cast<double>(work.jpeg.size()) * work.count / 1e6, work.rounds);
  std::vector<Kind> kinds = {{"unprotected", false, pdf::kl40, {}},
                             {"RC4 40-bit", true, pdf::kl40, {}},
                             {"RC4 128-bit", true, pdf::kl128, {}},
                             {"AES-256", true, pdf::klAES256, {}}};
  const std::string output = (work.folder / "out.pdf").string();
  TimedConvert(work.paths, output, kinds[0]);  // warm-up: the pictures are in the page cache
  fs::remove(output);
  for (int r = 0; r < work.rounds; ++r) {
    // A different kind goes first in each round, so none always follows another.
    for (size_t k = 0; k < kinds.size(); ++k) {
      Kind& kind = kinds[(k + static_cast<size_t>(r)) % kinds.size()];
      kind.seconds.push_back(TimedConvert(work.paths, output, kind));
      fs::remove(output);
    }
  }
  const double baseline = bench::Median(kinds[0].seconds);
  std::printf("%-14s %10s %10s %12s\n", "", "median s", "MB/s", "vs baseline");
  const double megabytes = static_cast<double>(work.jpeg.size()) * work.count / 1e6;
  for (const Kind& kind : kinds) {
    const double seconds = bench::Median(kind.seconds);
    std::printf("%-14s %10.3f %10.0f %12.2f\n", kind.name, seconds, megabytes / seconds,
                seconds / baseline);
  }
  fs::remove_all(work.folder);
  return 0;
}
