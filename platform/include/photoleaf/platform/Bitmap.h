// An in-memory picture of 1 bit per pixel (two-entry palette) or 24 bits per pixel (RGB), rows
// stored top-down without padding. What bitmap files decode to, what JPEG decoding gives and what
// JPEG encoding and the fax encoder take.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

enum class PixelFormat {
  k1Bit,   // one bit per pixel, most significant bit first; the colour comes from Palette()
  k24Bit,  // three bytes per pixel in the order red, green, blue
};

class Bitmap {
 public:
  Bitmap() = default;
  // A bitmap of the given size filled with zero bytes. Throws PlatformError for negative sizes or
  // a size whose samples would not fit in memory sensibly (see kMaxPixels).
  Bitmap(int width, int height, PixelFormat format);

  // Refuse pictures beyond this many pixels (the largest JPEG dimension squared would be far
  // beyond any photograph); protects against allocations driven by lying headers.
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;

  int Width() const { return width_; }
  int Height() const { return height_; }
  PixelFormat Format() const { return format_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }

  // Bytes of one row: (Width + 7) / 8 for 1 bit, Width * 3 for 24 bits.
  size_t Stride() const { return stride_; }
  uint8_t* Row(int y) { return data_.data() + static_cast<size_t>(y) * stride_; }
  const uint8_t* Row(int y) const { return data_.data() + static_cast<size_t>(y) * stride_; }

  // The two colours of a 1-bit bitmap: index 0 for a clear bit, index 1 for a set bit. Black and
  // white by default.
  const std::array<Rgb, 2>& Palette() const { return palette_; }
  void SetPalette(const std::array<Rgb, 2>& palette) { palette_ = palette; }

  Rgb Pixel(int x, int y) const;
  void SetPixel(int x, int y, Rgb colour);  // 1-bit: sets the bit when colour is palette entry 1

  // The colour treated as transparent when a mask is made from this bitmap: the colour of the
  // bottom-left pixel, as desktop picture classes choose it by default.
  Rgb TransparentColor() const;

 private:
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::k24Bit;
  size_t stride_ = 0;
  std::array<Rgb, 2> palette_{Rgb{0, 0, 0}, Rgb{255, 255, 255}};
  std::vector<uint8_t> data_;
};

}  // namespace platform
