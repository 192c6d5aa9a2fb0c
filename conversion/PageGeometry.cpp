#include "PageGeometry.h"

#include <algorithm>
#include <utility>

namespace conversion {

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kMillimetresPerInch = 25.4;

// The square page of every layout before there were layouts, and its box.
constexpr double kSquarePage = 310;
constexpr TBox kSquareBox = {5, 5, 300, 300};

// Paper sizes in points, portrait: ISO 216 A4 is 210 x 297 mm, ANSI Letter 8.5 x 11 in.
struct TPaper {
  double width;
  double height;
};
constexpr TPaper kA4 = {210 / kMillimetresPerInch * kPointsPerInch,
                        297 / kMillimetresPerInch* kPointsPerInch};
constexpr TPaper kLetter = {8.5 * kPointsPerInch, 11 * kPointsPerInch};

bool Turned(platform::JpegOrientation orientation) {
  return orientation >= platform::JpegOrientation::kLeftTop;
}

// The upright picture's size in points at its density.
std::pair<double, double> UprightSize(const TPictureFacts& picture) {
  const platform::PixelDensity density =
      picture.density.value_or(platform::PixelDensity{kDefaultDensity, kDefaultDensity});
  const double width = std::max(picture.pixelWidth, 1) * kPointsPerInch / density.x;
  const double height = std::max(picture.pixelHeight, 1) * kPointsPerInch / density.y;
  if (Turned(picture.orientation)) return {height, width};
  return {width, height};
}

// The largest box of the proportions width : height inside `area`, centred in it.
TBox Fit(double width, double height, const TBox& area) {
  const double scale = std::min(area.width / width, area.height / height);
  const double fittedWidth = width * scale;
  const double fittedHeight = height * scale;
  return {area.left + (area.width - fittedWidth) / 2,
          area.bottom + (area.height - fittedHeight) / 2, fittedWidth, fittedHeight};
}

TPagePlacement OnOwnPage(double width, double height) {
  // Scaled only when a side is out of bounds, and then as little as brings it in.
  const double longer = std::max(width, height);
  const double shorter = std::min(width, height);
  double scale = 1;
  if (longer > kMaxPageSide) {
    scale = kMaxPageSide / longer;
  } else if (shorter < kMinPageSide) {
    scale = std::min(kMinPageSide / shorter, kMaxPageSide / longer);
  }
  const double pageWidth = std::clamp(width * scale, kMinPageSide, kMaxPageSide);
  const double pageHeight = std::clamp(height * scale, kMinPageSide, kMaxPageSide);
  if (pageWidth == width * scale && pageHeight == height * scale) {
    return {pageWidth, pageHeight, {0, 0, pageWidth, pageHeight}};
  }
  // Too long and thin for any scale: the short side was raised to the least a page may have.
  return {pageWidth, pageHeight, Fit(width, height, {0, 0, pageWidth, pageHeight})};
}

TPagePlacement OnPaper(double width, double height, const TPaper& paper) {
  const bool landscape = width > height;
  const double pageWidth = landscape ? paper.height : paper.width;
  const double pageHeight = landscape ? paper.width : paper.height;
  const TBox area = {kPaperMargin, kPaperMargin, pageWidth - 2 * kPaperMargin,
                     pageHeight - 2 * kPaperMargin};
  return {pageWidth, pageHeight, Fit(width, height, area)};
}

}  // namespace

TPagePlacement PlacePicture(TPictureLayout layout, const TPictureFacts& picture) {
  const auto [width, height] = UprightSize(picture);
  switch (layout) {
    case loSquareStretch:
      break;
    case loSquareFit:
      return {kSquarePage, kSquarePage, Fit(width, height, kSquareBox)};
    case loPicture:
      return OnOwnPage(width, height);
    case loA4:
      return OnPaper(width, height, kA4);
    case loLetter:
      return OnPaper(width, height, kLetter);
  }
  return {kSquarePage, kSquarePage, kSquareBox};
}

// The picture's unit square has u along its stored rows and v from its last stored row (v = 0) up
// to its first; each orientation names where the stored first row and first column belong when
// seen upright (EXIF 2.3, tag 0x0112), and the matrix takes them there. Only which corner of the
// picture lands on which corner of the box changes.
pdf::TImageMatrix UprightMatrix(platform::JpegOrientation orientation, const TBox& box) {
  const double left = box.left;
  const double bottom = box.bottom;
  const double width = box.width;
  const double height = box.height;
  const double right = left + width;
  const double top = bottom + height;
  using enum platform::JpegOrientation;
  switch (orientation) {
    case kTopLeft:
      break;
    case kTopRight:  // first column on the right
      return {-width, 0, 0, height, right, bottom};
    case kBottomRight:  // first row at the bottom, first column on the right
      return {-width, 0, 0, -height, right, top};
    case kBottomLeft:  // first row at the bottom
      return {width, 0, 0, -height, left, top};
    case kLeftTop:  // first row on the left, first column at the top
      return {0, -height, -width, 0, right, top};
    case kRightTop:  // first row on the right, first column at the top
      return {0, -height, width, 0, left, top};
    case kRightBottom:  // first row on the right, first column at the bottom
      return {0, height, width, 0, left, bottom};
    case kLeftBottom:  // first row on the left, first column at the bottom
      return {0, height, -width, 0, right, bottom};
  }
  return {width, 0, 0, height, left, bottom};
}

}  // namespace conversion
