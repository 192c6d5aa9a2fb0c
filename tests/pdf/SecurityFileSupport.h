// What the tests of the security handlers share: fixed inputs, hex helpers, a picture of four
// quadrants and checks on the files written with it.
#pragma once

#include <string>
#include <string_view>

#include "photoleaf/pdf/DateTime.h"
#include "photoleaf/pdf/Document.h"

namespace securitytest {

// The clock and creation date of generated files, so their identifiers depend only on the name.
inline const pdf::TDateTime kFixedTime{2026, 1, 31, 23, 59, 7, 250, 6};

std::string FromHex(std::string_view hex);
std::string ToHex(std::string_view bytes);

// A JPEG of four coloured quadrants (red, green / blue, white), written to `path`; returns its
// bytes.
std::string WriteQuadrantJpeg(const std::string& path);

// Generates a one-page document showing the picture in `jpegPath` (none when empty) into memory,
// with a fixed clock and creation date, so its file identifier depends only on the file name.
// `key` receives the encryption key the generation used.
std::string Generate(pdf::TPDFDocument& doc, const std::string& jpegPath,
                     std::string* key = nullptr);

// The picture's four quadrants came out in their colours on a 310 x 310 page rendered at 72 dpi.
void ExpectQuadrants(const std::string& ppmPath, const std::string& reader);

// The stream's /Length counts exactly the bytes stored between "stream" and "endstream".
void ExpectLengthIsStored(const std::string& pdf, int number);

}  // namespace securitytest
