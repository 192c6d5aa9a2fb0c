// The EXIF Orientation reader on any input: it must stay inside the bytes given and always answer
// with one of the eight orientations.
#include <cstddef>
#include <cstdint>

#include "photoleaf/platform/JpegOrientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int value = static_cast<int>(platform::ReadJpegOrientation(data, size));
  if (value < 1 || value > 8) __builtin_trap();
  return 0;
}
