// Where a picture goes under each page layout: the page's size and the box the upright picture
// fills, from the picture's stored pixel size, the density it states and its orientation; and the
// matrix that shows it upright in that box. Arithmetic in points only, no files. Private to the
// conversion library.
#pragma once

#include <optional>

#include "photoleaf/conversion/PictureLayout.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/JpegOrientation.h"

namespace conversion {

// Pixels per inch of a picture that states no density: what screens and browsers assume.
inline constexpr double kDefaultDensity = 96;
// The page sides PDF readers accept, in points (ISO 32000-1, annex C.2).
inline constexpr double kMinPageSide = 3;
inline constexpr double kMaxPageSide = 14400;
// The margin around pictures on paper: 10 mm.
inline constexpr double kPaperMargin = 10 / 25.4 * 72;

struct TPictureFacts {
  int pixelWidth = 1;  // as stored, before any turn
  int pixelHeight = 1;
  std::optional<platform::PixelDensity> density;  // along the stored rows and columns
  platform::JpegOrientation orientation = platform::JpegOrientation::kTopLeft;
};

// A rectangle in points, from the page's bottom-left corner.
struct TBox {
  double left = 0;
  double bottom = 0;
  double width = 0;
  double height = 0;
};

struct TPagePlacement {
  double pageWidth = 0;
  double pageHeight = 0;
  TBox picture;  // the upright picture fills it
};

// The picture's proportions are those of its upright size at its density (so a picture stating
// 144 x 72 per inch for 192 x 96 pixels is square), its orientation counted only as given: pass
// kTopLeft for a picture placed as stored. Under loPicture a page that would be larger than
// kMaxPageSide or smaller than kMinPageSide on a side is scaled, proportions kept, to fit; a
// picture too long and thin for both gets a page of the smallest side, the picture centred across
// it. Pixel sizes below 1 count as 1.
TPagePlacement PlacePicture(TPictureLayout layout, const TPictureFacts& picture);

// The matrix that shows the picture upright in `box` (whose sides are the upright picture's).
pdf::TImageMatrix UprightMatrix(platform::JpegOrientation orientation, const TBox& box);

}  // namespace conversion
