// Fuzz target: bitmap files. Reading must either give a picture or raise PlatformError, never
// crash or read outside the input; a picture read must survive writing and reading back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Bmp.h"
#include "photoleaf/platform/PlatformError.h"

namespace {

// RLE data can describe a large blank picture in a few bytes; the reader allows that up to
// Bitmap::kMaxPixels, which would only make the fuzzer slow.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 18;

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
    const platform::BmpInfo info = platform::ReadBmpHeader(data, size);
    if (int64_t{info.width} * info.height > kMaxFuzzPixels) return 0;
    const platform::Bitmap bitmap = platform::ReadBmp(data, size);
    if (bitmap.Width() != info.width || bitmap.Height() != info.height) __builtin_trap();
    if (!SamePicture(platform::ReadBmp(platform::WriteBmp(bitmap)), bitmap)) __builtin_trap();
  } catch (const platform::PlatformError&) {
  }
  return 0;
}
