/*
 * Maps each layout to a fixed lowercase name and back, for storing it as text; parsing tries every
 * layout in kPictureLayouts and ignores ASCII case, so "A4" gives loA4.
 */
#include "photoleaf/conversion/PictureLayout.h"

#include "photoleaf/platform/Ascii.h"

namespace conversion {

std::string_view PictureLayoutName(TPictureLayout layout) {
  switch (layout) {
    case loSquareStretch:
      return "square-stretch";
    case loSquareFit:
      return "square-fit";
    case loPicture:
      return "picture";
    case loA4:
      return "a4";
    case loLetter:
      return "letter";
  }
  return "square-stretch";
}

std::optional<TPictureLayout> PictureLayoutFromName(std::string_view name) {
  for (const TPictureLayout layout : kPictureLayouts) {
    if (platform::EqualIgnoringAsciiCase(name, PictureLayoutName(layout))) return layout;
  }
  // Unknown names give nothing.
  return std::nullopt;
}

}  // namespace conversion
