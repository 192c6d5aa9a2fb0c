// The page layouts a conversion offers, and the names the command line and the settings file give
// them. Where a picture lands under each is the job's arithmetic (ConversionJob).
#pragma once

#include <optional>
#include <string_view>

namespace conversion {

enum TPictureLayout {
  // A 310 x 310 point page with the picture stretched into the 300 x 300 point box 5 points from
  // each edge: the documents Photoleaf has always made.
  loSquareStretch,
  // The same page and box, the picture as large as fits in the box with its proportions, centred.
  loSquareFit,
  // A page of the picture's own size at the density it states (96 per inch when it states none),
  // without a margin.
  loPicture,
  // A4 paper (210 x 297 mm), landscape for a picture wider than tall, the picture as large as fits
  // inside a 10 mm margin with its proportions, centred.
  loA4,
  // US Letter paper (8.5 x 11 in), likewise.
  loLetter,
};

// Every layout, in the order they are offered.
inline constexpr TPictureLayout kPictureLayouts[] = {loSquareStretch, loSquareFit, loPicture, loA4,
                                                     loLetter};

// The layout's name on the command line and in the settings file: "square-stretch",
// "square-fit", "picture", "a4" or "letter".
std::string_view PictureLayoutName(TPictureLayout layout);

// The layout of that name, in any letter case ("A4" too); nothing for any other text.
std::optional<TPictureLayout> PictureLayoutFromName(std::string_view name);

}  // namespace conversion
