// The page layouts end to end: for each layout and picture shape the page's MediaBox and the
// picture's placement as qpdf and mupdf read them back, and where poppler draws the picture; and
// the default layout's file, byte for byte, as documents have always been written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "photoleaf/conversion/ConversionJob.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Page.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using conversion::TPictureLayout;
using testsupport::ReadFile;
using testsupport::ShellQuote;
using namespace std::string_literals;

// Points in a millimetre and in an inch, from the definitions of the units.
constexpr double kMm = 72 / 25.4;
constexpr double kInch = 72;

const platform::Rgb kRed = {230, 20, 20};
const platform::Rgb kGreen = {20, 200, 40};
const platform::Rgb kBlue = {30, 40, 220};
const platform::Rgb kYellow = {240, 220, 30};

// Four solid quarters, red, green / blue, yellow from the top-left. The sizes used are multiples
// of 32 pixels, so the quarters' edges fall on the 16-pixel blocks of the JPEG coding and no
// colour bleeds across them.
platform::Bitmap Quarters(int width, int height) {
  platform::Bitmap bitmap(width, height, platform::PixelFormat::k24Bit);
  const platform::Rgb colours[2][2] = {{kRed, kGreen}, {kBlue, kYellow}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, colours[2 * y / height][2 * x / width]);
  }
  return bitmap;
}

// A picture as a file holds it: its stored pixel size and the blocks that state its size and
// orientation.
struct Shape {
  const char* name;
  int width;
  int height;
  std::function<std::string(std::string)> blocks;  // from libjpeg's file (JFIF without a size)
  bool turned;  // tagged (EXIF orientation 6) to be turned a quarter clockwise to be seen upright
};

const Shape kLandscape = {"Landscape", 192, 96, [](std::string jpeg) { return jpeg; }, false};
const Shape kPortraitAt150 = {
    "PortraitAt150", 96, 192,
    [](std::string jpeg) { return fixtures::WithJfifDensity(jpeg, 1, 150, 150); }, false};
// 192 pixels at 40 per centimetre and 96 at 20 per centimetre: 48 mm square.
const Shape kNonSquareDensity = {
    "NonSquareDensity", 192, 96,
    [](std::string jpeg) { return fixtures::WithJfifDensity(jpeg, 2, 40, 20); }, false};
// Upright 96 x 192 pixels at 72 per inch, stated by EXIF only.
const Shape kTurnedByExif = {
    "TurnedByExif", 192, 96,
    [](std::string jpeg) {
      return fixtures::WithSegment(
          jpeg, 0xE1,
          fixtures::ExifPayload(
              {{0x0112, 3, 1, 6}, {0x011A, 5, 1, 72, 1}, {0x011B, 5, 1, 72, 1}, {0x0128, 3, 1, 2}},
              false));
    },
    true};
// An Exif block cut short inside its resolution values: the picture counts as stating none.
const Shape kDamagedExif = {
    "DamagedExif", 192, 96,
    [](std::string jpeg) {
      const std::string exif =
          fixtures::ExifPayload({{0x011A, 5, 1, 300, 1}, {0x011B, 5, 1, 300, 1}}, true);
      return fixtures::WithSegment(jpeg, 0xE1, exif.substr(0, exif.size() - 6));
    },
    false};
// 2560 x 1280 pixels at 10 per inch would be 256 inches wide, beyond the 200 inches of 14400
// points that readers accept.
const Shape kHuge = {"Huge", 2560, 1280,
                     [](std::string jpeg) { return fixtures::WithJfifDensity(jpeg, 1, 10, 10); },
                     false};
// 64 x 32 pixels at 2000 per inch would be 2.3 x 1.15 points, below the 3 points readers accept.
const Shape kTiny = {
    "Tiny", 64, 32, [](std::string jpeg) { return fixtures::WithJfifDensity(jpeg, 1, 2000, 2000); },
    false};

struct LayoutCase {
  TPictureLayout layout;
  const Shape* shape;
  double pageWidth;  // points
  double pageHeight;
  // Where the upright picture is drawn, in points from the page's bottom-left corner.
  double left;
  double bottom;
  double width;
  double height;
};

void PrintTo(const LayoutCase& row, std::ostream* out) {
  *out << conversion::PictureLayoutName(row.layout) << " " << row.shape->name;
}

constexpr double kA4Width = 210 * kMm;
constexpr double kA4Height = 297 * kMm;
constexpr double kLetterWidth = 8.5 * kInch;
constexpr double kLetterHeight = 11 * kInch;
constexpr double kMargin = 10 * kMm;

// Square-stretch fills the 300 x 300 box of the 310 x 310 page whatever the shape. Otherwise each
// picture's upright shape decides: Landscape is 2 : 1, the two portraits 1 : 2 and the
// density one square. On paper the 2 : 1 picture takes the printable width and is centred in
// the height, the 1 : 2 ones take the printable height; the square one the printable width.
const LayoutCase kCases[] = {
    {conversion::loSquareStretch, &kLandscape, 310, 310, 5, 5, 300, 300},
    {conversion::loSquareStretch, &kPortraitAt150, 310, 310, 5, 5, 300, 300},
    {conversion::loSquareStretch, &kTurnedByExif, 310, 310, 5, 5, 300, 300},
    {conversion::loSquareFit, &kLandscape, 310, 310, 5, 80, 300, 150},
    {conversion::loSquareFit, &kPortraitAt150, 310, 310, 80, 5, 150, 300},
    {conversion::loSquareFit, &kNonSquareDensity, 310, 310, 5, 5, 300, 300},
    {conversion::loSquareFit, &kTurnedByExif, 310, 310, 80, 5, 150, 300},
    // 96 per inch when the picture states nothing: 192 pixels are 2 inches.
    {conversion::loPicture, &kLandscape, 144, 72, 0, 0, 144, 72},
    {conversion::loPicture, &kPortraitAt150, 46.08, 92.16, 0, 0, 46.08, 92.16},
    {conversion::loPicture, &kNonSquareDensity, 48 * kMm, 48 * kMm, 0, 0, 48 * kMm, 48 * kMm},
    {conversion::loPicture, &kTurnedByExif, 96, 192, 0, 0, 96, 192},
    {conversion::loPicture, &kDamagedExif, 144, 72, 0, 0, 144, 72},
    {conversion::loPicture, &kHuge, 14400, 7200, 0, 0, 14400, 7200},
    {conversion::loPicture, &kTiny, 6, 3, 0, 0, 6, 3},
    {conversion::loA4, &kLandscape, kA4Height, kA4Width, kMargin,
     (kA4Width - (kA4Height - 2 * kMargin) / 2) / 2, kA4Height - 2 * kMargin,
     (kA4Height - 2 * kMargin) / 2},
    {conversion::loA4, &kPortraitAt150, kA4Width, kA4Height,
     (kA4Width - (kA4Height - 2 * kMargin) / 2) / 2, kMargin, (kA4Height - 2 * kMargin) / 2,
     kA4Height - 2 * kMargin},
    {conversion::loA4, &kNonSquareDensity, kA4Width, kA4Height, kMargin,
     (kA4Height - (kA4Width - 2 * kMargin)) / 2, kA4Width - 2 * kMargin, kA4Width - 2 * kMargin},
    {conversion::loA4, &kTurnedByExif, kA4Width, kA4Height,
     (kA4Width - (kA4Height - 2 * kMargin) / 2) / 2, kMargin, (kA4Height - 2 * kMargin) / 2,
     kA4Height - 2 * kMargin},
    {conversion::loLetter, &kLandscape, kLetterHeight, kLetterWidth, kMargin,
     (kLetterWidth - (kLetterHeight - 2 * kMargin) / 2) / 2, kLetterHeight - 2 * kMargin,
     (kLetterHeight - 2 * kMargin) / 2},
    {conversion::loLetter, &kPortraitAt150, kLetterWidth, kLetterHeight,
     (kLetterWidth - (kLetterHeight - 2 * kMargin) / 2) / 2, kMargin,
     (kLetterHeight - 2 * kMargin) / 2, kLetterHeight - 2 * kMargin},
    {conversion::loLetter, &kNonSquareDensity, kLetterWidth, kLetterHeight, kMargin,
     (kLetterHeight - (kLetterWidth - 2 * kMargin)) / 2, kLetterWidth - 2 * kMargin,
     kLetterWidth - 2 * kMargin},
    {conversion::loLetter, &kTurnedByExif, kLetterWidth, kLetterHeight,
     (kLetterWidth - (kLetterHeight - 2 * kMargin) / 2) / 2, kMargin,
     (kLetterHeight - 2 * kMargin) / 2, kLetterHeight - 2 * kMargin},
};

class PageLayoutTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  std::string Picture(const Shape& shape) {
    const std::string path = dir_.File("picture.jpg");
    const std::string stored =
        ReadFile(fixtures::WriteJpeg(path, Quarters(shape.width, shape.height)));
    testsupport::WriteFile(path, shape.blocks(stored));
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_P(PageLayoutTest, PageAndPlacementAsReadBack) {
  const LayoutCase& c = GetParam();
  const std::string picture = Picture(*c.shape);
  conversion::TConversionOptions options;
  options.FileName = dir_.File("out.pdf");
  options.Layout = c.layout;
  std::ostringstream errors;
  ASSERT_TRUE(conversion::GeneratePDF({picture}, options, {}, errors)) << errors.str();
  EXPECT_NE(ReadFile(options.FileName).find(ReadFile(picture)), std::string::npos);
  EXPECT_EQ(testsupport::QpdfCheck(options.FileName).status, 0);

  // The file holds four decimals.
  constexpr double kClose = 1e-4;
  const auto pages = testsupport::ReadPagePlacements(options.FileName);
  ASSERT_EQ(pages.size(), 1u);
  const auto& box = pages[0].mediaBox;
  EXPECT_EQ(box[0], 0);
  EXPECT_EQ(box[1], 0);
  EXPECT_NEAR(box[2], c.pageWidth, kClose);
  EXPECT_NEAR(box[3], c.pageHeight, kClose);
  // The picture's unit square onto the rectangle: its first stored row along the top, or, for the
  // turned picture, down the right-hand side.
  const std::array<double, 6> expected =
      c.shape->turned ? std::array<double, 6>{0, -c.height, c.width, 0, c.left, c.bottom + c.height}
                      : std::array<double, 6>{c.width, 0, 0, c.height, c.left, c.bottom};
  ASSERT_EQ(pages[0].pictures.size(), 1u);
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(pages[0].pictures[0][i], expected[i], kClose) << i;

  // mupdf reads the same page size.
  const auto mupdf = testsupport::Run("mutool pages " + ShellQuote(options.FileName));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      mupdf.output, m, std::regex("<MediaBox l=\"0\" b=\"0\" r=\"([^\"]+)\" t=\"([^\"]+)\"")))
      << mupdf.output;
  EXPECT_NEAR(std::stod(m[1].str()), c.pageWidth, kClose);
  EXPECT_NEAR(std::stod(m[2].str()), c.pageHeight, kClose);

  // poppler draws the upright picture's quarters in the rectangle and leaves the margins white.
  // About 300 pixels for the page's longer side.
  const int dpi = std::max(1, static_cast<int>(72 * 300 / std::max(c.pageWidth, c.pageHeight)));
  const auto rendered = testsupport::RenderWithPoppler(options.FileName, dir_.Path().string(), dpi);
  ASSERT_EQ(rendered.size(), 1u);
  const auto raster = testsupport::ReadPnm(rendered[0]);
  ASSERT_EQ(raster.components, 3);
  const double scale = dpi / 72.0;
  // The pixel at (x, y) points from the page's bottom-left corner.
  const auto at = [&](double x, double y) {
    const int column = std::clamp(static_cast<int>(x * scale), 0, raster.width - 1);
    const int row = std::clamp(static_cast<int>((c.pageHeight - y) * scale), 0, raster.height - 1);
    const size_t i = (static_cast<size_t>(row) * raster.width + column) * 3;
    return platform::Rgb{raster.samples[i], raster.samples[i + 1], raster.samples[i + 2]};
  };
  const auto expectColour = [](platform::Rgb got, platform::Rgb want, const char* where) {
    EXPECT_NEAR(got.r, want.r, 40) << where;
    EXPECT_NEAR(got.g, want.g, 40) << where;
    EXPECT_NEAR(got.b, want.b, 40) << where;
  };
  // Seen upright: red, green / blue, yellow; the turned picture's top-left quarter went to the
  // top right as it was turned clockwise.
  const platform::Rgb upright[2][2] = {{kRed, kGreen}, {kBlue, kYellow}};
  const platform::Rgb turned[2][2] = {{kBlue, kRed}, {kYellow, kGreen}};
  const auto& quarters = c.shape->turned ? turned : upright;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      const double x = c.left + c.width * (column * 2 + 1) / 4;
      const double y = c.bottom + c.height * (3 - row * 2) / 4;
      expectColour(at(x, y), quarters[row][column], "quarter");
    }
  }
  // Three pixels outside each side of the rectangle, where the page has room for them.
  const double gap = 3 / scale;
  const platform::Rgb white = {255, 255, 255};
  if (c.left > 2 * gap) expectColour(at(c.left - gap, c.bottom + c.height / 2), white, "left");
  if (c.bottom > 2 * gap) expectColour(at(c.left + c.width / 2, c.bottom - gap), white, "below");
  const double right = c.pageWidth - c.left - c.width;
  const double top = c.pageHeight - c.bottom - c.height;
  if (right > 2 * gap) {
    expectColour(at(c.left + c.width + gap, c.bottom + c.height / 2), white, "right");
  }
  if (top > 2 * gap)
    expectColour(at(c.left + c.width / 2, c.bottom + c.height + gap), white, "top");
}

INSTANTIATE_TEST_SUITE_P(Layouts, PageLayoutTest, ::testing::ValuesIn(kCases), [](const auto& row) {
  std::string name(conversion::PictureLayoutName(row.param.layout));
  name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
  return name + "_" + row.param.shape->name;
});

// ---- the default layout, unchanged

// The job's file with its defaults against a document the writer builds as the job always has:
// 310 x 310 point pages, the picture stretched into the box 5 points from each edge, a tagged
// one turned upright by a single matrix. Only the creation date and the file identifier, which
// come from the clock, may differ.
TEST(DefaultLayoutTest, OutputIsTheDocumentOfBefore) {
  testsupport::TempDir dir;
  const std::string wide = fixtures::WriteJpeg(dir.File("wide.jpg"), fixtures::Gradient(120, 60));
  const std::string tall = fixtures::WriteJpeg(dir.File("tall.jpg"), fixtures::Gradient(40, 90));
  const std::string turned = dir.File("turned.jpg");
  testsupport::WriteFile(turned, fixtures::WithSegment(ReadFile(wide), 0xE1,
                                                       fixtures::ExifOrientationPayload(6, true)));
  const std::vector<std::string> pictures = {wide, tall, turned, wide};

  pdf::TPDFDocument before;
  before.SetCompression(pdf::ctFlate);
  before.SetFileName(dir.File("before.pdf"));
  before.DocumentInfo().SetTitle("Album");
  before.DocumentInfo().SetAuthor("Ann");
  before.DocumentInfo().SetSubject("");
  before.DocumentInfo().SetKeywords("");
  before.StartGeneration();
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (i > 0) before.AppendPage();
    const int image = before.AddImageFromFile(pictures[i], pdf::icJPEG, -1, false, -1);
    pdf::TPDFPage& page = *before.CurrentPage();
    page.SetWidth(310);
    page.SetHeight(310);
    if (pictures[i] == turned) {
      page.PlaceImageMatrix(image, {0, -300, 300, 0, 5, 305});
    } else {
      page.DrawImage(image, 5, 5, 300, 300, 0);
    }
  }
  before.FinishGeneration();

  const auto withoutClock = [](std::string pdf) {
    pdf = std::regex_replace(pdf, std::regex("/CreationDate \\([^)]*\\)"), "/CreationDate ()");
    return std::regex_replace(pdf, std::regex("/ID \\[<[0-9A-Fa-f]*><[0-9A-Fa-f]*>\\]"), "/ID []");
  };
  const std::string expected = withoutClock(ReadFile(dir.File("before.pdf")));
  for (const bool explicitLayout : {false, true}) {
    conversion::TConversionOptions options;
    options.FileName = dir.File("job.pdf");
    options.Title = "Album";
    options.Author = "Ann";
    if (explicitLayout) options.Layout = conversion::loSquareStretch;
    ASSERT_TRUE(conversion::GeneratePDF(pictures, options));
    const std::string got = withoutClock(ReadFile(options.FileName));
    const size_t differs =
        std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(differs, got.size())
        << "from byte " << differs << ": " << testing::PrintToString(got.substr(differs, 60));
  }
}

}  // namespace
