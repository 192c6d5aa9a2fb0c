// JPEG pictures over libjpeg: header facts without decoding, full decoding to RGB, and baseline
// encoding of a bitmap. All work in memory; every failure is a PlatformError.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "photoleaf/platform/Bitmap.h"

namespace platform {

struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0;          // colour components in the frame: 1, 3 or 4 (others are rare)
  bool grey = false;           // the colour space is greyscale
  bool progressive = false;    // several scans refine the picture (SOF2 and SOF10 frames)
  bool cmyk = false;           // the colour space is CMYK or YCCK
  bool adobeInverted = false;  // an Adobe APP14 marker is present: CMYK samples are stored
                               // inverted, as Photoshop writes them
};

// Parses the markers up to the first scan and reports what the frame announces. Decodes nothing,
// so it is cheap for any picture size. Throws PlatformError for empty input, data that is not a
// JPEG, headers cut short, a stream holding only tables, and empty frames.
JpegInfo ReadJpegHeader(const uint8_t* data, size_t size);

// Decodes the whole picture into a k24Bit RGB bitmap: greyscale is expanded, CMYK and YCCK are
// converted with the Adobe inversion honoured. Throws PlatformError for anything ReadJpegHeader
// refuses, for pictures beyond Bitmap::kMaxPixels (before any sample memory is taken) and for
// corrupt or truncated data: a picture is never returned partly filled in.
Bitmap DecodeJpeg(const uint8_t* data, size_t size);

// The limit on what libjpeg may allocate for one reduced decode. A progressive picture keeps all
// its coefficients in memory whatever the output size (about 3 bytes per pixel for colour with
// the usual chroma subsampling), so this is what bounds previews of very large pictures.
inline constexpr long kReducedDecodeMemory = 256L << 20;

// A picture decoded at a reduced size, and the size it has in full.
struct ReducedJpeg {
  Bitmap picture;  // k24Bit RGB, as stored (no EXIF orientation applied)
  int width = 0;   // the frame's full size
  int height = 0;
};

// Decodes the picture for a preview: with libjpeg's DCT scaling at the largest reduction (1/8,
// 2/8 ... 8/8) whose longer side is still at least `minLongEdge` pixels (or the full size when
// the picture is smaller), with the fast integer DCT and plain upsampling. Colour handling as
// DecodeJpeg. Throws std::invalid_argument for a `minLongEdge` below 1, and PlatformError for
// what DecodeJpeg refuses, for a decode that would need more than kReducedDecodeMemory, and when
// `stop` (if given) is set from another thread while the picture is decoded.
ReducedJpeg DecodeJpegReduced(const uint8_t* data, size_t size, int minLongEdge,
                              const std::atomic<bool>* stop = nullptr);

// Encodes a bitmap as a baseline JFIF JPEG with three components at the given quality (clamped
// to 1..100; quantisation tables limited to baseline values). A k1Bit bitmap is expanded through
// its palette. Throws PlatformError for an empty bitmap or one libjpeg cannot hold (a side beyond
// 65500 pixels).
std::string EncodeJpeg(const Bitmap& bitmap, int quality);

}  // namespace platform
