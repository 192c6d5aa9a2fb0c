// Windows bitmap (BMP) files: a reader for the common header versions, bit depths and
// compressions, and a writer of plain 1-bit and 24-bit files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "photoleaf/platform/Bitmap.h"

namespace platform {

// What the headers of a bitmap file announce, after they have been checked.
struct BmpInfo {
  int width = 0;
  int height = 0;            // always positive; see topDown
  int bitsPerPixel = 0;      // 1, 4, 8, 16, 24 or 32
  uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 or 6 bit fields
  bool topDown = false;      // the first stored row is the top row
  int paletteSize = 0;       // colours in the file's palette (0 for 16, 24 and 32 bits per pixel)
};

// Reads and checks the file and information headers without touching the pixel data (beyond
// checking that an uncompressed picture is present in full). Throws PlatformError for anything
// that is not a bitmap this reader can decode, with a message saying what is wrong.
BmpInfo ReadBmpHeader(const uint8_t* data, size_t size);

// Decodes a whole bitmap file. A 1-bit file gives a PixelFormat::k1Bit bitmap with the file's two
// palette colours and its bits unchanged; every other file gives PixelFormat::k24Bit RGB. Supports
// the 12-byte core header and the 40-, 52-, 56-, 108- and 124-byte information headers; 1, 4, 8,
// 16, 24 and 32 bits per pixel; bottom-up and top-down rows; no compression, bit fields (16 and 32
// bits, masks of any position and width scaled to 8 bits; alpha is dropped), RLE8 and RLE4.
// Pixels that RLE data skips take palette colour 0. Throws PlatformError for truncated or
// inconsistent files, palette indices beyond the palette and unsupported kinds (embedded JPEG or
// PNG, OS/2 version 2 headers); never reads outside the given bytes.
Bitmap ReadBmp(const uint8_t* data, size_t size);
Bitmap ReadBmp(const std::string& bytes);
Bitmap ReadBmp(const std::vector<uint8_t>& bytes);

// Writes a bottom-up, uncompressed bitmap file with a 40-byte information header: 24 bits per
// pixel for a k24Bit bitmap, 1 bit per pixel with the bitmap's two palette colours for k1Bit.
// Throws PlatformError for an empty bitmap, which the format cannot hold.
std::string WriteBmp(const Bitmap& bitmap);

}  // namespace platform
