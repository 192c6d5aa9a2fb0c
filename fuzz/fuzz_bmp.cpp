// Fuzz target: bitmap files. Reading must either give a picture or raise PlatformError, never
// crash or read outside the input; a picture read must survive writing and reading back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Bmp.h"
#include "photoleaf/platform/PlatformError.h"

namespace {

bool SamePicture(const platform::Bitmap& a, const platform::Bitmap& b) {
  if (a.Format() != b.Format() || a.Width() != b.Width() || a.Height() != b.Height()) return false;
  if (a.Format() == platform::PixelFormat::k1Bit && a.Palette() != b.Palette()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    if (std::string(a.Row(y), a.Row(y) + a.Stride()) !=
        std::string(b.Row(y), b.Row(y) + b.Stride())) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    // No size cap of its own: the reader keeps every picture in proportion to its data, and the
    // fuzzer should pay what a user's file can cost.
    const platform::BmpInfo info = platform::ReadBmpHeader(data, size);
    const platform::Bitmap bitmap = platform::ReadBmp(data, size);
    if (bitmap.Width() != info.width || bitmap.Height() != info.height) __builtin_trap();
    if (!SamePicture(platform::ReadBmp(platform::WriteBmp(bitmap)), bitmap)) __builtin_trap();
  } catch (const platform::PlatformError&) {
  }
  return 0;
}
