// The layouts' arithmetic on its own: page sizes and picture boxes for shapes, densities and
// orientations, including pictures too large, too small and too thin for a page of their own.
#include "conversion/PageGeometry.h"

#include <gtest/gtest.h>

namespace conversion {
namespace {

using platform::JpegOrientation;
using platform::PixelDensity;

struct GeometryCase {
  const char* name;
  TPictureLayout layout;
  TPictureFacts picture;
  TPagePlacement expected;
};

void PrintTo(const GeometryCase& row, std::ostream* out) {
  *out << row.name;
}

class PageGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PageGeometryTest, PageAndBox) {
  const TPagePlacement got = PlacePicture(GetParam().layout, GetParam().picture);
  const TPagePlacement& want = GetParam().expected;
  constexpr double kClose = 1e-9;
  EXPECT_NEAR(got.pageWidth, want.pageWidth, kClose);
  EXPECT_NEAR(got.pageHeight, want.pageHeight, kClose);
  EXPECT_NEAR(got.picture.left, want.picture.left, kClose);
  EXPECT_NEAR(got.picture.bottom, want.picture.bottom, kClose);
  EXPECT_NEAR(got.picture.width, want.picture.width, kClose);
  EXPECT_NEAR(got.picture.height, want.picture.height, kClose);
}

TPictureFacts Facts(int width, int height, std::optional<PixelDensity> density = std::nullopt,
                    JpegOrientation orientation = JpegOrientation::kTopLeft) {
  TPictureFacts facts;
  facts.pixelWidth = width;
  facts.pixelHeight = height;
  facts.density = density;
  facts.orientation = orientation;
  return facts;
}

// 10 mm in points, and A4's 210 x 297 mm.
constexpr double kMargin = 720 / 25.4;
constexpr double kA4Width = 210 * 72 / 25.4;
constexpr double kA4Height = 297 * 72 / 25.4;

INSTANTIATE_TEST_SUITE_P(
    Pictures, PageGeometryTest,
    ::testing::Values(
        GeometryCase{"StretchIgnoresTheShape",
                     loSquareStretch,
                     Facts(1000, 10),
                     {310, 310, {5, 5, 300, 300}}},
        GeometryCase{"FitTurnedPictureStandsUp",
                     loSquareFit,
                     Facts(200, 100, std::nullopt, JpegOrientation::kLeftBottom),
                     {310, 310, {80, 5, 150, 300}}},
        GeometryCase{"FitMirroredPictureKeepsItsShape",
                     loSquareFit,
                     Facts(200, 100, std::nullopt, JpegOrientation::kTopRight),
                     {310, 310, {5, 80, 300, 150}}},
        // 1001 pixels at 96 per inch: 10.4271 inches, kept to the fraction.
        GeometryCase{"OwnSizeWithFractions",
                     loPicture,
                     Facts(1001, 600),
                     {750.75, 450, {0, 0, 750.75, 450}}},
        // 300 per inch across the rows, 100 down the columns, then turned upright.
        GeometryCase{"OwnSizePerAxisThenTurned",
                     loPicture,
                     Facts(192, 96, PixelDensity{300, 100}, JpegOrientation::kRightTop),
                     {69.12, 46.08, {0, 0, 69.12, 46.08}}},
        // 400 x 300 inches: halved to the 14400 points allowed.
        GeometryCase{"OwnSizeTooLarge",
                     loPicture,
                     Facts(4000, 3000, PixelDensity{10, 10}),
                     {14400, 10800, {0, 0, 14400, 10800}}},
        // 2.16 x 0.72 points: grown until the short side is 3.
        GeometryCase{"OwnSizeTooSmall",
                     loPicture,
                     Facts(30, 10, PixelDensity{1000, 1000}),
                     {9, 3, {0, 0, 9, 3}}},
        // 45000 x 7.5 points: 14400 long leaves 2.4 across, so the page is 3 across and the
        // picture keeps its proportions in the middle of it.
        GeometryCase{
            "OwnSizeTooThin", loPicture, Facts(60000, 10), {14400, 3, {0, 0.3, 14400, 2.4}}},
        GeometryCase{"OwnSizeTooThinStanding",
                     loPicture,
                     Facts(10, 60000),
                     {3, 14400, {0.3, 0, 2.4, 14400}}},
        GeometryCase{"PaperSquarePictureIsPortrait",
                     loA4,
                     Facts(500, 500),
                     {kA4Width,
                      kA4Height,
                      {kMargin, kA4Height / 2 - (kA4Width / 2 - kMargin), kA4Width - 2 * kMargin,
                       kA4Width - 2 * kMargin}}},
        // 4 : 1 on landscape Letter (792 x 612): the printable width, 735.3071 points.
        GeometryCase{"PaperLongPicture",
                     loLetter,
                     Facts(400, 100),
                     {792,
                      612,
                      {kMargin, 306 - (792 - 2 * kMargin) / 8, 792 - 2 * kMargin,
                       (792 - 2 * kMargin) / 4}}}),
    [](const auto& row) { return std::string(row.param.name); });

// Turns and mirrors take the stored picture's corners onto the box's; the box is the upright
// picture's, so a quarter turn maps the stored rows down the box's height.
TEST(UprightMatrixTest, MapsTheUnitSquareOntoTheBox) {
  const TBox box = {10, 20, 40, 80};
  const struct {
    JpegOrientation orientation;
    pdf::TImageMatrix matrix;
  } cases[] = {
      {JpegOrientation::kTopLeft, {40, 0, 0, 80, 10, 20}},
      {JpegOrientation::kBottomRight, {-40, 0, 0, -80, 50, 100}},
      {JpegOrientation::kRightTop, {0, -80, 40, 0, 10, 100}},
      {JpegOrientation::kLeftBottom, {0, 80, -40, 0, 50, 20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UprightMatrix(c.orientation, box), c.matrix) << static_cast<int>(c.orientation);
  }
}

TEST(PictureLayoutNames, RoundTripAndAnyCase) {
  for (const TPictureLayout layout : kPictureLayouts) {
    EXPECT_EQ(PictureLayoutFromName(PictureLayoutName(layout)), layout);
  }
  EXPECT_EQ(PictureLayoutFromName("A4"), loA4);
  EXPECT_EQ(PictureLayoutFromName("Square-Fit"), loSquareFit);
  for (const char* unknown : {"", "a5", "square", "a4 ", "picture\n"}) {
    EXPECT_FALSE(PictureLayoutFromName(unknown).has_value()) << unknown;
  }
}

}  // namespace
}  // namespace conversion
