// What the benchmarks share: test pictures, the conversion as the job runs it, medians.
#pragma once

#include <filesystem>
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
// opens the output file.
void Convert(const std::vector<std::string>& paths, const std::string& output,
             const pdf::TPDFDocument::SinkFactory& sinks = {});

double Median(std::vector<double> values);

}  // namespace bench
