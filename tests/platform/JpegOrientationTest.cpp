// The EXIF Orientation reader: every value in both byte orders, and damaged or hostile blocks that
// must all mean "as stored" without ever reading outside the input.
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
}

}  // namespace
}  // namespace platform
