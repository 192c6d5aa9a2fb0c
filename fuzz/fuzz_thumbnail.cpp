// Fuzz target: thumbnails of picture files (JPEG, with its EXIF orientation, and bitmaps). Making
// one must either give a picture that fits the square asked for or raise PlatformError, never
// crash, read outside the input or take memory out of proportion.
#include <cstddef>
#include <cstdint>

#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/PlatformError.h"
#include "photoleaf/platform/Thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The square's side comes from the input too (its last byte, which a JPEG ends with anyway), so
  // both the reduction and the final shrink see many sizes.
  const int maxEdge = 1 + (size > 0 ? data[size - 1] % 96 : 0);
  try {
    const platform::Bitmap thumb = platform::DecodeThumbnail(data, size, maxEdge);
    if (thumb.IsEmpty() || thumb.Width() > maxEdge || thumb.Height() > maxEdge ||
        thumb.Format() != platform::PixelFormat::k24Bit) {
      __builtin_trap();
    }
  } catch (const platform::PlatformError&) {
  }
  return 0;
}
