// Fuzz target: JPEG pictures. The header reader, and for small pictures the decoder and the
// encoder, must either succeed or raise PlatformError: never crash, exit or read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Jpeg.h"
#include "photoleaf/platform/PlatformError.h"

namespace {

// Decoding cost grows with the announced size, not the input size; keep runs fast.
constexpr int64_t kMaxDecodePixels = int64_t{1} << 20;
constexpr int64_t kMaxEncodePixels = int64_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const platform::JpegInfo info = platform::ReadJpegHeader(data, size);
    if (info.width <= 0 || info.height <= 0) __builtin_trap();
    const int64_t pixels = int64_t{info.width} * info.height;
    if (pixels > kMaxDecodePixels) return 0;
    const platform::Bitmap bitmap = platform::DecodeJpeg(data, size);
    if (bitmap.Width() != info.width || bitmap.Height() != info.height) __builtin_trap();
    if (pixels > kMaxEncodePixels) return 0;
    const std::string jpeg = platform::EncodeJpeg(bitmap, static_cast<int>(size % 101));
    const platform::JpegInfo again =
        platform::ReadJpegHeader(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
    if (again.width != info.width || again.height != info.height || again.components != 3) {
      __builtin_trap();
    }
  } catch (const platform::PlatformError&) {
  }
  return 0;
}
