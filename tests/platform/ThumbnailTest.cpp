// Thumbnails: the reduction libjpeg is asked for, the final size and its proportions, the EXIF
// orientation of every kind, bitmaps, and the refusals of damaged, hostile and stopped input.
#include "photoleaf/platform/Thumbnail.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "photoleaf/platform/Bmp.h"
#include "photoleaf/platform/Jpeg.h"
#include "photoleaf/platform/PlatformError.h"
#include "tests/platform/ErrorText.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

namespace platform {
namespace {

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

std::string Jpeg(const Bitmap& bitmap, bool progressive = false) {
  const testsupport::TempDir dir;
  return testsupport::ReadFile(
      fixtures::WriteJpeg(dir.File("picture.jpg"), bitmap, false, 90, progressive));
}

// `jpeg` with the size its frame header announces replaced; the picture data stays as it was.
std::string WithFrameSize(std::string jpeg, int width, int height) {
  for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
    const auto marker = static_cast<uint8_t>(jpeg[at + 1]);
    if (static_cast<uint8_t>(jpeg[at]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height & 0xFF);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width & 0xFF);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

bool Near(Rgb a, Rgb b) {
  constexpr int kTolerance = 40;  // what JPEG compression of solid colours may move them by
  return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
         std::abs(a.b - b.b) <= kTolerance;
}

std::string Text(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// ---- the reduction ---------------------------------------------------------------------------

struct ReductionCase {
  const char* name;
  int width, height, minLongEdge;
  int decodedWidth, decodedHeight;  // libjpeg's size at the chosen eighth (rounded up)
};

class ThumbnailReductionTest : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(ThumbnailReductionTest, LargestReductionThatStillCoversTheEdge) {
  const ReductionCase& c = GetParam();
  const std::string jpeg = Jpeg(fixtures::Gradient(c.width, c.height));
  const ReducedJpeg reduced = DecodeJpegReduced(Bytes(jpeg), jpeg.size(), c.minLongEdge);
  EXPECT_EQ(reduced.width, c.width);
  EXPECT_EQ(reduced.height, c.height);
  EXPECT_EQ(reduced.picture.Width(), c.decodedWidth);
  EXPECT_EQ(reduced.picture.Height(), c.decodedHeight);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailReductionTest,
                         ::testing::Values(ReductionCase{"OneEighth", 800, 600, 48, 100, 75},
                                           ReductionCase{"OneEighthTall", 600, 800, 48, 75, 100},
                                           ReductionCase{"TwoEighths", 800, 600, 150, 200, 150},
                                           ReductionCase{"FiveEighths", 800, 600, 450, 500, 375},
                                           ReductionCase{"RoundedUp", 801, 601, 48, 101, 76},
                                           ReductionCase{"SevenEighths", 800, 600, 700, 700, 525},
                                           ReductionCase{"Whole", 800, 600, 701, 800, 600},
                                           ReductionCase{"SmallPictureWhole", 40, 30, 48, 40, 30}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- the final size --------------------------------------------------------------------------

struct SizeCase {
  const char* name;
  int width, height, maxEdge;
  int thumbWidth, thumbHeight;
};

class ThumbnailSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ThumbnailSizeTest, FitsTheSquareInProportion) {
  const SizeCase& c = GetParam();
  const std::string jpeg = Jpeg(fixtures::Gradient(c.width, c.height));
  const Bitmap thumb = DecodeJpegThumbnail(Bytes(jpeg), jpeg.size(), c.maxEdge);
  EXPECT_EQ(thumb.Width(), c.thumbWidth);
  EXPECT_EQ(thumb.Height(), c.thumbHeight);
  EXPECT_EQ(thumb.Format(), PixelFormat::k24Bit);
  const std::string bmp = WriteBmp(fixtures::Gradient(c.width, c.height));
  const Bitmap fromBmp = DecodeThumbnail(Bytes(bmp), bmp.size(), c.maxEdge);
  EXPECT_EQ(fromBmp.Width(), c.thumbWidth);
  EXPECT_EQ(fromBmp.Height(), c.thumbHeight);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailSizeTest,
                         ::testing::Values(SizeCase{"Landscape", 800, 600, 48, 48, 36},
                                           SizeCase{"Portrait", 600, 800, 48, 36, 48},
                                           SizeCase{"Square", 333, 333, 48, 48, 48},
                                           SizeCase{"OddRatioRounded", 1000, 290, 48, 48, 14},
                                           SizeCase{"SliverKeepsOnePixel", 1000, 10, 48, 48, 1},
                                           SizeCase{"SmallNotEnlarged", 30, 20, 48, 30, 20}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ThumbnailTest, ShrinkingAveragesThePixelsCovered) {
  Bitmap bitmap(4, 2, PixelFormat::k24Bit);
  const Rgb colours[2][4] = {{{0, 0, 0}, {100, 0, 0}, {0, 200, 0}, {0, 0, 40}},
                             {{100, 0, 0}, {100, 0, 0}, {0, 0, 0}, {0, 0, 40}}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) bitmap.SetPixel(x, y, colours[y][x]);
  }
  const Bitmap half = Resample(bitmap, 2, 1);
  EXPECT_EQ(half.Pixel(0, 0), (Rgb{75, 0, 0}));
  EXPECT_EQ(half.Pixel(1, 0), (Rgb{0, 50, 20}));
  // A 1-bit bitmap goes through its palette.
  Bitmap bits(2, 1, PixelFormat::k1Bit);
  bits.SetPalette({Rgb{0, 0, 0}, Rgb{200, 100, 50}});
  bits.SetPixel(1, 0, Rgb{200, 100, 50});
  EXPECT_EQ(Resample(bits, 1, 1).Pixel(0, 0), (Rgb{100, 50, 25}));
}

// ---- orientation -----------------------------------------------------------------------------

struct OrientationCase {
  int value;
  // The stored quarter seen upright at top left, top right, bottom left and bottom right, as
  // (row, column) of fixtures::kQuadrantColours; from the meaning of each value in EXIF 2.3.
  int seen[4][2];
};

class ThumbnailOrientationTest : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(ThumbnailOrientationTest, ShownUpright) {
  const OrientationCase& c = GetParam();
  const std::string stored = Jpeg(fixtures::Quadrants(160, 80));
  const std::string jpeg =
      fixtures::WithSegment(stored, 0xE1, fixtures::ExifOrientationPayload(c.value, c.value % 2));
  const Bitmap thumb = DecodeJpegThumbnail(Bytes(jpeg), jpeg.size(), 40);
  const bool turned = c.value >= 5;
  ASSERT_EQ(thumb.Width(), turned ? 20 : 40);
  ASSERT_EQ(thumb.Height(), turned ? 40 : 20);
  const int w = thumb.Width();
  const int h = thumb.Height();
  const int spots[4][2] = {
      {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
  for (int i = 0; i < 4; ++i) {
    const Rgb expected = fixtures::kQuadrantColours[c.seen[i][0]][c.seen[i][1]];
    const Rgb got = thumb.Pixel(spots[i][0], spots[i][1]);
    EXPECT_TRUE(Near(got, expected))
        << "corner " << i << ": " << Text(got) << " instead of " << Text(expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryValue, ThumbnailOrientationTest,
    ::testing::Values(OrientationCase{1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
                      OrientationCase{2, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
                      OrientationCase{3, {{1, 1}, {1, 0}, {0, 1}, {0, 0}}},
                      OrientationCase{4, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}},
                      // Row 0 is the left side, column 0 the top: a transposed picture.
                      OrientationCase{5, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
                      // Row 0 is the right side, column 0 the top: turned a quarter clockwise.
                      OrientationCase{6, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
                      // Row 0 is the right side, column 0 the bottom.
                      OrientationCase{7, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
                      // Row 0 is the left side, column 0 the bottom: a quarter anticlockwise.
                      OrientationCase{8, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}}),
    [](const auto& row) { return "Orientation" + std::to_string(row.param.value); });

// ---- bitmaps ---------------------------------------------------------------------------------

TEST(ThumbnailTest, BitmapFilesBecomeThumbnailsToo) {
  const std::string drawing = WriteBmp(fixtures::Drawing1Bit(96, 64));
  const Bitmap thumb = DecodeThumbnail(Bytes(drawing), drawing.size(), 48);
  EXPECT_EQ(thumb.Width(), 48);
  EXPECT_EQ(thumb.Height(), 32);
  EXPECT_EQ(thumb.Format(), PixelFormat::k24Bit);
  // The border survives as dark, the inside as mostly white.
  EXPECT_LT(thumb.Pixel(0, 10).r, 160);
  EXPECT_GT(thumb.Pixel(20, 5).r, 160);
}

// ---- refusals --------------------------------------------------------------------------------

// A bitmap file of `width` x `height` 8-bit pixels in RLE8 runs of 250 pixels of colour 0: small
// for its size, as the run-length format allows.
std::string RleBitmap(int width, int height) {
  std::string data;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 250) data += std::string("\xFA\x00", 2);
    data += std::string("\x00\x00", 2);  // end of line
  }
  data += std::string("\x00\x01", 2);  // end of bitmap
  std::string b = "BM";
  const auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const auto u16 = [&b](uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
  };
  u32(static_cast<uint32_t>(62 + data.size()));  // file size
  u32(0);
  u32(62);  // pixel data offset: headers and two palette entries
  u32(40);
  u32(static_cast<uint32_t>(width));
  u32(static_cast<uint32_t>(height));
  u16(1);
  u16(8);
  u32(1);  // RLE8
  u32(static_cast<uint32_t>(data.size()));
  u32(2835);
  u32(2835);
  u32(2);
  u32(0);
  u32(0x000000);
  u32(0xFFFFFF);
  return b + data;
}

struct RefusalCase {
  const char* name;
  std::string (*bytes)();
  const char* says;
};

class ThumbnailRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ThumbnailRefusalTest, ClearReason) {
  const RefusalCase& c = GetParam();
  const std::string bytes = c.bytes();
  // An exact-size copy on the heap, so AddressSanitizer sees any read past the end.
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  const std::string message = ErrorText([&] { DecodeThumbnail(copy.data(), copy.size(), 48); });
  EXPECT_NE(message.find(c.says), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailRefusalTest,
    ::testing::Values(
        RefusalCase{"Empty", [] { return std::string(); }, "empty"},
        RefusalCase{"NotAPicture", [] { return std::string("GIF89a, not a JPEG at all"); },
                    "Not a JPEG file"},
        RefusalCase{"CutShort",
                    [] {
                      const std::string jpeg = Jpeg(fixtures::Gradient(64, 48));
                      return jpeg.substr(0, jpeg.size() * 2 / 3);
                    },
                    "Premature end of JPEG file"},
        RefusalCase{"HugeDeclaredSize",
                    [] { return WithFrameSize(Jpeg(fixtures::Gradient(16, 16)), 65000, 65000); },
                    "beyond the largest supported picture"},
        // Within the pixel limit, but all its coefficients would have to be held at once.
        RefusalCase{
            "HugeProgressive",
            [] { return WithFrameSize(Jpeg(fixtures::Gradient(16, 16), true), 14000, 14000); },
            "more than 256 MB of memory"},
        RefusalCase{"HugeBitmap", [] { return RleBitmap(10000, 10000); },
                    "No thumbnail is made of a bitmap of 10000 x 10000 pixels"},
        RefusalCase{"DamagedBitmap", [] { return std::string("BM\x10\x00", 4); },
                    "Bitmap header is truncated"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ThumbnailTest, StopRequestEndsTheDecode) {
  const std::string jpeg = Jpeg(fixtures::Gradient(320, 240), true);
  std::atomic<bool> stop{true};
  EXPECT_NE(
      ErrorText([&] { DecodeJpegThumbnail(Bytes(jpeg), jpeg.size(), 48, &stop); }).find("stopped"),
      std::string::npos);
  stop = false;
  EXPECT_EQ(DecodeJpegThumbnail(Bytes(jpeg), jpeg.size(), 48, &stop).Width(), 48);
}

TEST(ThumbnailTest, EdgeBelowOneIsACallersMistake) {
  const std::string jpeg = Jpeg(fixtures::Gradient(16, 16));
  EXPECT_THROW(DecodeThumbnail(Bytes(jpeg), jpeg.size(), 0), std::invalid_argument);
  EXPECT_THROW(FitInside(0, 10, 48), std::invalid_argument);
}

}  // namespace
}  // namespace platform
