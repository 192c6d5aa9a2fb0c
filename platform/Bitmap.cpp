// The in-memory bitmap: size checks before allocation, pixel access in both formats.
#include "photoleaf/platform/Bitmap.h"

#include <stdexcept>
#include <string>

#include "photoleaf/platform/PlatformError.h"

namespace platform {

namespace {

int SquaredDistance(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

// Width and height are checked before any member but the format is set, so a failed size leaves no
// allocation behind.
Bitmap::Bitmap(int width, int height, PixelFormat format) : format_(format) {
  if (width < 0 || height < 0) {
    throw PlatformError("Cannot create a bitmap of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels: the size is negative");
  }
  // The product is formed in 64 bits so that sizes such as 70000 x 70000, whose product overflows
  // an int, still reach this check.
  if (int64_t{width} * height > kMaxPixels) {
    throw PlatformError("Cannot create a bitmap of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels: more than " +
                        std::to_string(kMaxPixels) + " pixels is beyond any sensible picture");
  }
  width_ = width;
  height_ = height;
  // One-bit rows round up to whole bytes (width 10 gives 2 bytes); 24-bit rows take 3 bytes per
  // pixel with no padding.
  stride_ = format == PixelFormat::k1Bit ? (static_cast<size_t>(width) + 7) / 8
                                         : static_cast<size_t>(width) * 3;
  // Zero-filled, so a new 1-bit bitmap shows palette entry 0 everywhere.
  data_.assign(stride_ * static_cast<size_t>(height), 0);
}

Rgb Bitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("Bitmap::Pixel(" + std::to_string(x) + ", " + std::to_string(y) +
                            ") is outside the bitmap");
  }
  const uint8_t* row = Row(y);
  if (format_ == PixelFormat::k1Bit) {
    // The leftmost pixel is the byte's high bit: x = 10 reads byte 1 with mask 0x20.
    const bool set = (row[x / 8] & (0x80 >> (x % 8))) != 0;
    return palette_[set ? 1 : 0];
  }
  const uint8_t* p = row + static_cast<size_t>(x) * 3;
  return Rgb{p[0], p[1], p[2]};
}

void Bitmap::SetPixel(int x, int y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("Bitmap::SetPixel(" + std::to_string(x) + ", " + std::to_string(y) +
                            ") is outside the bitmap");
  }
  uint8_t* row = Row(y);
  if (format_ == PixelFormat::k1Bit) {
    // An exact palette match decides; any other colour takes the nearer palette entry.
    bool set = colour == palette_[1];
    // The squared distance is enough for comparing, and a tie goes to entry 0 because the test is
    // strict.
    if (!set && colour != palette_[0]) {
      set = SquaredDistance(colour, palette_[1]) < SquaredDistance(colour, palette_[0]);
    }
    const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
    if (set) {
      row[x / 8] = static_cast<uint8_t>(row[x / 8] | mask);
    } else {
      row[x / 8] = static_cast<uint8_t>(row[x / 8] & ~mask);
    }
    return;
  }
  uint8_t* p = row + static_cast<size_t>(x) * 3;
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
}

Rgb Bitmap::TransparentColor() const {
  if (IsEmpty()) return Rgb{};
  // The bottom-left pixel supplies the colour; an empty bitmap yields a default Rgb instead.
  return Pixel(0, height_ - 1);
}

}  // namespace platform
