// The in-memory bitmap: size checks, row layout, pixel access in both formats, transparent colour.
#include "photoleaf/platform/Bitmap.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "photoleaf/platform/PlatformError.h"
#include "tests/platform/ErrorText.h"

namespace platform {
namespace {

TEST(BitmapTest, RefusesNegativeAndOversizedPictures) {
  EXPECT_THROW(Bitmap(-1, 10, PixelFormat::k24Bit), PlatformError);
  EXPECT_THROW(Bitmap(10, -1, PixelFormat::k1Bit), PlatformError);
  // 2^15 x 2^14 is twice the limit; the refusal comes before any memory is taken.
  EXPECT_THROW(Bitmap(1 << 15, 1 << 14, PixelFormat::k24Bit), PlatformError);
  // Each side alone fits in an int, but their product does not; the size must still be refused.
  EXPECT_THROW(Bitmap(0x7FFFFFFF, 0x7FFFFFFF, PixelFormat::k1Bit), PlatformError);
  EXPECT_EQ(ErrorText([] { Bitmap(-3, 4, PixelFormat::k24Bit); }),
            "Cannot create a bitmap of -3 x 4 pixels: the size is negative");
}

TEST(BitmapTest, EmptySizesAreAllowed) {
  const Bitmap none(0, 7, PixelFormat::k24Bit);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(Bitmap().IsEmpty());
  // An empty bitmap has no bottom-left pixel, so its transparent colour is the default Rgb.
  EXPECT_EQ(Bitmap().TransparentColor(), Rgb{});
}

TEST(BitmapTest, StrideAndZeroFill) {
  const Bitmap oneBit(9, 2, PixelFormat::k1Bit);
  // Nine pixels at one bit each need nine bits, which round up to two bytes; the row gets no
  // further padding.
  EXPECT_EQ(oneBit.Stride(), 2u);
  EXPECT_EQ(oneBit.Pixel(8, 1), (Rgb{0, 0, 0}));  // clear bit: palette entry 0, black
  const Bitmap colour(5, 2, PixelFormat::k24Bit);
  // Five pixels at three bytes each make 15 bytes, not rounded to 16, and row 1 starts right after
  // row 0.
  EXPECT_EQ(colour.Stride(), 15u);
  EXPECT_EQ(colour.Row(1) - colour.Row(0), 15);
  EXPECT_EQ(colour.Pixel(4, 1), (Rgb{0, 0, 0}));
}

TEST(BitmapTest, ColourPixelsAreStoredRedGreenBlue) {
  Bitmap bitmap(3, 2, PixelFormat::k24Bit);
  bitmap.SetPixel(2, 1, Rgb{10, 20, 30});
  EXPECT_EQ(bitmap.Pixel(2, 1), (Rgb{10, 20, 30}));
  // Pixel x = 2 in a 24-bit row starts at byte 2 * 3 = 6.
  const uint8_t* p = bitmap.Row(1) + 6;
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 30);
}

TEST(BitmapTest, OneBitPixelsFollowThePalette) {
  Bitmap bitmap(10, 1, PixelFormat::k1Bit);
  const Rgb dark{10, 20, 30};
  const Rgb light{200, 210, 220};
  bitmap.SetPalette({dark, light});
  bitmap.SetPixel(0, 0, light);
  bitmap.SetPixel(9, 0, light);
  bitmap.SetPixel(3, 0, Rgb{250, 250, 250});  // nearer to the light entry
  bitmap.SetPixel(4, 0, Rgb{0, 0, 0});        // nearer to the dark entry
  // Pixels 0 and 3 set bits 7 and 4 of byte 0, so 0x80 | 0x10 = 0x90.
  EXPECT_EQ(bitmap.Row(0)[0], 0x90);          // most significant bit first
  // Pixel 9 is the second pixel of byte 1, so it sets bit 6, which is 0x40.
  EXPECT_EQ(bitmap.Row(0)[1], 0x40);
  EXPECT_EQ(bitmap.Pixel(0, 0), light);
  EXPECT_EQ(bitmap.Pixel(1, 0), dark);
  bitmap.SetPixel(0, 0, dark);
  // Clearing pixel 0 removes 0x80 and leaves only pixel 3's 0x10.
  EXPECT_EQ(bitmap.Row(0)[0], 0x10);
}

// These throw std::out_of_range rather than PlatformError.
TEST(BitmapTest, PixelAccessOutsideIsAProgrammingError) {
  Bitmap bitmap(2, 2, PixelFormat::k24Bit);
  EXPECT_THROW(bitmap.Pixel(2, 0), std::out_of_range);
  EXPECT_THROW(bitmap.Pixel(0, -1), std::out_of_range);
  EXPECT_THROW(bitmap.SetPixel(-1, 0, Rgb{}), std::out_of_range);
}

TEST(BitmapTest, TransparentColourIsTheBottomLeftPixel) {
  Bitmap bitmap(3, 4, PixelFormat::k24Bit);
  bitmap.SetPixel(0, 0, Rgb{1, 1, 1});
  // y counts from the top, so the bottom-left pixel of a four-row bitmap is (0, 3).
  bitmap.SetPixel(0, 3, Rgb{9, 8, 7});
  EXPECT_EQ(bitmap.TransparentColor(), (Rgb{9, 8, 7}));

  Bitmap mono(3, 2, PixelFormat::k1Bit);
  mono.SetPalette({Rgb{255, 0, 0}, Rgb{0, 0, 255}});
  mono.SetPixel(0, 1, Rgb{0, 0, 255});
  EXPECT_EQ(mono.TransparentColor(), (Rgb{0, 0, 255}));
}

}  // namespace
}  // namespace platform
