// How a JPEG file asks to be shown: the EXIF Orientation tag (how the stored picture must be turned
// or mirrored to be seen upright) and the density its JFIF or EXIF block states (how large it was
// meant to be). Read without any library, and without trusting a single offset in the blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The orientation values of TIFF 6.0 / EXIF 2.3 tag 0x0112, named by what the stored picture's
// first row and first column show when seen upright.
enum class JpegOrientation : int {
  kTopLeft = 1,      // as stored
  kTopRight = 2,     // mirrored left to right
  kBottomRight = 3,  // turned half a turn
  kBottomLeft = 4,   // mirrored top to bottom
  kLeftTop = 5,      // mirrored about the top-left to bottom-right diagonal
  kRightTop = 6,     // to be turned a quarter turn clockwise
  kRightBottom = 7,  // mirrored about the other diagonal
  kLeftBottom = 8,   // to be turned a quarter turn counter-clockwise
};

// Pixels per inch along the stored picture's rows (x) and columns (y); the two may differ.
struct PixelDensity {
  double x = 0;
  double y = 0;
  friend bool operator==(const PixelDensity&, const PixelDensity&) = default;
};

// Densities believed, per axis, in pixels per inch: below kMinDensity a 4000-pixel photo would be
// metres wide, above kMaxDensity its pixels would be smaller than a wavelength of light. Axes more
// than kMaxDensityRatio apart would squash the picture into a strip. Such values are written by
// programs that mean "unknown", so they are taken as no density at all.
inline constexpr double kMinDensity = 10;
inline constexpr double kMaxDensity = 100000;
inline constexpr double kMaxDensityRatio = 10;

struct JpegMetadata {
  JpegOrientation orientation = JpegOrientation::kTopLeft;
  // Absent when the file states none that can be believed (see ReadJpegMetadata).
  std::optional<PixelDensity> density;
  friend bool operator==(const JpegMetadata&, const JpegMetadata&) = default;
};

// Walks the segments before the first scan and reads the first JFIF APP0 block and IFD0 of the
// first "Exif\0\0" APP1 block (big- or little-endian TIFF). A JFIF block belongs right after the
// start marker, so one behind the Exif block is not looked for. Never fails: whatever is missing,
// damaged or outside its range counts as unstated, and data that is no JPEG at all states
// nothing. Only IFD0 is looked at and no IFD link is followed, so a block whose offsets loop
// cannot hold the reader up.
//
// The orientation is EXIF tag 0x0112; a value outside 1..8 means as stored.
//
// The density: JFIF's when its units say dots per inch (1) or per centimetre (2); JFIF units 0
// give only the pixels' aspect ratio, which says nothing about size. Otherwise EXIF XResolution
// and YResolution (RATIONAL), in ResolutionUnit 2 (inches, also when the tag is missing) or 3
// (centimetres); unit 1 says nothing about size. JFIF comes first because programs that edit a
// photo write their own JFIF block but copy the camera's EXIF block, with the camera's nominal
// 72 per inch, unchanged. A stated density outside kMinDensity..kMaxDensity on either axis, or
// with axes more than kMaxDensityRatio apart, is no density.
JpegMetadata ReadJpegMetadata(const uint8_t* data, size_t size);

// The same for a file: reads no more than the segments before the picture data can fill. A file
// that cannot be read states nothing; reporting that is left to whoever reads the picture itself.
JpegMetadata ReadJpegMetadataFromFile(const std::string& path);

// Only the orientation, as ReadJpegMetadata and ReadJpegMetadataFromFile give it.
JpegOrientation ReadJpegOrientation(const uint8_t* data, size_t size);
JpegOrientation ReadJpegOrientationFromFile(const std::string& path);

}  // namespace platform
