// Thumbnails of JPEG and bitmap files: a reduced decode, an area-averaging shrink to the final
// size, and the EXIF orientation applied to the few pixels that are left.
#include "photoleaf/platform/Thumbnail.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "photoleaf/platform/Bmp.h"
#include "photoleaf/platform/Jpeg.h"
#include "photoleaf/platform/PlatformError.h"

namespace platform {

namespace {

// Throws std::invalid_argument naming the caller when the edge is below 1; each thumbnail entry
// point calls it first, so a bad edge fails before any decoding work.
void CheckEdge(int maxEdge, const char* where) {
  if (maxEdge < 1) {
    throw std::invalid_argument(std::string(where) + ": the edge " + std::to_string(maxEdge) +
                                " is not positive");
  }
}

// Where each target pixel's span starts in a source of `from` pixels shrunk to `to`; entry
// `to` is `from`. Every span holds at least one source pixel, also when `to` exceeds `from`.
std::vector<int> Spans(int from, int to) {
  // Needs `to` of at least 1, since it divides by it. Shrinking 10 pixels to 4 gives starts 0, 2,
  // 5, 7, 10, so spans of 2, 3, 2 and 3; the 64-bit product keeps `i * from` from overflowing int.
  std::vector<int> starts(static_cast<size_t>(to) + 1);
  for (int i = 0; i <= to; ++i) {
    starts[static_cast<size_t>(i)] = static_cast<int>(int64_t{i} * from / to);
  }
  return starts;
}

// The source's row `y` as RGB, expanded through the palette for a 1-bit bitmap.
const uint8_t* RgbRow(const Bitmap& bitmap, int y, std::vector<uint8_t>& scratch) {
  // A 24-bit row is handed out as it is, without copying; only 1-bit rows are written into
  // `scratch`, which must hold Width * 3 bytes and is overwritten by the next call.
  if (bitmap.Format() == PixelFormat::k24Bit) return bitmap.Row(y);
  const uint8_t* bits = bitmap.Row(y);
  const auto& palette = bitmap.Palette();
  for (int x = 0; x < bitmap.Width(); ++x) {
    // Pixel x is bit 7 - x % 8 of byte x / 8: for x = 10 that is byte 1 shifted right by 5.
    const Rgb& colour = palette[(bits[x / 8] >> (7 - x % 8)) & 1];
    uint8_t* out = scratch.data() + static_cast<size_t>(x) * 3;
    out[0] = colour.r;
    out[1] = colour.g;
    out[2] = colour.b;
  }
  return scratch.data();
}

}  // namespace

std::pair<int, int> FitInside(int width, int height, int maxEdge) {
  CheckEdge(maxEdge, "FitInside");
  if (width < 1 || height < 1) {
    throw std::invalid_argument("FitInside: the size " + std::to_string(width) + " x " +
                                std::to_string(height) + " is empty");
  }
  // A picture that already fits keeps its size, so thumbnails are never enlarged. Otherwise 4000 x
  // 3000 at edge 256 gives 256 x lround(3000 * 256 / 4000) = 256 x 192, and std::max keeps a thin
  // side such as 5000 x 1 at 100 (0.02) from rounding to 0.
  const int longer = std::max(width, height);
  if (longer <= maxEdge) return {width, height};
  const auto scaled = [&](int side) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(side) * maxEdge / longer)));
  };
  return {width == longer ? maxEdge : scaled(width), height == longer ? maxEdge : scaled(height)};
}

Bitmap Resample(const Bitmap& bitmap, int width, int height) {
  if (bitmap.IsEmpty() || width < 1 || height < 1) {
    throw std::invalid_argument(
        "Resample: cannot make " + std::to_string(width) + " x " + std::to_string(height) +
        " pixels of " + std::to_string(bitmap.Width()) + " x " + std::to_string(bitmap.Height()));
  }
  // The output is always 24-bit, whatever the source format, which is what TurnUpright requires.
  Bitmap out(width, height, PixelFormat::k24Bit);
  const std::vector<int> columns = Spans(bitmap.Width(), width);
  const std::vector<int> rows = Spans(bitmap.Height(), height);
  std::vector<uint8_t> scratch(static_cast<size_t>(bitmap.Width()) * 3);
  // One 64-bit sum per output channel of the current output row, cleared for each row.
  std::vector<uint64_t> sums(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    const int top = rows[static_cast<size_t>(y)];
    // When enlarging, a span can come out empty (2 rows to 4 gives starts 0, 0, 1, 1, 2), so it is
    // widened to one row; the std::min below keeps the widened span inside the source.
    const int bottom = std::max(top + 1, rows[static_cast<size_t>(y) + 1]);
    for (int sy = top; sy < bottom; ++sy) {
      const uint8_t* in = RgbRow(bitmap, std::min(sy, bitmap.Height() - 1), scratch);
      for (int x = 0; x < width; ++x) {
        const int left = columns[static_cast<size_t>(x)];
        const int right = std::max(left + 1, columns[static_cast<size_t>(x) + 1]);
        uint64_t* sum = sums.data() + static_cast<size_t>(x) * 3;
        for (int sx = left; sx < right; ++sx) {
          const uint8_t* p = in + static_cast<size_t>(std::min(sx, bitmap.Width() - 1)) * 3;
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
    }
    uint8_t* row = out.Row(y);
    const uint64_t spanRows = static_cast<uint64_t>(bottom - top);
    for (int x = 0; x < width; ++x) {
      const int left = columns[static_cast<size_t>(x)];
      // The same widened span widths as in the summing loop, so `count` is exactly the number of
      // source pixels added into each sum.
      const uint64_t count =
          spanRows *
          static_cast<uint64_t>(std::max(left + 1, columns[static_cast<size_t>(x) + 1]) - left);
      for (size_t c = 0; c < 3; ++c) {
        const uint64_t sum = sums[static_cast<size_t>(x) * 3 + c];
        // Rounds to the nearest value: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
        row[static_cast<size_t>(x) * 3 + c] = static_cast<uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return out;
}

Bitmap TurnUpright(const Bitmap& bitmap, JpegOrientation orientation) {
  if (bitmap.Format() != PixelFormat::k24Bit) {
    throw std::invalid_argument("TurnUpright: only 24-bit bitmaps are turned");
  }
  using enum JpegOrientation;
  // Upright pictures are returned as a copy without walking their pixels.
  if (orientation == kTopLeft) return bitmap;
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  // The four orientations that turn by a quarter swap width and height in the output.
  const bool quarter = orientation == kLeftTop || orientation == kRightTop ||
                       orientation == kRightBottom || orientation == kLeftBottom;
  Bitmap out(quarter ? h : w, quarter ? w : h, PixelFormat::k24Bit);
  for (int y = 0; y < out.Height(); ++y) {
    uint8_t* row = out.Row(y);
    for (int x = 0; x < out.Width(); ++x) {
      // The stored pixel that is seen at (x, y) once the picture is upright.
      int sx = x;
      int sy = y;
      switch (orientation) {
        case kTopLeft:
          break;
        case kTopRight:
          sx = w - 1 - x;
          break;
        case kBottomRight:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case kBottomLeft:
          sy = h - 1 - y;
          break;
        case kLeftTop:
          sx = y;
          sy = x;
          break;
        case kRightTop:
          // For example, with kRightTop the output is h pixels wide, and output pixel (x, y) takes
          // stored column y of row h - 1 - x.
          sx = y;
          sy = h - 1 - x;
          break;
        case kRightBottom:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case kLeftBottom:
          sx = w - 1 - y;
          sy = x;
          break;
      }
      const uint8_t* in = bitmap.Row(sy) + static_cast<size_t>(sx) * 3;
      std::copy(in, in + 3, row + static_cast<size_t>(x) * 3);
    }
  }
  return out;
}

Bitmap DecodeJpegThumbnail(const uint8_t* data, size_t size, int maxEdge,
                           const std::atomic<bool>* stop) {
  CheckEdge(maxEdge, "DecodeJpegThumbnail");
  // The orientation comes from the file's metadata, and `stop` is handed only to the reduced
  // decode, which does most of the work.
  const JpegOrientation orientation = ReadJpegOrientation(data, size);
  ReducedJpeg jpeg = DecodeJpegReduced(data, size, maxEdge, stop);
  // The longer side is the same either way up, so the fitted size of the stored picture, turned,
  // is the fitted size of the upright one.
  const auto [width, height] = FitInside(jpeg.width, jpeg.height, maxEdge);
  // If the reduced decode already landed on the fitted size, the picture is moved rather than
  // resampled.
  Bitmap small = jpeg.picture.Width() == width && jpeg.picture.Height() == height
                     ? std::move(jpeg.picture)
                     : Resample(jpeg.picture, width, height);
  return TurnUpright(small, orientation);
}

Bitmap DecodeBmpThumbnail(const uint8_t* data, size_t size, int maxEdge) {
  CheckEdge(maxEdge, "DecodeBmpThumbnail");
  const BmpInfo info = ReadBmpHeader(data, size);
  // Checked from the header alone, so an oversized bitmap is refused before ReadBmp allocates its
  // pixels; the 64-bit product cannot overflow.
  if (int64_t{info.width} * info.height > kMaxBmpThumbnailPixels) {
    throw PlatformError("No thumbnail is made of a bitmap of " + std::to_string(info.width) +
                        " x " + std::to_string(info.height) + " pixels: more than " +
                        std::to_string(kMaxBmpThumbnailPixels) + " pixels");
  }
  const Bitmap bitmap = ReadBmp(data, size);
  const auto [width, height] = FitInside(bitmap.Width(), bitmap.Height(), maxEdge);
  // BMP files carry no orientation, so no turning step follows.
  return Resample(bitmap, width, height);
}

Bitmap DecodeThumbnail(const uint8_t* data, size_t size, int maxEdge,
                       const std::atomic<bool>* stop) {
  // Only the 'BM' signature selects the bitmap path; anything else, including null data, goes to
  // the JPEG decoder.
  if (data != nullptr && size >= 2 && data[0] == 'B' && data[1] == 'M') {
    return DecodeBmpThumbnail(data, size, maxEdge);
  }
  return DecodeJpegThumbnail(data, size, maxEdge, stop);
}

}  // namespace platform
