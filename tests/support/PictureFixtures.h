// Pictures made in code for the writer's tests: JPEG and bitmap files with recognisable content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "photoleaf/platform/Bitmap.h"

namespace fixtures {

// A colour gradient with a few solid blocks, so both smooth areas and edges are compared.
platform::Bitmap Gradient(int width, int height);

// Four solid quarters, so a turned or mirrored copy shows which way it went: red top left, green
// top right, blue bottom left, yellow bottom right.
platform::Bitmap Quadrants(int width, int height);
inline constexpr platform::Rgb kQuadrantColours[2][2] = {{{255, 0, 0}, {0, 255, 0}},
                                                         {{0, 0, 255}, {255, 255, 0}}};

// Random samples drawn from `seed`: they compress badly, so a JPEG of a few hundred kilobytes needs
// only a modest picture, as a photo's file needs a large one.
platform::Bitmap Noise(int width, int height, uint32_t seed);

// A 1-bit picture: a border, a diagonal and isolated single pixels.
platform::Bitmap Drawing1Bit(int width, int height, bool whiteIsOne = true);

// Writes `bitmap` as a JPEG file (grey when asked) and returns its path.
std::string WriteJpeg(const std::string& path, const platform::Bitmap& bitmap, bool grey = false,
                      int quality = 90, bool progressive = false);

// A 4-component JPEG whose every pixel has these CMYK ink values (0 none .. 255 full). With
// `adobe` the file carries the Adobe marker and stores the samples inverted, as Photoshop does.
std::string WriteCmykJpeg(const std::string& path, int width, int height, int c, int m, int y,
                          int k, bool adobe);

// One entry of IFD0: tag, TIFF type (3 SHORT, 4 LONG, 5 RATIONAL), count and value; a RATIONAL
// is value / denominator.
struct ExifEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;
  uint32_t denominator = 0;
};

// The payload of an Exif APP1 segment ("Exif\0\0" and a TIFF block) whose IFD0 holds `entries` in
// order, in big-endian ("MM") or little-endian ("II") order; RATIONAL values follow the directory.
// Written from TIFF 6.0 by hand, so the reader under test is not its own reference.
std::string ExifPayload(const std::vector<ExifEntry>& entries, bool bigEndian);

// The same with only the Orientation tag (SHORT, count 1) holding `value`.
std::string ExifOrientationPayload(int value, bool bigEndian);

// `jpeg` (which must start with a JFIF block, as libjpeg writes it) with that block's density units
// (0 aspect ratio only, 1 per inch, 2 per centimetre) and densities replaced.
std::string WithJfifDensity(std::string jpeg, int units, int x, int y);

// `jpeg` with an APPn segment (`code` 0xE0..0xEF) holding `payload` put right after its
// start-of-image marker. The payload's length is written as given, also when it is a lie the test
// wants (`declaredLength` other than 0 replaces the true one).
std::string WithSegment(const std::string& jpeg, int code, const std::string& payload,
                        int declaredLength = 0);

}  // namespace fixtures
