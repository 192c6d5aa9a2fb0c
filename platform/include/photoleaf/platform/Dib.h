// Device-independent bitmaps (DIB): a bitmap information header with its palette or colour masks,
// and the pixel bits, held apart as metafile picture records carry them. The same decoder reads
// them as reads bitmap files (Bmp.h), so both accept exactly the same pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Bmp.h"

namespace platform {

struct Dib {
  std::vector<uint8_t> info;  // information header, then palette or masks
  std::vector<uint8_t> bits;  // rows padded to 4 bytes
};

// A bottom-up, uncompressed DIB of `bitmap`: 1 bit per pixel with the bitmap's two palette
// colours for PixelFormat::k1Bit, 24 bits per pixel otherwise. Throws PlatformError for an empty
// bitmap.
Dib MakeDib(const Bitmap& bitmap);

// Checks a DIB's header against its bits, as ReadBmpHeader does for files. Throws PlatformError
// for anything the decoder cannot use.
BmpInfo ReadDibHeader(std::span<const uint8_t> info, std::span<const uint8_t> bits);

// Decodes a DIB as ReadBmp decodes a file: BITMAPCOREHEADER, BITMAPINFOHEADER and the V2 to V5
// headers; 1, 4, 8, 16, 24 and 32 bits per pixel; BI_RGB, BI_BITFIELDS, BI_RLE8 and BI_RLE4;
// bottom-up and top-down rows. The palette is whatever follows the header inside `info`. Never
// reads outside the two spans; throws PlatformError for what it cannot decode.
Bitmap DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits);

// The alpha channel that DecodeDib drops, one byte per pixel, top row first: the fourth byte of
// every pixel of an uncompressed 32-bit DIB, or the bits of the alpha mask (scaled to 0..255) of a
// 16- or 32-bit DIB with colour masks whose header carries one. Empty for a DIB without an alpha
// channel. Throws PlatformError as DecodeDib does.
std::vector<uint8_t> DecodeDibAlpha(std::span<const uint8_t> info, std::span<const uint8_t> bits);

}  // namespace platform
