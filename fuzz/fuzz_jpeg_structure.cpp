// The structural walks over JPEG markers that decide whether a picture file is complete: the full
// walk over the whole input and over the input fed in pieces (as large files are read), the
// check every picture gets, and the header walk, on every prefix length the input suggests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "photoleaf/platform/JpegStructure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string whole = platform::CheckJpegStructure(data, size);
  // Pieces of 1 to 11 bytes, their lengths taken from the input: the verdict must not depend on
  // where the reads end.
  platform::JpegStructureWalk walk;
  size_t step = size > 0 ? data[size - 1] % 11 + 1 : 1;
  for (size_t pos = 0; pos < size; pos += step, step = step * 3 % 11 + 1) {
    if (!walk.Feed(data + pos, std::min(step, size - pos))) break;
  }
  if (walk.Verdict() != whole) __builtin_trap();

  size_t headerEnd = 0;
  const std::string status = platform::ScanJpegHeader(data, size, size, &headerEnd);
  if (status.empty() && headerEnd > size) __builtin_trap();
  // The check every picture gets never refuses a file whose header is whole and which the full
  // walk accepts.
  const std::string completeness = platform::CheckJpegCompleteness(data, size);
  if (whole.empty() && status.empty() && !completeness.empty()) __builtin_trap();
  // A prefix of the file, with the whole size announced, as the on-disk check reads it.
  if (size > 4) {
    size_t prefix = data[0] % size;
    platform::ScanJpegHeader(data, prefix, size, &headerEnd);
  }
  return 0;
}
