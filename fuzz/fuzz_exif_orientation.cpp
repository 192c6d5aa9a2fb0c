// The JPEG metadata reader (EXIF orientation, JFIF and EXIF density) on any input: it must stay
// inside the bytes given, always answer with one of the eight orientations, and give either no
// density or one inside the believed range.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "photoleaf/platform/JpegOrientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::JpegMetadata metadata = platform::ReadJpegMetadata(data, size);
  const int value = static_cast<int>(metadata.orientation);
  if (value < 1 || value > 8) __builtin_trap();
  if (platform::ReadJpegOrientation(data, size) != metadata.orientation) __builtin_trap();
  if (metadata.density) {
    const double x = metadata.density->x;
    const double y = metadata.density->y;
    // The comparisons are false for NaN, which must never come out either.
    if (!(x >= platform::kMinDensity && x <= platform::kMaxDensity)) __builtin_trap();
    if (!(y >= platform::kMinDensity && y <= platform::kMaxDensity)) __builtin_trap();
    if (std::max(x, y) > platform::kMaxDensityRatio * std::min(x, y)) __builtin_trap();
  }
  return 0;
}
