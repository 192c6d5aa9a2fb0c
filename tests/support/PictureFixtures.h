// Pictures made in code for the writer's tests: JPEG and bitmap files with recognisable content.
#pragma once

#include <string>

#include "photoleaf/platform/Bitmap.h"

namespace fixtures {

// A colour gradient with a few solid blocks, so both smooth areas and edges are compared.
platform::Bitmap Gradient(int width, int height);

// A 1-bit picture: a border, a diagonal and isolated single pixels.
platform::Bitmap Drawing1Bit(int width, int height, bool whiteIsOne = true);

// Writes `bitmap` as a JPEG file (grey when asked) and returns its path.
std::string WriteJpeg(const std::string& path, const platform::Bitmap& bitmap, bool grey = false,
                      int quality = 90, bool progressive = false);

// A 4-component JPEG whose every pixel has these CMYK ink values (0 none .. 255 full). With
// `adobe` the file carries the Adobe marker and stores the samples inverted, as Photoshop does.
std::string WriteCmykJpeg(const std::string& path, int width, int height, int c, int m, int y,
                          int k, bool adobe);

}  // namespace fixtures
