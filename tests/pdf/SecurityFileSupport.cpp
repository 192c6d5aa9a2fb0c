/*
 * Helpers shared by the security tests, kept together in one file. They convert hex, write a JPEG
 * split into four colour quadrants, and generate a one-page 310 x 310 document into a string with
 * its clock and creation date fixed. Generation can also hand back the encryption key. Two checks
 * follow: one compares a rendered raster with the JPEG's quadrants, the other verifies that a
 * stream object's /Length ends exactly at its data.
 */
#include "tests/pdf/SecurityFileSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>

#include "pdf/Security.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Jpeg.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/TestSupport.h"

namespace securitytest {

using pdf::TPDFDocument;
using testsupport::ObjectText;

// Reads two digits at a time; a trailing odd digit is ignored and a non-hex pair makes stoi throw.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Quadrants come from y / 32 and x / 32: red top left, green top right, blue bottom left, white
// bottom right. Returns the bytes it wrote.
std::string WriteQuadrantJpeg(const std::string& path) {
  platform::Bitmap bitmap(64, 64, platform::PixelFormat::k24Bit);
  const platform::Rgb colours[2][2] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) bitmap.SetPixel(x, y, colours[y / 32][x / 32]);
  }
  const std::string jpeg = platform::EncodeJpeg(bitmap, 95);
  testsupport::WriteFile(path, jpeg);
  return jpeg;
}

// The key is read before FinishGeneration. An empty jpegPath leaves the page blank.
std::string Generate(TPDFDocument& doc, const std::string& jpegPath, std::string* key) {
  std::ostringstream out;
  doc.SetFileName("protected.pdf");
  doc.SetClockForTesting([] { return kFixedTime; });
  doc.DocumentInfo().SetCreationDate(kFixedTime);
  doc.SetOutputStream(&out);
  doc.StartGeneration();
  doc.CurrentPage()->SetWidth(310);
  doc.CurrentPage()->SetHeight(310);
  if (!jpegPath.empty()) {
    const int image = doc.AddImageFromFile(jpegPath);
    doc.CurrentPage()->DrawImage(image, 5, 5, 300, 300, 0);
  }
  if (key != nullptr) *key = doc.Security()->EncryptionKey();
  doc.FinishGeneration();
  return out.str();
}

// The image covers 5 to 305, so the quadrant centres fall at 5 + 75 = 80 and 5 + 225 = 230. The
// tolerance of 40 absorbs JPEG and rendering loss.
void ExpectQuadrants(const std::string& ppmPath, const std::string& reader) {
  SCOPED_TRACE(reader);
  const testsupport::Raster raster = testsupport::ReadPnm(ppmPath);
  ASSERT_EQ(raster.width, 310);
  ASSERT_EQ(raster.height, 310);
  ASSERT_EQ(raster.components, 3);
  const struct {
    int x, y;
    int r, g, b;
  } probes[] = {
      {80, 80, 255, 0, 0}, {230, 80, 0, 255, 0}, {80, 230, 0, 0, 255}, {230, 230, 255, 255, 255}};
  for (const auto& p : probes) {
    // Rows are 310 pixels of 3 bytes, so the probe at (230, 80) starts at byte (80 * 310 + 230) *
    // 3.
    const size_t at = (static_cast<size_t>(p.y) * 310 + static_cast<size_t>(p.x)) * 3;
    EXPECT_NEAR(raster.samples[at], p.r, 40) << p.x << "," << p.y;
    EXPECT_NEAR(raster.samples[at + 1], p.g, 40) << p.x << "," << p.y;
    EXPECT_NEAR(raster.samples[at + 2], p.b, 40) << p.x << "," << p.y;
  }
}

void ExpectLengthIsStored(const std::string& pdf, int number) {
  const std::string object = ObjectText(pdf, number);
  const size_t start = object.find(">>\r\nstream\r\n");
  ASSERT_NE(start, std::string::npos) << number;
  std::smatch m;
  const std::string dictionary = object.substr(0, start);
  ASSERT_TRUE(std::regex_search(dictionary, m, std::regex("/Length ([0-9]+)\r\n"))) << number;
  // 12 is the length of ">>\r\nstream\r\n", so the data runs from start + 12 for /Length bytes.
  const size_t end = start + 12 + std::stoul(m[1].str());
  ASSERT_LE(end, object.size());
  const std::string rest = object.substr(end);
  // Accepts "endstream" right after the data or after one CRLF.
  EXPECT_TRUE(rest.rfind("endstream\r\n", 0) == 0 || rest.rfind("\r\nendstream\r\n", 0) == 0)
      << "object " << number << ": /Length " << m[1].str() << " does not end the data";
}

}  // namespace securitytest
