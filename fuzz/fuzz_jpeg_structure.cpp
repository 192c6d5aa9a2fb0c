// The structural walks over JPEG markers that decide whether a picture file is complete: both the
// full walk and the header walk, on every prefix length the input suggests.
#include <cstddef>
#include <cstdint>

#include "photoleaf/platform/JpegStructure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::CheckJpegStructure(data, size);
  size_t headerEnd = 0;
  const std::string status = platform::ScanJpegHeader(data, size, size, &headerEnd);
  if (status.empty() && headerEnd > size) __builtin_trap();
  // A prefix of the file, with the whole size announced, as the on-disk check reads it.
  if (size > 4) {
    size_t prefix = data[0] % size;
    platform::ScanJpegHeader(data, prefix, size, &headerEnd);
  }
  return 0;
}
