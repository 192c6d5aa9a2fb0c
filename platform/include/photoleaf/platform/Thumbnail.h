// Thumbnails: small pictures of JPEG and bitmap files, upright and in proportion, made quickly and
// with bounded work whatever a file holds. For lists that show what each file looks like.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/JpegOrientation.h"

namespace platform {

// Bitmap files are decoded whole before they are shrunk, so their thumbnails stop at this many
// pixels (about 200 MB of samples); JPEG pictures are decoded reduced and go up to
// Bitmap::kMaxPixels, bounded in memory by kReducedDecodeMemory.
inline constexpr int64_t kMaxBmpThumbnailPixels = int64_t{1} << 26;

// The size a `width` x `height` picture takes inside a `maxEdge` square: its longer side becomes
// `maxEdge`, the other follows in proportion (rounded, at least 1). Pictures that fit already keep
// their size; thumbnails are never enlarged. Throws std::invalid_argument for sizes below 1.
std::pair<int, int> FitInside(int width, int height, int maxEdge);

// `bitmap` resampled to `width` x `height` by averaging the pixels each target pixel covers: the
// cheap last step after a reduced decode. Always k24Bit (a 1-bit bitmap through its palette).
// Throws std::invalid_argument for an empty bitmap or a size below 1.
Bitmap Resample(const Bitmap& bitmap, int width, int height);

// `bitmap` (k24Bit) turned and mirrored as an EXIF orientation asks, so it is seen upright; the
// width and height swap for the orientations that turn it a quarter.
Bitmap TurnUpright(const Bitmap& bitmap, JpegOrientation orientation);

// A thumbnail of a JPEG picture no larger than `maxEdge` on either side: decoded reduced (see
// DecodeJpegReduced), shrunk to FitInside of its upright size and turned upright by its EXIF
// orientation. Throws std::invalid_argument for a `maxEdge` below 1, and PlatformError for
// pictures that cannot be decoded (damaged, cut short, too large; see DecodeJpegReduced) or when
// `stop` is set from another thread meanwhile.
Bitmap DecodeJpegThumbnail(const uint8_t* data, size_t size, int maxEdge,
                           const std::atomic<bool>* stop = nullptr);

// The same for a Windows bitmap file (read whole, then shrunk). Throws PlatformError for what
// ReadBmp refuses and for bitmaps beyond kMaxBmpThumbnailPixels, before their pixels are read.
Bitmap DecodeBmpThumbnail(const uint8_t* data, size_t size, int maxEdge);

// A thumbnail of a picture file's bytes: a bitmap when they start with "BM", a JPEG otherwise,
// as the conversion tells them apart.
Bitmap DecodeThumbnail(const uint8_t* data, size_t size, int maxEdge,
                       const std::atomic<bool>* stop = nullptr);

}  // namespace platform
