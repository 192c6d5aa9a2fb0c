// The EXIF Orientation tag of a JPEG file: how the stored picture must be turned or mirrored to be
// seen upright. Read without any library, and without trusting a single offset in the block.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Walks the segments before the first scan and reads IFD0 of the first "Exif\0\0" APP1 block (big-
// or little-endian TIFF). Never fails: a missing tag, a value outside 1..8, a block cut short, an
// offset past its end, or data that is no JPEG at all give kTopLeft, "as stored". Only IFD0 is
// looked at and no IFD link is followed, so a block whose offsets loop cannot hold the reader up.
JpegOrientation ReadJpegOrientation(const uint8_t* data, size_t size);

// The same for a file: reads no more than the segments before the picture data can fill. A file
// that cannot be read gives kTopLeft; reporting that is left to whoever reads the picture itself.
JpegOrientation ReadJpegOrientationFromFile(const std::string& path);

}  // namespace platform
