// The JPEG metadata reader: every orientation value in both byte orders, the density from JFIF or
// EXIF in each unit, and damaged or hostile blocks that must all mean "as stored" and "no density"
// without ever reading outside the input.
#include "photoleaf/platform/JpegOrientation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

namespace platform {
namespace {

using namespace std::string_literals;

// A start marker, a scan header, a little scan data and an end marker: what follows the Exif block.
const std::string kPicture("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12\x34\xFF\xD9", 16);
constexpr size_t kTiff = 6;  // where the TIFF block starts in an Exif payload

int Read(const std::string& bytes) {
  // An exact-size copy on the heap, so AddressSanitizer sees any read past the end.
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  return static_cast<int>(ReadJpegOrientation(copy.data(), copy.size()));
}

TEST(JpegOrientationTest, EveryValueInBothByteOrders) {
  for (const bool bigEndian : {true, false}) {
    for (int value = 1; value <= 8; ++value) {
      SCOPED_TRACE(std::to_string(value) + (bigEndian ? " MM" : " II"));
      const std::string exif = fixtures::ExifOrientationPayload(value, bigEndian);
      EXPECT_EQ(Read(fixtures::WithSegment(kPicture, 0xE1, exif)), value);
      // Behind a JFIF block and a non-Exif APP1 (XMP), as editors write them.
      const std::string behind =
          fixtures::WithSegment(fixtures::WithSegment(fixtures::WithSegment(kPicture, 0xE1, exif),
                                                      0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>"s),
                                0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
      EXPECT_EQ(Read(behind), value);
    }
  }
}

struct DamageCase {
  const char* name;
  std::function<std::string()> bytes;
};

std::string Exif(int value = 6) {
  return fixtures::ExifOrientationPayload(value, true);
}
std::string Patched(std::string payload, size_t at, const std::string& bytes) {
  return payload.replace(at, bytes.size(), bytes);
}
std::string App1(const std::string& payload, int declaredLength = 0) {
  return fixtures::WithSegment(kPicture, 0xE1, payload, declaredLength);
}

class JpegOrientationDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(JpegOrientationDamageTest, MeansAsStored) {
  EXPECT_EQ(Read(GetParam().bytes()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, JpegOrientationDamageTest,
    ::testing::Values(
        DamageCase{"Empty", [] { return std::string(); }},
        DamageCase{"NotAJpeg", [] { return Exif(); }},
        DamageCase{"NoExifBlock", [] { return kPicture; }},
        DamageCase{"ValueZero", [] { return App1(Exif(0)); }},
        DamageCase{"ValueNine", [] { return App1(Exif(9)); }},
        DamageCase{"ValueFFFF", [] { return App1(Exif(0xFFFF)); }},
        DamageCase{"TypeLong", [] { return App1(Patched(Exif(), kTiff + 12, "\0\4"s)); }},
        DamageCase{"CountTwo", [] { return App1(Patched(Exif(), kTiff + 14, "\0\0\0\2"s)); }},
        DamageCase{"NoTiffByteOrder", [] { return App1(Patched(Exif(), kTiff, "XX")); }},
        DamageCase{"TiffMagicNot42", [] { return App1(Patched(Exif(), kTiff + 2, "\0+"s)); }},
        DamageCase{"TruncatedIfd", [] { return App1(Exif().substr(0, kTiff + 8 + 2 + 6)); }},
        DamageCase{"TruncatedHeader", [] { return App1(Exif().substr(0, kTiff + 5)); }},
        DamageCase{"IfdOffsetPastTheEnd",
                   [] { return App1(Patched(Exif(), kTiff + 4, "\x7F\xFF\xFF\xF0")); }},
        DamageCase{"IfdOffsetWraps",
                   [] { return App1(Patched(Exif(), kTiff + 4, "\xFF\xFF\xFF\xFF")); }},
        DamageCase{"EntryCountPastTheEnd",
                   [] { return App1(Patched(Exif(), kTiff + 8, "\xFF\xFF")); }},
        // IFD0 pointing at the TIFF header and its next-IFD link at itself: nothing follows links.
        DamageCase{"IfdLoop",
                   [] {
                     return App1(Patched(Patched(Exif(), kTiff + 4, "\0\0\0\0"s), kTiff + 22,
                                         "\0\0\0\x08"s));
                   }},
        DamageCase{"SegmentLongerThanFile", [] { return App1(Exif(), 0x7FFF); }},
        DamageCase{"SegmentLengthBelowTwo", [] { return App1(Exif(), 1); }},
        DamageCase{"ExifAfterTheScan",
                   [] { return kPicture.substr(0, 14) + "\xFF\xE1\x00\x20"s + Exif(); }}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- density

JpegMetadata ReadMetadata(const std::string& bytes) {
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  return ReadJpegMetadata(copy.data(), copy.size());
}

std::string Jfif(int units, int x, int y) {
  const std::string payload("JFIF\0\1\2", 7);
  return payload + static_cast<char>(units) +
         std::string{static_cast<char>(x >> 8),
                     static_cast<char>(x & 0xFF),
                     static_cast<char>(y >> 8),
                     static_cast<char>(y & 0xFF),
                     0,
                     0};
}

// XResolution and YResolution as rationals, then ResolutionUnit when `unit` is not 0.
std::string ExifDensity(uint32_t x, uint32_t xDenominator, uint32_t y, uint32_t yDenominator,
                        int unit, bool bigEndian = true) {
  std::vector<fixtures::ExifEntry> entries = {{0x011A, 5, 1, x, xDenominator},
                                              {0x011B, 5, 1, y, yDenominator}};
  if (unit != 0) entries.push_back({0x0128, 3, 1, static_cast<uint32_t>(unit)});
  return fixtures::ExifPayload(entries, bigEndian);
}

struct DensityCase {
  const char* name;
  std::function<std::string()> bytes;
  double x;  // pixels per inch expected; 0 for no density
  double y;
};

void PrintTo(const DensityCase& row, std::ostream* out) {
  *out << row.name;
}

class JpegDensityTest : public ::testing::TestWithParam<DensityCase> {};

TEST_P(JpegDensityTest, ReadsTheStatedDensity) {
  const JpegMetadata metadata = ReadMetadata(GetParam().bytes());
  if (GetParam().x == 0) {
    EXPECT_FALSE(metadata.density.has_value())
        << metadata.density->x << " x " << metadata.density->y;
    return;
  }
  ASSERT_TRUE(metadata.density.has_value());
  EXPECT_NEAR(metadata.density->x, GetParam().x, 1e-9);
  EXPECT_NEAR(metadata.density->y, GetParam().y, 1e-9);
}

std::string App0(const std::string& payload, const std::string& jpeg = kPicture) {
  return fixtures::WithSegment(jpeg, 0xE0, payload);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, JpegDensityTest,
    ::testing::Values(
        DensityCase{"None", [] { return kPicture; }, 0, 0},
        DensityCase{"JfifPerInch", [] { return App0(Jfif(1, 300, 300)); }, 300, 300},
        DensityCase{"JfifPerCentimetre", [] { return App0(Jfif(2, 118, 59)); }, 299.72, 149.86},
        DensityCase{"JfifDifferentAxes", [] { return App0(Jfif(1, 204, 98)); }, 204, 98},
        // libjpeg's default block: square pixels, no size.
        DensityCase{"JfifAspectRatioOnly", [] { return App0(Jfif(0, 1, 1)); }, 0, 0},
        DensityCase{"JfifAspectRatioTwoToOne", [] { return App0(Jfif(0, 2, 1)); }, 0, 0},
        DensityCase{"JfifUnitsThree", [] { return App0(Jfif(3, 300, 300)); }, 0, 0},
        DensityCase{"JfifZero", [] { return App0(Jfif(1, 0, 300)); }, 0, 0},
        DensityCase{"JfifOnePerInch", [] { return App0(Jfif(1, 1, 1)); }, 0, 0},
        DensityCase{"JfifAxesFarApart", [] { return App0(Jfif(1, 3000, 72)); }, 0, 0},
        DensityCase{"JfifCutShort", [] { return App0(Jfif(1, 300, 300).substr(0, 10)); }, 0, 0},
        DensityCase{"JfxxIsNoJfif", [] { return App0("JFXX\0\x10"s + Jfif(1, 300, 300)); }, 0, 0},
        DensityCase{"ExifInches", [] { return App1(ExifDensity(72, 1, 72, 1, 2)); }, 72, 72},
        DensityCase{"ExifInchesLittleEndian",
                    [] { return App1(ExifDensity(600, 2, 900, 3, 2, false)); }, 300, 300},
        DensityCase{"ExifUnitMissingMeansInches",
                    [] { return App1(ExifDensity(240, 1, 240, 1, 0)); }, 240, 240},
        DensityCase{"ExifCentimetres", [] { return App1(ExifDensity(100, 1, 50, 1, 3)); }, 254,
                    127},
        DensityCase{"ExifNoAbsoluteUnit", [] { return App1(ExifDensity(72, 1, 72, 1, 1)); }, 0, 0},
        DensityCase{"ExifZeroDenominator", [] { return App1(ExifDensity(72, 0, 72, 1, 2)); }, 0, 0},
        DensityCase{"ExifZero", [] { return App1(ExifDensity(0, 1, 0, 1, 2)); }, 0, 0},
        DensityCase{"ExifHuge", [] { return App1(ExifDensity(4000000000u, 1, 72, 1, 2)); }, 0, 0},
        DensityCase{"ExifOnlyX",
                    [] {
                      return App1(fixtures::ExifPayload({{0x011A, 5, 1, 72, 1}}, true));
                    },
                    0, 0},
        DensityCase{
            "ExifShortInsteadOfRational",
            [] {
              return App1(fixtures::ExifPayload({{0x011A, 3, 1, 300}, {0x011B, 3, 1, 300}}, true));
            },
            0, 0},
        DensityCase{"ExifRationalPastTheEnd",
                    [] {
                      const std::string exif = ExifDensity(300, 1, 300, 1, 2);
                      return App1(exif.substr(0, exif.size() - 4));
                    },
                    0, 0},
        DensityCase{"ExifRationalOffsetWraps",
                    [] {
                      // The offset of XResolution's value, in its entry after tag, type and count.
                      return App1(Patched(ExifDensity(300, 1, 300, 1, 2), kTiff + 8 + 2 + 8,
                                          "\xFF\xFF\xFF\xFC"));
                    },
                    0, 0},
        // A tag written twice counts the first time.
        DensityCase{"ExifUnitTwice",
                    [] {
                      return App1(fixtures::ExifPayload({{0x011A, 5, 1, 100, 1},
                                                         {0x011B, 5, 1, 100, 1},
                                                         {0x0128, 3, 1, 3},
                                                         {0x0128, 3, 1, 2}},
                                                        true));
                    },
                    254, 254},
        // An editor's JFIF block over the camera's EXIF one: the editor's density counts.
        DensityCase{"JfifBeforeExif",
                    [] { return App0(Jfif(1, 300, 300), App1(ExifDensity(72, 1, 72, 1, 2))); }, 300,
                    300},
        // A JFIF block belongs right after the start marker: one behind the Exif block is not
        // looked for.
        DensityCase{"JfifAfterExif",
                    [] {
                      return fixtures::WithSegment(App0(Jfif(1, 150, 150)), 0xE1,
                                                   ExifDensity(72, 1, 72, 1, 2));
                    },
                    72, 72},
        DensityCase{"JfifWithoutSizeThenExif",
                    [] { return App0(Jfif(0, 1, 1), App1(ExifDensity(350, 1, 350, 1, 2))); }, 350,
                    350},
        DensityCase{"JfifUnbelievableThenExif",
                    [] { return App0(Jfif(1, 1, 1), App1(ExifDensity(350, 1, 350, 1, 2))); }, 350,
                    350},
        DensityCase{"SecondJfifIgnored",
                    [] { return App0(Jfif(1, 300, 300), App0(Jfif(1, 72, 72))); }, 300, 300},
        DensityCase{"JfifAfterTheScan",
                    [] { return kPicture.substr(0, 14) + "\xFF\xE0\x00\x10"s + Jfif(1, 300, 300); },
                    0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// Orientation and density come from the same Exif block, in any order of its entries.
TEST(JpegMetadataTest, OrientationAndDensityTogether) {
  const std::string exif = fixtures::ExifPayload(
      {{0x0128, 3, 1, 2}, {0x011B, 5, 1, 180, 1}, {0x0112, 3, 1, 6}, {0x011A, 5, 1, 360, 1}},
      false);
  const JpegMetadata metadata = ReadMetadata(App1(exif));
  EXPECT_EQ(metadata.orientation, JpegOrientation::kRightTop);
  ASSERT_TRUE(metadata.density.has_value());
  EXPECT_EQ(*metadata.density, (PixelDensity{360, 180}));
  // A damaged orientation entry spoils only itself.
  const std::string badOrientation = fixtures::ExifPayload(
      {{0x0112, 4, 1, 6}, {0x011A, 5, 1, 300, 1}, {0x011B, 5, 1, 300, 1}}, true);
  EXPECT_EQ(ReadMetadata(App1(badOrientation)),
            (JpegMetadata{JpegOrientation::kTopLeft, PixelDensity{300, 300}}));
}

TEST(JpegOrientationTest, FromFile) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("turned.jpg"), App1(Exif(8)));
  EXPECT_EQ(ReadJpegOrientationFromFile(dir.File("turned.jpg")), JpegOrientation::kLeftBottom);
  // The file is read in growing pieces: an Exif block behind 360 KB of other segments is found.
  std::string late = App1(Exif(3));
  for (int i = 0; i < 6; ++i) late = fixtures::WithSegment(late, 0xFE, std::string(60000, 'c'));
  testsupport::WriteFile(dir.File("late.jpg"), late);
  EXPECT_EQ(ReadJpegOrientationFromFile(dir.File("late.jpg")), JpegOrientation::kBottomRight);
  EXPECT_EQ(ReadJpegOrientationFromFile(dir.File("missing.jpg")), JpegOrientation::kTopLeft);
  EXPECT_EQ(ReadJpegOrientationFromFile(dir.Path().string()), JpegOrientation::kTopLeft);
  // A JFIF block at the start and the Exif block far behind it are both read.
  testsupport::WriteFile(dir.File("late-both.jpg"), App0(Jfif(1, 200, 200), late));
  EXPECT_EQ(ReadJpegMetadataFromFile(dir.File("late-both.jpg")),
            (JpegMetadata{JpegOrientation::kBottomRight, PixelDensity{200, 200}}));
  EXPECT_EQ(ReadJpegMetadataFromFile(dir.File("missing.jpg")), JpegMetadata{});
}

}  // namespace
}  // namespace platform
