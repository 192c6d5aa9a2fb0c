// JPEG header reading, decoding and encoding. The pictures are made in the test with libjpeg
// itself: colour, grey, progressive, CMYK with and without the Adobe marker, YCCK.
#include "photoleaf/platform/Jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "photoleaf/platform/PlatformError.h"
#include "tests/platform/ErrorText.h"

namespace platform {
namespace {

// How to make one JPEG picture with libjpeg.
struct Fixture {
  int width = 32;
  int height = 24;
  J_COLOR_SPACE input = JCS_RGB;       // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
  J_COLOR_SPACE stored = JCS_UNKNOWN;  // the colour space in the file; unknown: libjpeg's choice
  bool progressive = false;
  bool adobeMarker = false;  // only for CMYK input: libjpeg writes it unless told not to
  std::vector<jpeg_scan_info> scans = {};  // a progressive scan script of one's own
  // Sample of component c at (x, y); the default is a smooth gradient.
  std::function<int(int x, int y, int c)> sample = [](int x, int y, int c) {
    return c == 0 ? x * 255 / 31 : c == 1 ? y * 255 / 23 : 128;
  };
};

// Make compresses one picture into memory with libjpeg and returns its bytes. The order of calls
// matters: jpeg_set_defaults reads in_color_space and input_components, so those are set first,
// and every later setting (colour space, Adobe marker, quality, progression, scan script) comes
// after it because the defaults would overwrite them.
std::string Make(const Fixture& f) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The standard libjpeg error manager exits the process on an error instead of throwing, so a
  // fixture libjpeg rejects ends the whole test run.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates and grows the buffer itself. buffer and size hold the finished stream
  // only after jpeg_finish_compress, and the buffer is released with std::free once it has been
  // copied.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  // The component count follows from the input colour space: 1 for grey, 4 for CMYK, 3 for
  // anything else. It sizes the row buffer and the sample loop below.
  const int components = f.input == JCS_GRAYSCALE ? 1 : f.input == JCS_CMYK ? 4 : 3;
  cinfo.image_width = static_cast<JDIMENSION>(f.width);
  cinfo.image_height = static_cast<JDIMENSION>(f.height);
  cinfo.input_components = components;
  cinfo.in_color_space = f.input;
  jpeg_set_defaults(&cinfo);
  // JCS_UNKNOWN keeps the colour space jpeg_set_defaults picked; any other value overrides it, as
  // the YCCK fixtures do.
  if (f.stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, f.stored);
  // Only CMYK input overrides write_Adobe_marker; for grey and RGB input the library's default is
  // left alone.
  if (f.input == JCS_CMYK) cinfo.write_Adobe_marker = f.adobeMarker ? TRUE : FALSE;
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (f.progressive) jpeg_simple_progression(&cinfo);
  // A custom script replaces the one jpeg_simple_progression set just above. cinfo points into
  // f.scans, which stays alive because Make finishes compressing before it returns.
  if (!f.scans.empty()) {
    cinfo.scan_info = f.scans.data();
    cinfo.num_scans = static_cast<int>(f.scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  // One interleaved row of width * components samples, refilled for every scanline.
  std::vector<JSAMPLE> row(static_cast<size_t>(f.width * components));
  // Each jpeg_write_scanlines call advances next_scanline by one, so the rows are written once
  // each, from top to bottom.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < f.width; ++x) {
      for (int c = 0; c < components; ++c) {
        // Samples are clamped to 0..255, so a fixture function may return out-of-range values
        // without wrapping in the JSAMPLE cast.
        row[static_cast<size_t>(x * components + c)] =
            static_cast<JSAMPLE>(std::clamp(f.sample(x, y, c), 0, 255));
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The bytes are copied out before the libjpeg buffer is freed, so the returned string owns its
  // data.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

const uint8_t* Data(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

JpegInfo Header(const std::string& s) {
  return ReadJpegHeader(Data(s), s.size());
}
Bitmap Decode(const std::string& s) {
  return DecodeJpeg(Data(s), s.size());
}

// Offset of the first marker segment of the given kind before the first scan, or npos.
size_t SegmentOffset(const std::string& jpeg, uint8_t marker) {
  // The scan starts at 2 to skip the FF D8 start marker. Each segment is FF, a kind byte and a
  // big-endian length that counts itself but not the marker, so a table at 2 with length 67 leads
  // to the next segment at 71. The walk stops at a byte that is not 0xFF, at fewer than 4 bytes
  // left, or just after checking a scan header (0xDA), so 0xDA itself can still be found.
  size_t pos = 2;
  while (pos + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[pos]) == 0xFF) {
    const auto kind = static_cast<uint8_t>(jpeg[pos + 1]);
    if (kind == marker) return pos;
    if (kind == 0xDA) break;
    pos += 2 + static_cast<size_t>((static_cast<uint8_t>(jpeg[pos + 2]) << 8) |
                                   static_cast<uint8_t>(jpeg[pos + 3]));
  }
  return std::string::npos;
}

// The first byte after the header of the first scan: where the entropy-coded data begins.
size_t FirstScanData(const std::string& jpeg) {
  // Callers pass whole pictures from Make or EncodeJpeg, which have a scan header. The result is
  // that header's offset plus 2 plus its declared length.
  const size_t sos = SegmentOffset(jpeg, 0xDA);
  return sos + 2 +
         static_cast<size_t>((static_cast<uint8_t>(jpeg[sos + 2]) << 8) |
                             static_cast<uint8_t>(jpeg[sos + 3]));
}

// A copy with the frame header announcing another size.
std::string WithFrameSize(std::string jpeg, int width, int height) {
  // After FF C0 come a length (2 bytes), precision (1), height (2) and width (2), so height sits
  // at sof + 5..6 and width at sof + 7..8, both big-endian. The search is for 0xC0, so the
  // pictures passed here are baseline ones made by Make({}).
  const size_t sof = SegmentOffset(jpeg, 0xC0);
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height & 0xFF);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

// The loops run over a's size, so b must be at least as large. The result is the largest absolute
// difference in any one channel of any pixel.
int MaxDifference(const Bitmap& a, const Bitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const Rgb p = a.Pixel(x, y);
      const Rgb q = b.Pixel(x, y);
      worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
  }
  return worst;
}

// Width and height must be at least 2 because of the division by width - 1 and height - 1. At 32
// by 24 it gives the same gradient as Fixture's default sample, which is why a decoded Make({}) is
// compared against it.
Bitmap Gradient(int width, int height) {
  Bitmap bitmap(width, height, PixelFormat::k24Bit);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bitmap.SetPixel(x, y,
                      Rgb{static_cast<uint8_t>(x * 255 / (width - 1)),
                          static_cast<uint8_t>(y * 255 / (height - 1)), 128});
    }
  }
  return bitmap;
}

// Apart from name and fixture, the fields are the values JpegInfo is expected to report for that
// fixture.
struct HeaderCase {
  std::string name;
  Fixture fixture;
  int components;
  bool grey;
  bool progressive;
  bool cmyk;
  bool adobeInverted;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.name;
}

class JpegHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(JpegHeaderTest, ReportsWhatTheFrameAnnounces) {
  const HeaderCase& c = GetParam();
  const JpegInfo info = Header(Make(c.fixture));
  EXPECT_EQ(info.width, c.fixture.width);
  EXPECT_EQ(info.height, c.fixture.height);
  EXPECT_EQ(info.components, c.components);
  EXPECT_EQ(info.grey, c.grey);
  EXPECT_EQ(info.progressive, c.progressive);
  EXPECT_EQ(info.cmyk, c.cmyk);
  EXPECT_EQ(info.adobeInverted, c.adobeInverted);
}

// The Ycck row expects cmyk and adobeInverted both true, because its fixture writes the Adobe
// marker around a YCCK frame.
INSTANTIATE_TEST_SUITE_P(
    Pictures, JpegHeaderTest,
    testing::Values(
        HeaderCase{"BaselineColour", {.width = 40, .height = 30}, 3, false, false, false, false},
        HeaderCase{"Grey", {.input = JCS_GRAYSCALE}, 1, true, false, false, false},
        HeaderCase{"ProgressiveColour", {.progressive = true}, 3, false, true, false, false},
        HeaderCase{"ProgressiveGrey",
                   {.input = JCS_GRAYSCALE, .progressive = true},
                   1,
                   true,
                   true,
                   false,
                   false},
        HeaderCase{"CmykWithoutAdobeMarker", {.input = JCS_CMYK}, 4, false, false, true, false},
        HeaderCase{"CmykWithAdobeMarker",
                   {.input = JCS_CMYK, .adobeMarker = true},
                   4,
                   false,
                   false,
                   true,
                   true},
        HeaderCase{"Ycck",
                   {.input = JCS_CMYK, .stored = JCS_YCCK, .adobeMarker = true},
                   4,
                   false,
                   false,
                   true,
                   true}),
    [](const auto& row) { return row.param.name; });

TEST(JpegTest, HeaderOfAHugeFrameIsReadWithoutDecoding) {
  // 60000 fits the frame header's 16-bit size fields, so the header is still well-formed while the
  // scan data stays that of a 32 by 24 picture.
  const std::string huge = WithFrameSize(Make({}), 60000, 60000);
  const JpegInfo info = Header(huge);
  EXPECT_EQ(info.width, 60000);
  EXPECT_EQ(info.height, 60000);
  // Decoding refuses it before taking memory for the samples.
  EXPECT_NE(ErrorText([&] { Decode(huge); }).find("beyond the largest supported picture"),
            std::string::npos);
}

TEST(JpegTest, DecodesColourWithinTolerance) {
  const Bitmap decoded = Decode(Make({}));
  ASSERT_EQ(decoded.Format(), PixelFormat::k24Bit);
  ASSERT_EQ(decoded.Width(), 32);
  ASSERT_EQ(decoded.Height(), 24);
  // A tolerance of 8 per channel allows for the loss from quality-95 compression.
  EXPECT_LE(MaxDifference(decoded, Gradient(32, 24)), 8);
}

TEST(JpegTest, ProgressiveDecodesLikeBaseline) {
  // Both pictures come from the same samples, so they should decode within 2 of each other even
  // though each is lossy.
  EXPECT_LE(MaxDifference(Decode(Make({.progressive = true})), Decode(Make({}))), 2);
}

TEST(JpegTest, GreyIsExpandedToRgb) {
  // Rows step by 10 (0 to 230 over 24 rows), so each decoded row is expected within 4 of y * 10 in
  // all three equal channels.
  const Bitmap decoded =
      Decode(Make({.input = JCS_GRAYSCALE, .sample = [](int, int y, int) { return y * 10; }}));
  for (int y = 0; y < decoded.Height(); ++y) {
    const Rgb p = decoded.Pixel(5, y);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.g, p.b);
    EXPECT_NEAR(p.r, y * 10, 4) << "row " << y;
  }
}

struct CmykCase {
  std::string name;
  Fixture fixture;
};

void PrintTo(const CmykCase& c, std::ostream* os) {
  *os << c.name;
}

class JpegCmykTest : public testing::TestWithParam<CmykCase> {};

// The left half is red ink (magenta and yellow), the right half half-strength black ink. Without
// the Adobe marker the samples are ink amounts; with it they are stored inverted.
TEST_P(JpegCmykTest, ConvertsToRgb) {
  // (8, 8) lies in the left half (x < 16) and (24, 8) in the right half, each well inside its
  // block so edge blurring matters little.
  const Bitmap decoded = Decode(Make(GetParam().fixture));
  const Rgb red = decoded.Pixel(8, 8);
  const Rgb grey = decoded.Pixel(24, 8);
  EXPECT_NEAR(red.r, 255, 6);
  EXPECT_NEAR(red.g, 0, 6);
  EXPECT_NEAR(red.b, 0, 6);
  // Black ink at 128 out of 255 leaves about half the light, so each channel is expected near 127.
  EXPECT_NEAR(grey.r, 127, 6);
  EXPECT_NEAR(grey.g, 127, 6);
  EXPECT_NEAR(grey.b, 127, 6);
}

// Returns the amount for one ink in C, M, Y, K order. Red is full magenta and yellow; grey is half
// black.
int Ink(int x, int, int c) {
  static constexpr int kRed[4] = {0, 255, 255, 0};
  static constexpr int kGrey[4] = {0, 0, 0, 128};
  return x < 16 ? kRed[c] : kGrey[c];
}

// The Adobe rows store 255 minus the ink amount, so all three cases are meant to decode to the
// same red and grey.
INSTANTIATE_TEST_SUITE_P(
    Pictures, JpegCmykTest,
    testing::Values(CmykCase{"InkAmounts", {.height = 16, .input = JCS_CMYK, .sample = Ink}},
                    CmykCase{"AdobeInverted",
                             {.height = 16,
                              .input = JCS_CMYK,
                              .adobeMarker = true,
                              .sample = [](int x, int y, int c) { return 255 - Ink(x, y, c); }}},
                    CmykCase{"YcckAdobeInverted",
                             {.height = 16,
                              .input = JCS_CMYK,
                              .stored = JCS_YCCK,
                              .adobeMarker = true,
                              .sample = [](int x, int y, int c) { return 255 - Ink(x, y, c); }}}),
    [](const auto& row) { return row.param.name; });

TEST(JpegTest, EncodesBaselineColourThatDecodesBack) {
  const Bitmap picture = Gradient(48, 40);
  const std::string jpeg = EncodeJpeg(picture, 95);
  EXPECT_NE(SegmentOffset(jpeg, 0xC0), std::string::npos) << "baseline frame expected";
  const JpegInfo info = Header(jpeg);
  EXPECT_EQ(info.width, 48);
  EXPECT_EQ(info.height, 40);
  EXPECT_EQ(info.components, 3);
  EXPECT_FALSE(info.grey);
  EXPECT_FALSE(info.progressive);
  EXPECT_LE(MaxDifference(Decode(jpeg), picture), 8);
}

TEST(JpegTest, QualityIsClampedAndMatters) {
  const Bitmap picture = Gradient(64, 64);
  // Quality -5 must give the same bytes as 1, and 250 the same as 100, which shows the quality is
  // clamped to 1..100 before encoding.
  EXPECT_EQ(EncodeJpeg(picture, -5), EncodeJpeg(picture, 1));
  EXPECT_EQ(EncodeJpeg(picture, 250), EncodeJpeg(picture, 100));
  EXPECT_LT(EncodeJpeg(picture, 10).size(), EncodeJpeg(picture, 100).size());
}

TEST(JpegTest, OneBitBitmapIsEncodedThroughItsPalette) {
  // Only the right half is set to the second palette colour. The left half is left as created and
  // is expected to decode as the first colour.
  Bitmap mono(32, 16, PixelFormat::k1Bit);
  const Rgb first{200, 30, 30};
  const Rgb second{20, 40, 220};
  mono.SetPalette({first, second});
  for (int y = 0; y < 16; ++y) {
    for (int x = 16; x < 32; ++x) mono.SetPixel(x, y, second);
  }
  const Bitmap decoded = Decode(EncodeJpeg(mono, 95));
  for (const auto& [x, expected] : {std::pair{8, first}, std::pair{24, second}}) {
    const Rgb p = decoded.Pixel(x, 8);
    EXPECT_NEAR(p.r, expected.r, 8);
    EXPECT_NEAR(p.g, expected.g, 8);
    EXPECT_NEAR(p.b, expected.b, 8);
  }
}

TEST(JpegTest, EncodingRefusesWhatJpegCannotHold) {
  // An empty Bitmap has nothing to encode and must throw PlatformError.
  EXPECT_THROW(EncodeJpeg(Bitmap(), 80), PlatformError);
  EXPECT_NE(ErrorText([] {
              // A width of 70000 exceeds the 65500 limit quoted in the expected text, so the error
              // must name that limit.
              EncodeJpeg(Bitmap(70000, 1, PixelFormat::k1Bit), 80);
            }).find("Maximum supported image dimension is 65500 pixels"),
            std::string::npos);
}

struct BadCase {
  std::string name;
  std::string bytes;
  std::string message;  // a part of the error text of both ReadJpegHeader and DecodeJpeg
};

std::vector<BadCase> BadCases() {
  // A fixed seed makes the noise the same on every run, so the case always gives the same bytes.
  std::mt19937 random(20240611);
  std::string noise(512, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  noise[0] = 0x42;  // never a start-of-image marker by chance
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 29);
  const std::string good = Make({});
  // Everything before the frame header, such as the quantization and Huffman tables, followed by
  // an end marker: a stream with tables but no frame.
  std::string tablesOnly = good.substr(0, SegmentOffset(good, 0xC0));
  tablesOnly += "\xFF\xD9";
  return {
      {"Empty", "", "the data is empty (0 bytes)"},
      {"PngSignature", png, "Not a JPEG file: starts with 0x89 0x50"},
      {"RandomBytes", noise, "Not a JPEG file"},
      {"StartOfImageOnly", "\xFF\xD8", "Premature end of JPEG file"},
      {"CutInsideFrameHeader", good.substr(0, SegmentOffset(good, 0xC0) + 6),
       "Premature end of JPEG file"},
      {"CutInsideScanHeader", good.substr(0, FirstScanData(good) - 3),
       "Premature end of JPEG file"},
      {"TablesWithoutPicture", tablesOnly, "JPEG datastream contains no image"},
      {"ZeroHeight", WithFrameSize(good, 32, 0), "Empty JPEG image"},
      {"ZeroWidth", WithFrameSize(good, 0, 24), "Empty JPEG image"},
  };
}

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class JpegBadInputTest : public testing::TestWithParam<BadCase> {};

TEST_P(JpegBadInputTest, HeaderAndDecodingBothRefuse) {
  const BadCase& c = GetParam();
  const std::string header = ErrorText([&] { Header(c.bytes); });
  EXPECT_NE(header.find(c.message), std::string::npos) << header;
  // rfind with position 0 matches only at the start, so this checks that the header error begins
  // with that prefix.
  EXPECT_EQ(header.rfind("Cannot read the JPEG header: ", 0), 0u) << header;
  const std::string decode = ErrorText([&] { Decode(c.bytes); });
  EXPECT_NE(decode.find(c.message), std::string::npos) << decode;
}

INSTANTIATE_TEST_SUITE_P(Inputs, JpegBadInputTest, testing::ValuesIn(BadCases()),
                         [](const auto& row) { return row.param.name; });

TEST(JpegTest, NullDataIsRefused) {
  EXPECT_THROW(ReadJpegHeader(nullptr, 0), PlatformError);
  EXPECT_THROW(DecodeJpeg(nullptr, 0), PlatformError);
}

// Cut anywhere, a picture never decodes into one partly filled with grey; the header alone is
// readable exactly when the cut comes after the first scan's header.
TEST(JpegTest, EveryTruncationIsRefused) {
  // Both a baseline and a progressive picture are cut at every length from 0 bytes up to one byte
  // short of the whole file.
  for (const Fixture& fixture : {Fixture{}, Fixture{.progressive = true}}) {
    const std::string jpeg = Make(fixture);
    const size_t headerEnd = FirstScanData(jpeg);
    for (size_t size = 0; size < jpeg.size(); ++size) {
      SCOPED_TRACE("truncated to " + std::to_string(size) + " of " + std::to_string(jpeg.size()) +
                   " bytes");
      const std::string cut = jpeg.substr(0, size);
      EXPECT_THROW(Decode(cut), PlatformError);
      // headerEnd is the first byte of scan data. Any cut before it must make header reading fail,
      // and any cut at or after it must still report the width of 32.
      if (size < headerEnd) {
        EXPECT_THROW(Header(cut), PlatformError);
      } else {
        EXPECT_EQ(Header(cut).width, 32);
      }
    }
  }
}

// A first AC scan repeated over and over is a valid progression to libjpeg, and each repetition
// costs a pass over the whole picture.
TEST(JpegTest, EndlessScansAreRefused) {
  // A one-component 8 by 8 picture with a two-scan script: a DC scan, then an AC scan covering
  // coefficients 1 to 63.
  const std::string jpeg = Make({.width = 8,
                                 .height = 8,
                                 .input = JCS_GRAYSCALE,
                                 .scans = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}}});
  // The search starts after the first scan's header, so it skips the DC scan and finds the AC
  // scan's header.
  const size_t acScan = jpeg.find("\xFF\xDA", FirstScanData(jpeg));
  ASSERT_NE(acScan, std::string::npos);
  const size_t end = jpeg.size() - 2;  // the end-of-image marker
  std::string endless = jpeg.substr(0, end);
  // 1200 copies of the AC scan (header and data) are appended, which is past the 1000-scan limit
  // the expected message names.
  for (int i = 0; i < 1200; ++i) endless += jpeg.substr(acScan, end - acScan);
  endless += "\xFF\xD9";
  // The unrepeated picture decodes, so the failure below comes from the scan count and not from
  // the script itself.
  EXPECT_NO_THROW(Decode(jpeg));
  EXPECT_TRUE(Header(endless).progressive);
  EXPECT_NE(ErrorText([&] { Decode(endless); }).find("more than 1000 scans"), std::string::npos);
}

TEST(JpegTest, MarkerInsideEntropyDataIsCorruption) {
  std::string jpeg = Make({});
  // The midpoint between the start of scan data and the end of the file lies inside the
  // entropy-coded data. Writing FF D9 there puts an end marker in the middle of the picture data.
  const size_t middle = (FirstScanData(jpeg) + jpeg.size()) / 2;
  jpeg[middle] = '\xFF';
  jpeg[middle + 1] = '\xD9';
  EXPECT_NE(ErrorText([&] { Decode(jpeg); }).find("Corrupt JPEG data"), std::string::npos);
}

}  // namespace
}  // namespace platform
