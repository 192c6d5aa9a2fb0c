// What the benchmarks share: test pictures, the conversion as the job runs it, medians.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "photoleaf/pdf/Document.h"

namespace bench {

// A noisy JPEG of about `megabytes` MB: noise compresses badly, so a modest size reaches it, and
// its picture data holds stuffed 0xFF bytes as often as a camera's does.
std::string MakeJpeg(double megabytes);

// `count` copies of `jpeg` in `folder`, each made different by a comment segment with its number.
std::vector<std::string> WriteFiles(const std::filesystem::path& folder, int count,
                                    const std::string& jpeg);

// One 310 x 310 point page per picture, as the conversion job writes them. `sinks`, when given,
// opens the output file; `configure`, when given, sets the document up before it starts.
void Convert(const std::vector<std::string>& paths, const std::string& output,
             const pdf::TPDFDocument::SinkFactory& sinks = {},
             const std::function<void(pdf::TPDFDocument&)>& configure = {});

double Median(std::vector<double> values);

// What every benchmark is given: `prog [N=200] [MB=2] [ROUNDS=3] [FOLDER=/tmp]`, and the N
// pictures written into a fresh folder named after `name` there (in `base`, when one is given,
// whatever FOLDER says).
struct Workload {
  int count = 200;
  double megabytes = 2.0;
  int rounds = 3;
  std::filesystem::path folder;
  std::string jpeg;  // the picture the files are copies of
  std::vector<std::string> paths;
};
Workload PrepareWorkload(int argc, char** argv, const std::string& name,
                         const std::filesystem::path& base = {});

}  // namespace bench
