// JPEG pictures over libjpeg: header facts without decoding, full decoding to RGB, and baseline
// encoding of a bitmap. All work in memory; every failure is a PlatformError.
#pragma once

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

// Encodes a bitmap as a baseline JFIF JPEG with three components at the given quality (clamped
// to 1..100; quantisation tables limited to baseline values). A k1Bit bitmap is expanded through
// its palette. Throws PlatformError for an empty bitmap or one libjpeg cannot hold (a side beyond
// 65500 pixels).
std::string EncodeJpeg(const Bitmap& bitmap, int quality);

}  // namespace platform
