// The bitmap file reader and writer. Every file is built byte by byte in the test, so each case
// shows exactly which header, depth, compression and row order it exercises.
#include "photoleaf/platform/Bmp.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "photoleaf/platform/PlatformError.h"
#include "tests/platform/ErrorText.h"

namespace platform {
namespace {

void PutU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A bitmap file assembled from its parts; every size and offset follows from them unless given.
struct BmpFile {
  uint32_t headerSize = 40;  // 12 core, 40 info, 52/56 V2/V3, 108 V4, 124 V5
  int32_t width = 5;
  int32_t height = 3;  // negative: top-down
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> masks =
      {};  // right after the first 40 header bytes (inside longer headers)
  std::vector<Rgb> palette = {};
  uint32_t colorsUsed = 0;
  std::string pixels = {};
  std::optional<uint32_t> pixelOffset = {};

  std::string Build() const {
    std::string header;
    PutU32(header, headerSize);
    if (headerSize == 12) {
      PutU16(header, static_cast<uint32_t>(width));
      PutU16(header, static_cast<uint32_t>(height));
      PutU16(header, 1);
      PutU16(header, bitsPerPixel);
    } else {
      PutU32(header, static_cast<uint32_t>(width));
      PutU32(header, static_cast<uint32_t>(height));
      PutU16(header, 1);
      PutU16(header, bitsPerPixel);
      PutU32(header, compression);
      PutU32(header, static_cast<uint32_t>(pixels.size()));
      PutU32(header, 2835);
      PutU32(header, 2835);
      PutU32(header, colorsUsed);
      PutU32(header, 0);
      for (uint32_t m : masks) PutU32(header, m);
      if (header.size() < headerSize) header.resize(headerSize, '\0');
    }
    for (const Rgb& c : palette) {
      header += Bytes({c.b, c.g, c.r});
      if (headerSize != 12) header.push_back('\0');
    }
    std::string file = "BM";
    const auto offset = static_cast<uint32_t>(14 + header.size());
    PutU32(file, static_cast<uint32_t>(offset + pixels.size()));
    PutU32(file, 0);
    PutU32(file, pixelOffset.value_or(offset));
    return file + header + pixels;
  }
};

// Rows in storage order (bottom-up unless `topDown`), each padded to four bytes. `value` gives
// the stored value of pixel (x, y), y counted from the top; 24-bit values are 0xRRGGBB.
std::string Rows(int width, int height, int bitsPerPixel, bool topDown,
                 const std::function<uint32_t(int, int)>& value) {
  std::string out;
  for (int r = 0; r < height; ++r) {
    const int y = topDown ? r : height - 1 - r;
    std::string row;
    uint32_t bits = 0;
    int bitCount = 0;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = value(x, y);
      switch (bitsPerPixel) {
        case 1:
        case 4:
          bits = (bits << bitsPerPixel) | v;
          bitCount += bitsPerPixel;
          if (bitCount == 8) {
            row.push_back(static_cast<char>(bits));
            bits = 0;
            bitCount = 0;
          }
          break;
        case 8:
          row.push_back(static_cast<char>(v));
          break;
        case 16:
          PutU16(row, v);
          break;
        case 24:
          row += Bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                        static_cast<int>(v >> 16)});
          break;
        default:
          PutU32(row, v);
      }
    }
    if (bitCount > 0) row.push_back(static_cast<char>(bits << (8 - bitCount)));
    row.resize((row.size() + 3) / 4 * 4, '\0');
    out += row;
  }
  return out;
}

// The reference picture of most cases: 5 x 3 pixels (an odd width, so rows need padding and
// 4-bit rows end in half a byte), indices into a four-colour table, top row first.
constexpr int kWidth = 5;
constexpr int kHeight = 3;
constexpr int kPicture[kHeight][kWidth] = {{0, 1, 2, 3, 1}, {3, 2, 1, 0, 0}, {1, 1, 3, 2, 0}};
constexpr std::array<Rgb, 4> kColours{Rgb{0, 0, 0}, Rgb{255, 0, 0}, Rgb{0, 128, 255},
                                      Rgb{255, 255, 255}};
const std::vector<Rgb> kPalette(kColours.begin(), kColours.end());

uint32_t Index(int x, int y) {
  return static_cast<uint32_t>(kPicture[y][x]);
}

// The reference picture with the colours the given encoding gives back for the four entries.
Bitmap Reference(const std::array<Rgb, 4>& colours = kColours) {
  Bitmap bitmap(kWidth, kHeight, PixelFormat::k24Bit);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) bitmap.SetPixel(x, y, colours[kPicture[y][x]]);
  }
  return bitmap;
}

// The reference picture stored as direct values, one per colour-table entry.
std::string DirectRows(int bitsPerPixel, bool topDown, const std::array<uint32_t, 4>& values) {
  return Rows(kWidth, kHeight, bitsPerPixel, topDown,
              [&](int x, int y) { return values[Index(x, y)]; });
}

constexpr std::array<uint32_t, 4> kRgb24{0x000000, 0xFF0000, 0x0080FF, 0xFFFFFF};

// A 10 x 3 one-bit picture (rows cross a byte boundary) and its two palette colours.
const char* const kBits[3] = {"1000000001", "0110011010", "1111100000"};
const Rgb kDark{10, 20, 30};
const Rgb kLight{200, 210, 220};

Bitmap OneBitReference() {
  Bitmap bitmap(10, 3, PixelFormat::k1Bit);
  bitmap.SetPalette({kDark, kLight});
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) bitmap.SetPixel(x, y, kBits[y][x] == '1' ? kLight : kDark);
  }
  return bitmap;
}

std::string OneBitRows(bool topDown) {
  return Rows(10, 3, 1, topDown, [](int x, int y) { return kBits[y][x] == '1' ? 1u : 0u; });
}

void ExpectSamePicture(const Bitmap& actual, const Bitmap& expected) {
  ASSERT_EQ(actual.Format(), expected.Format());
  ASSERT_EQ(actual.Width(), expected.Width());
  ASSERT_EQ(actual.Height(), expected.Height());
  if (expected.Format() == PixelFormat::k1Bit) {
    EXPECT_EQ(actual.Palette(), expected.Palette());
    for (int y = 0; y < expected.Height(); ++y) {
      EXPECT_EQ(std::string(actual.Row(y), actual.Row(y) + actual.Stride()),
                std::string(expected.Row(y), expected.Row(y) + expected.Stride()))
          << "bits of row " << y;
    }
  }
  for (int y = 0; y < expected.Height(); ++y) {
    for (int x = 0; x < expected.Width(); ++x) {
      const Rgb a = actual.Pixel(x, y);
      const Rgb e = expected.Pixel(x, y);
      EXPECT_EQ(a, e) << "pixel (" << x << ", " << y << "): got " << int{a.r} << "," << int{a.g}
                      << "," << int{a.b} << " expected " << int{e.r} << "," << int{e.g} << ","
                      << int{e.b};
    }
  }
}

struct ReadCase {
  std::string name;
  std::string file;
  Bitmap expected;
};

// RLE8 of the reference picture, bottom row first: an encoded run, an absolute run of odd length
// (padded), end of line; an absolute run and end of line leaving two pixels at colour 0; a delta
// over one pixel, four encoded runs, end of bitmap.
std::string Rle8Reference() {
  return Bytes({2, 1, 0, 3, 3, 2, 0, 0, 0, 0,  //
                0, 3, 3, 2, 1, 0, 0, 0,        //
                0, 2, 1, 0, 1, 1, 1, 2, 1, 3, 1, 1, 0, 1});
}

// RLE4 of the reference picture: encoded runs of two alternating indices, an absolute run of five
// pixels (three bytes, padded), a delta and an absolute run of four pixels.
std::string Rle4Reference() {
  return Bytes({2, 0x11, 0,    3,    0x32, 0x00, 0,    0,  //
                0, 5,    0x32, 0x10, 0x00, 0,    0,    0,  //
                0, 2,    1,    0,    0,    4,    0x12, 0x31, 0, 1});
}

// A 4 x 3 picture drawn with a delta that moves right and up, then ended early: index 1 at the
// bottom-left, index 2 at the right end of the middle row, everything else colour 0.
ReadCase Rle8DeltaAcrossRows() {
  BmpFile f{.width = 4, .bitsPerPixel = 8, .compression = 1, .palette = kPalette};
  f.pixels = Bytes({1, 1, 0, 2, 2, 1, 1, 2, 0, 1});
  Bitmap expected(4, 3, PixelFormat::k24Bit);
  expected.SetPixel(0, 2, kColours[1]);
  expected.SetPixel(3, 1, kColours[2]);
  return {"Rle8DeltaAcrossRows", f.Build(), expected};
}

// One row of `runs` encoded runs of 255 pixels each (alternating indices 1 and 2), `extra` pixels
// wider than they cover; without an end-of-bitmap mark, as the row completes the picture. This is
// the most pixels RLE data can describe without leaving any to the escapes.
constexpr int kRatioBoundaryRuns = 300;

std::string RleRow(int bitsPerPixel, int runs, int extra) {
  std::string pixels;
  for (int i = 0; i < runs; ++i) {
    const int index = i % 2 == 0 ? 1 : 2;
    pixels += Bytes({255, bitsPerPixel == 8 ? index : index * 0x11});
  }
  return BmpFile{.width = runs * 255 + extra,
                 .height = 1,
                 .bitsPerPixel = static_cast<uint16_t>(bitsPerPixel),
                 .compression = bitsPerPixel == 8 ? 1u : 2u,
                 .palette = kPalette,
                 .colorsUsed = 4,
                 .pixels = pixels}
      .Build();
}

std::vector<ReadCase> ReadCases() {
  std::vector<ReadCase> cases;
  auto add = [&](const std::string& name, const BmpFile& file, const Bitmap& expected) {
    cases.push_back({name, file.Build(), expected});
  };
  auto indexed = [](int bpp, bool topDown) { return Rows(kWidth, kHeight, bpp, topDown, Index); };

  add("Info1BitBottomUp",
      {.width = 10, .bitsPerPixel = 1, .palette = {kDark, kLight}, .pixels = OneBitRows(false)},
      OneBitReference());
  add("Info1BitTopDown",
      {.width = 10,
       .height = -3,
       .bitsPerPixel = 1,
       .palette = {kDark, kLight},
       .pixels = OneBitRows(true)},
      OneBitReference());
  add("Core1Bit",
      {.headerSize = 12,
       .width = 10,
       .bitsPerPixel = 1,
       .palette = {kDark, kLight},
       .pixels = OneBitRows(false)},
      OneBitReference());
  add("Info4BitShortPalette",
      {.bitsPerPixel = 4, .palette = kPalette, .colorsUsed = 4, .pixels = indexed(4, false)},
      Reference());
  add("Info4BitTopDown",
      {.height = -3,
       .bitsPerPixel = 4,
       .palette = kPalette,
       .colorsUsed = 4,
       .pixels = indexed(4, true)},
      Reference());
  add("Info8Bit",
      {.bitsPerPixel = 8, .palette = kPalette, .colorsUsed = 4, .pixels = indexed(8, false)},
      Reference());
  add("Info8BitTopDown",
      {.height = -3,
       .bitsPerPixel = 8,
       .palette = kPalette,
       .colorsUsed = 4,
       .pixels = indexed(8, true)},
      Reference());
  // A core header has no colour count: the palette ends where the pixel data begins.
  add("Core8BitPaletteBeforePixels",
      {.headerSize = 12, .bitsPerPixel = 8, .palette = kPalette, .pixels = indexed(8, false)},
      Reference());
  add("Info16BitDefault555",
      {.bitsPerPixel = 16, .pixels = DirectRows(16, false, {0x0000, 0x7C00, 0x021F, 0x7FFF})},
      Reference({Rgb{0, 0, 0}, Rgb{255, 0, 0}, Rgb{0, 132, 255}, Rgb{255, 255, 255}}));
  add("Info16BitFields565",
      {.bitsPerPixel = 16,
       .compression = 3,
       .masks = {0xF800, 0x07E0, 0x001F},
       .pixels = DirectRows(16, false, {0x0000, 0xF800, 0x041F, 0xFFFF})},
      Reference({Rgb{0, 0, 0}, Rgb{255, 0, 0}, Rgb{0, 130, 255}, Rgb{255, 255, 255}}));
  add("V5BitFields565TopDown",
      {.headerSize = 124,
       .height = -3,
       .bitsPerPixel = 16,
       .compression = 3,
       .masks = {0xF800, 0x07E0, 0x001F, 0},
       .pixels = DirectRows(16, true, {0x0000, 0xF800, 0x041F, 0xFFFF})},
      Reference({Rgb{0, 0, 0}, Rgb{255, 0, 0}, Rgb{0, 130, 255}, Rgb{255, 255, 255}}));
  add("Info24Bit", {.pixels = DirectRows(24, false, kRgb24)}, Reference());
  add("Info24BitTopDown", {.height = -3, .pixels = DirectRows(24, true, kRgb24)}, Reference());
  add("Core24Bit", {.headerSize = 12, .pixels = DirectRows(24, false, kRgb24)}, Reference());
  add("V4Header24Bit", {.headerSize = 108, .pixels = DirectRows(24, false, kRgb24)}, Reference());
  add("Info32BitAlphaByteIgnored",
      {.bitsPerPixel = 32,
       .pixels = DirectRows(32, false, {0xFF000000, 0x80FF0000, 0x120080FF, 0x00FFFFFF})},
      Reference());
  add("Info32BitFields10Bit",
      {.bitsPerPixel = 32,
       .compression = 3,
       .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
       .pixels = DirectRows(32, false, {0, 0x3FF00000, (512u << 10) | 1023u, 0x3FFFFFFF})},
      Reference());
  add("V5AlphaBitFieldsBgra",
      {.headerSize = 124,
       .bitsPerPixel = 32,
       .compression = 6,
       .masks = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
       .pixels = DirectRows(32, false, {0x000000FF, 0x0000FF00, 0xFF800000, 0xFFFFFF77})},
      Reference());
  add("Info32BitAlphaBitFieldsMasksAfterHeader",
      {.bitsPerPixel = 32,
       .compression = 6,
       .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       .pixels = DirectRows(32, false, {0xFF000000, 0xFFFF0000, 0xFF0080FF, 0xFFFFFFFF})},
      Reference());
  add("Rle8WithEscapes",
      {.bitsPerPixel = 8, .compression = 1, .palette = kPalette, .pixels = Rle8Reference()},
      Reference());
  add("Rle4WithEscapes",
      {.bitsPerPixel = 4,
       .compression = 2,
       .palette = kPalette,
       .colorsUsed = 4,
       .pixels = Rle4Reference()},
      Reference());
  cases.push_back(Rle8DeltaAcrossRows());
  return cases;
}

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class BmpReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(BmpReadTest, DecodesPixelByPixel) {
  ExpectSamePicture(ReadBmp(GetParam().file), GetParam().expected);
}

// Every shorter copy of a good file is refused, except where only the padding of the last row
// or the end-of-bitmap mark after the last row is missing: then the picture is the same.
TEST_P(BmpReadTest, EveryTruncationIsRefusedOrHarmless) {
  const std::string& file = GetParam().file;
  for (size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE("truncated to " + std::to_string(size) + " bytes");
    try {
      ExpectSamePicture(ReadBmp(file.substr(0, size)), GetParam().expected);
      EXPECT_GE(size, file.size() - 3);
    } catch (const PlatformError&) {
    }
  }
}

TEST_P(BmpReadTest, HeaderMatchesThePicture) {
  const std::string& file = GetParam().file;
  const BmpInfo info = ReadBmpHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  EXPECT_EQ(info.width, GetParam().expected.Width());
  EXPECT_EQ(info.height, GetParam().expected.Height());
}

INSTANTIATE_TEST_SUITE_P(Files, BmpReadTest, testing::ValuesIn(ReadCases()),
                         [](const auto& row) { return row.param.name; });

struct BadCase {
  std::string name;
  std::string file;
  std::string message;  // a part of the error text
};

std::vector<BadCase> BadCases() {
  const std::string png = Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13});
  std::vector<BadCase> cases = {
      {"Empty", "", "the data is empty"},
      {"PngSignature", png, "it does not start with \"BM\""},
      {"OnlyTheMagic", "BM", "header is truncated"},
      {"InfoHeaderCutShort", BmpFile{}.Build().substr(0, 30), "header is truncated"},
      {"Os2Version2Header", BmpFile{.headerSize = 64}.Build(), "OS/2 version 2"},
      {"UnknownHeaderSize", BmpFile{.headerSize = 44}.Build(), "Unsupported bitmap header size 44"},
      {"ZeroWidth", BmpFile{.width = 0}.Build(), "width 0 is not positive"},
      {"NegativeWidth", BmpFile{.width = -5}.Build(), "width -5 is not positive"},
      {"ZeroHeight", BmpFile{.height = 0}.Build(), "height is zero"},
      {"MostNegativeHeight", BmpFile{.height = INT32_MIN}.Build(), "beyond the largest"},
      {"HugeSize", BmpFile{.width = 100000, .height = 100000}.Build(),
       "Bitmap size 100000 x 100000 pixels is beyond the largest supported picture"},
      {"HugeRle",
       BmpFile{.width = 30000,
               .height = 30000,
               .bitsPerPixel = 8,
               .compression = 1,
               .palette = kPalette,
               .pixels = Bytes({0, 1})}
           .Build(),
       "beyond the largest"},
      // Two bytes of data (end of bitmap) for 16384 x 16384 pixels: 60 bytes in all that would
      // decode into 800 MB.
      {"Rle8SixtyBytesForSixteenKSquare",
       BmpFile{.width = 16384,
               .height = 16384,
               .bitsPerPixel = 8,
               .compression = 1,
               .palette = {kDark},
               .pixels = Bytes({0, 1})}
           .Build(),
       "Bitmap size 16384 x 16384 pixels is out of proportion to its 2 bytes of RLE8 data"},
      {"Rle4SixtyBytesForSixteenKSquare",
       BmpFile{.width = 16384,
               .height = 16384,
               .bitsPerPixel = 4,
               .compression = 2,
               .palette = {kDark},
               .pixels = Bytes({0, 1})}
           .Build(),
       "Bitmap size 16384 x 16384 pixels is out of proportion to its 2 bytes of RLE4 data"},
      // One pixel more than the longest runs of the data can cover.
      {"Rle8OnePixelBeyondItsRuns", RleRow(8, kRatioBoundaryRuns, 1),
       "out of proportion to its 600 bytes of RLE8 data (at most 76500 pixels"},
      {"TwoBitsPerPixel", BmpFile{.bitsPerPixel = 2}.Build(), "Unsupported bitmap depth: 2 bits"},
      {"EmbeddedJpeg", BmpFile{.compression = 4}.Build(), "embedded JPEG or PNG"},
      {"UnknownCompression", BmpFile{.compression = 7}.Build(), "Unsupported bitmap compression 7"},
      {"Rle8At24Bits", BmpFile{.compression = 1}.Build(), "RLE8 needs 8 bits per pixel"},
      {"BitFieldsAt8Bits", BmpFile{.bitsPerPixel = 8, .compression = 3}.Build(),
       "masks need 16 or 32 bits"},
      {"BitFieldMasksMissing", BmpFile{.bitsPerPixel = 16, .compression = 3}.Build().substr(0, 60),
       "masks are truncated"},
      {"PixelOffsetBeyondFile", BmpFile{.pixels = "abcd", .pixelOffset = 5000}.Build(),
       "offset 5000 lies beyond the end of the file"},
      {"PixelOffsetIntoHeader",
       BmpFile{.pixels = DirectRows(24, false, kRgb24), .pixelOffset = 20}.Build(),
       "offset 20 points into the headers"},
      {"PaletteMissing", BmpFile{.bitsPerPixel = 8, .pixels = std::string(60, '\0')}.Build(),
       "palette is missing"},
      {"PixelsOfVga24BitAbsent", BmpFile{.width = 640, .height = 480, .pixels = "xyz"}.Build(),
       "Bitmap data is truncated: the header announces 640 x 480 pixels at 24 bits per pixel "
       "(921600 bytes) but the file holds only 3 bytes of pixel data"},
      {"IndexBeyondPalette",
       BmpFile{.bitsPerPixel = 8,
               .palette = {kDark, kLight},
               .colorsUsed = 2,
               .pixels = Rows(kWidth, kHeight, 8, false,
                              [](int x, int y) { return x == 3 && y == 1 ? 5u : 0u; })}
           .Build(),
       "Bitmap pixel (3, 1) uses palette index 5 but the palette holds only 2 colours"},
      {"OneBitWithOneColour",
       BmpFile{.width = 10,
               .bitsPerPixel = 1,
               .palette = {kDark},
               .colorsUsed = 1,
               .pixels = OneBitRows(false)}
           .Build(),
       "uses palette index 1 but the palette holds only 1 colours"},
      {"Rle8IndexBeyondPalette",
       BmpFile{.bitsPerPixel = 8,
               .compression = 1,
               .palette = kPalette,
               .colorsUsed = 4,
               .pixels = Bytes({2, 9, 0, 1})}
           .Build(),
       "Bitmap pixel (0, 2) uses palette index 9 but the palette holds only 4 colours"},
      {"Rle8EndsEarly",
       BmpFile{
           .bitsPerPixel = 8, .compression = 1, .palette = kPalette, .pixels = Bytes({5, 1, 0, 0})}
           .Build(),
       "the RLE data ends at row 1 of 3 before its end-of-bitmap mark"},
      {"Rle8AbsoluteRunCut",
       BmpFile{.bitsPerPixel = 8,
               .compression = 1,
               .palette = kPalette,
               .pixels = Bytes({0, 5, 1, 2, 3})}
           .Build(),
       "truncated inside an RLE absolute run"},
      {"Rle4DeltaCut",
       BmpFile{.bitsPerPixel = 4, .compression = 2, .palette = kPalette, .pixels = Bytes({0, 2, 1})}
           .Build(),
       "truncated inside an RLE delta"},
  };
  return cases;
}

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class BmpBadFileTest : public testing::TestWithParam<BadCase> {};

TEST_P(BmpBadFileTest, IsRefusedWithAClearMessage) {
  const std::string message = ErrorText([&] { ReadBmp(GetParam().file); });
  EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Files, BmpBadFileTest, testing::ValuesIn(BadCases()),
                         [](const auto& row) { return row.param.name; });

// RLE data that covers as many pixels as its runs can still decodes: the longest runs in one row,
// and what a row-by-row encoder writes for a plain picture (a run per 255 pixels, end of line).
TEST(BmpTest, RleAtTheRatioBoundaryDecodes) {
  for (const int bpp : {8, 4}) {
    SCOPED_TRACE("RLE" + std::to_string(bpp));
    const Bitmap row = ReadBmp(RleRow(bpp, kRatioBoundaryRuns, 0));
    ASSERT_EQ(row.Width(), kRatioBoundaryRuns * 255);
    for (const int x : {0, 254, 255, 509, 510, row.Width() - 1}) {
      EXPECT_EQ(row.Pixel(x, 0), kColours[(x / 255) % 2 == 0 ? 1 : 2]) << "pixel " << x;
    }
  }
  std::string plainRows;
  for (int y = 0; y < 64; ++y) {
    for (int run = 0; run < 4096 / 255; ++run) plainRows += Bytes({255, 3});
    plainRows += Bytes({4096 % 255, 3, 0, 0});
  }
  const Bitmap plain = ReadBmp(BmpFile{.width = 4096,
                                       .height = 64,
                                       .bitsPerPixel = 8,
                                       .compression = 1,
                                       .palette = kPalette,
                                       .pixels = plainRows + Bytes({0, 1})}
                                   .Build());
  EXPECT_EQ(plain.Pixel(4095, 63), kColours[3]);
}

// The refusal comes from the headers alone, before any pixel memory is taken.
TEST(BmpTest, RleOutOfProportionIsRefusedByTheHeaderReader) {
  const std::string file = BmpFile{.width = 16384,
                                   .height = 16384,
                                   .bitsPerPixel = 8,
                                   .compression = 1,
                                   .palette = {kDark},
                                   .pixels = Bytes({0, 1})}
                               .Build();
  EXPECT_EQ(file.size(), 60u);
  const std::string message =
      ErrorText([&] { ReadBmpHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size()); });
  EXPECT_NE(message.find("out of proportion"), std::string::npos) << message;
}

TEST(BmpTest, NullDataIsRefused) {
  EXPECT_NE(ErrorText([] { ReadBmp(nullptr, 0); }).find("empty"), std::string::npos);
  EXPECT_THROW(ReadBmpHeader(nullptr, 0), PlatformError);
}

TEST(BmpTest, VectorOverloadReadsTheSameBytes) {
  const std::string file = BmpFile{.pixels = DirectRows(24, false, kRgb24)}.Build();
  ExpectSamePicture(ReadBmp(std::vector<uint8_t>(file.begin(), file.end())), Reference());
}

TEST(BmpTest, WritesAPlainTwentyFourBitFile) {
  Bitmap bitmap(1, 1, PixelFormat::k24Bit);
  bitmap.SetPixel(0, 0, Rgb{1, 2, 3});
  const std::string file = WriteBmp(bitmap);
  // File header, 40-byte information header, one row of three bytes padded to four.
  std::string expected = "BM";
  PutU32(expected, 58);
  PutU32(expected, 0);
  PutU32(expected, 54);
  PutU32(expected, 40);
  PutU32(expected, 1);
  PutU32(expected, 1);
  PutU16(expected, 1);
  PutU16(expected, 24);
  PutU32(expected, 0);
  PutU32(expected, 4);
  PutU32(expected, 2835);
  PutU32(expected, 2835);
  PutU32(expected, 0);
  PutU32(expected, 0);
  expected += Bytes({3, 2, 1, 0});
  EXPECT_EQ(file, expected);
}

TEST(BmpTest, WrittenFilesReadBackUnchanged) {
  ExpectSamePicture(ReadBmp(WriteBmp(Reference())), Reference());
  ExpectSamePicture(ReadBmp(WriteBmp(OneBitReference())), OneBitReference());
  // A palette whose first entry is the light one keeps its order and the bits.
  Bitmap inverted(9, 2, PixelFormat::k1Bit);
  inverted.SetPalette({Rgb{255, 255, 255}, Rgb{0, 0, 0}});
  inverted.Row(0)[0] = 0xA5;
  inverted.Row(1)[1] = 0x80;
  ExpectSamePicture(ReadBmp(WriteBmp(inverted)), inverted);
}

TEST(BmpTest, WritingAnEmptyBitmapIsRefused) {
  EXPECT_THROW(WriteBmp(Bitmap()), PlatformError);
  EXPECT_THROW(WriteBmp(Bitmap(0, 4, PixelFormat::k1Bit)), PlatformError);
}

}  // namespace
}  // namespace platform
