// The CCITT fax encoder: exact code sequences for small pictures (ITU-T T.4 tables), and whole
// pictures decoded by two independent readers (poppler's pdfimages, mupdf's mutool) from a
// minimal PDF written here, compared pixel for pixel with the source.
#include "pdf/Ccitt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "pdf/Resources.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/platform/Bitmap.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::Bitmap;
using platform::PixelFormat;
using platform::Rgb;
using testsupport::ShellQuote;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

std::string Encode(const Bitmap& bitmap, int mode) {
  std::string output;
  pdf::TCCITTCompression::Encode(bitmap, &output, mode);
  return output;
}

// ---- exact code sequences -------------------------------------------------------------------

std::string BitString(const std::string& bytes) {
  std::string bits;
  for (unsigned char byte : bytes) {
    for (int i = 7; i >= 0; --i) bits += ((byte >> i) & 1) != 0 ? '1' : '0';
  }
  return bits;
}

std::string PadToBytes(std::string bits) {
  while (bits.size() % 8 != 0) bits += '0';
  return bits;
}

// A picture from text rows, '#' black and '.' white, with the default palette (entry 0 black):
// white pixels are set bits, and the bits after the last column stay 0, which reads as black.
Bitmap FromRows(const std::vector<std::string>& rows) {
  Bitmap bitmap(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()),
                PixelFormat::k1Bit);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (rows[y][x] == '.') bitmap.Row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return bitmap;
}

// Codes from the ITU-T T.4 code tables, written out independently of the encoder.
const std::string kEol = "000000000001";
const std::string kPass = "0001";
const std::string kHorizontal = "001";
const std::string kV0 = "1";
const std::string kVR1 = "011";
const std::string kVL1 = "010";
const std::string kWhite0 = "00110101";
const std::string kWhite2 = "0111";
const std::string kWhite4 = "1011";
const std::string kWhite6 = "1110";
const std::string kWhite7 = "1111";
const std::string kWhite8 = "10011";
const std::string kWhite56 = "01011001";
const std::string kWhiteMakeUp384 = "00110111";
const std::string kMakeUp2560 = "000000011111";
const std::string kBlack2 = "11";
const std::string kBlack4 = "011";
const std::string kBlack16 = "0000010111";

struct ExactCase {
  const char* name;
  std::vector<std::string> rows;
  int mode;
  std::string bits;  // before padding to whole bytes
};

std::vector<ExactCase> ExactCases() {
  using C = pdf::TCCITTCompression;
  return {
      {"WhiteRowOneD", {"........"}, C::kGroup3OneD, kWhite8},
      {"WhiteRowGroup4IsV0", {"........"}, C::kGroup4, kV0 + kEol + kEol},
      {"WhiteRowTwoDHasEolAndTag", {"........"}, C::kGroup3TwoD, kEol + "0" + kV0},
      {"BlackFirstRowGroup4IsHorizontal",
       {std::string(16, '#')},
       C::kGroup4,
       kHorizontal + kWhite0 + kBlack16 + kEol + kEol},
      // Row 2's change lies 2 right of b1: horizontal mode, never VR2.
      {"TwoRightOfB1IsHorizontal",
       {"....####........", "......####......"},
       C::kGroup4,
       kHorizontal + kWhite4 + kBlack4 + kV0 + kHorizontal + kWhite6 + kBlack4 + kV0 + kEol + kEol},
      {"PassMode",
       {"..##....", "........"},
       C::kGroup4,
       kHorizontal + kWhite2 + kBlack2 + kV0 + kPass + kV0 + kEol + kEol},
      {"VerticalLeftAndRight",
       {"....####", "...#####", "....####"},
       C::kGroup4,
       kHorizontal + kWhite4 + kBlack4 + kVL1 + kV0 + kVR1 + kV0 + kEol + kEol},
      {"WhiteRun3000",
       {std::string(3000, '.')},
       C::kGroup3OneD,
       kMakeUp2560 + kWhiteMakeUp384 + kWhite56},
      // The padding bit after column 7 reads as black but is never looked at.
      {"BitsAfterLastColumnIgnored", {"......."}, C::kGroup3OneD, kWhite7},
  };
}

class CcittExactCodes : public ::testing::TestWithParam<ExactCase> {};

TEST_P(CcittExactCodes, CodeSequence) {
  const ExactCase& c = GetParam();
  EXPECT_EQ(BitString(Encode(FromRows(c.rows), c.mode)), PadToBytes(c.bits));
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, CcittExactCodes, ::testing::ValuesIn(ExactCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Ccitt, RefusedInputsAndEmptyPictures) {
  Bitmap oneBit(8, 1, PixelFormat::k1Bit);
  Bitmap colour(8, 1, PixelFormat::k24Bit);
  std::string output;
  auto expectGeneralError = [](const std::function<void()>& call, const char* message) {
    try {
      call();
      ADD_FAILURE() << "no exception, expected " << message;
    } catch (const pdf::TPDFException&) {
      ADD_FAILURE() << "the writer's exception instead of the general kind: " << message;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), message);
    }
  };
  expectGeneralError([&] { pdf::TCCITTCompression::Encode(oneBit, nullptr, 0); },
                     pdf::pdfResources::kCcittNoOutput);
  expectGeneralError([&] { pdf::TCCITTCompression::Encode(colour, &output, 0); },
                     pdf::pdfResources::kCcittNotBlackWhite);
  EXPECT_THROW(pdf::TCCITTCompression::Encode(oneBit, &output, 3), std::invalid_argument);
  EXPECT_TRUE(output.empty());

  for (int mode = 0; mode <= 2; ++mode) {
    EXPECT_EQ(Encode(Bitmap(0, 5, PixelFormat::k1Bit), mode), "");
    EXPECT_EQ(Encode(Bitmap(5, 0, PixelFormat::k1Bit), mode), "");
  }
}

// ---- decoding by independent readers --------------------------------------------------------

// The /K decode parameter of each mode.
int KParameter(int mode) {
  return mode == 0 ? 0 : mode == 1 ? 1 : -1;
}

// "/BlackIs1 true" exactly when the first pixel's bit and its colour disagree, i.e. when a set
// bit shows black; the encoder codes set bits white.
bool BlackIs1(const Bitmap& bitmap) {
  bool firstBit = (bitmap.Row(0)[0] & 0x80) != 0;
  bool firstIsNotBlack = bitmap.Palette()[firstBit ? 1 : 0] != kBlack;
  return firstBit != firstIsNotBlack;
}

// One page of width × height points showing the image at one point per pixel.
std::string MinimalPdf(const Bitmap& bitmap, int mode, const std::string& data) {
  const std::string w = std::to_string(bitmap.Width());
  const std::string h = std::to_string(bitmap.Height());
  const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
          "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
          " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode"
          " /DecodeParms << /K " +
          std::to_string(KParameter(mode)) + " /Columns " + w + " /Rows " + h +
          (BlackIs1(bitmap) ? " /BlackIs1 true" : "") + " >> /Length " +
          std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Black (true) or white per pixel, rows top-down.
using BlackMap = std::vector<std::vector<bool>>;

BlackMap SourceBlackMap(const Bitmap& bitmap) {
  BlackMap map(bitmap.Height(), std::vector<bool>(bitmap.Width()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      bool bit = ((bitmap.Row(y)[x / 8] >> (7 - x % 8)) & 1) != 0;
      map[y][x] = bitmap.Palette()[bit ? 1 : 0] == kBlack;
    }
  }
  return map;
}

// A PBM (P4) file as written by pdfimages: set bits are black.
BlackMap ReadPbm(const std::string& path) {
  std::string bytes = testsupport::ReadFile(path);
  std::istringstream in(bytes);
  std::string magic;
  in >> magic;
  auto nextNumber = [&in] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    int value = 0;
    in >> value;
    return value;
  };
  int width = nextNumber();
  int height = nextNumber();
  in.get();  // the single white-space byte before the bits
  if (magic != "P4" || width <= 0 || height <= 0) throw std::runtime_error("unexpected PBM");
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  BlackMap map(height, std::vector<bool>(width));
  std::string row(rowBytes, '\0');
  for (int y = 0; y < height; ++y) {
    if (!in.read(row.data(), static_cast<std::streamsize>(rowBytes))) {
      throw std::runtime_error("short PBM");
    }
    for (int x = 0; x < width; ++x) map[y][x] = ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
  }
  return map;
}

BlackMap FromGreyRaster(const testsupport::Raster& raster) {
  BlackMap map(raster.height, std::vector<bool>(raster.width));
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      unsigned char grey =
          raster.samples[(static_cast<size_t>(y) * raster.width + x) * raster.components];
      if (grey != 0 && grey != 255) throw std::runtime_error("grey sample " + std::to_string(grey));
      map[y][x] = grey == 0;
    }
  }
  return map;
}

// "" when equal, else where the first difference lies.
std::string Difference(const BlackMap& expected, const BlackMap& actual) {
  if (expected.size() != actual.size() || expected.front().size() != actual.front().size()) {
    return "size " + std::to_string(actual.front().size()) + "x" + std::to_string(actual.size());
  }
  for (size_t y = 0; y < expected.size(); ++y) {
    for (size_t x = 0; x < expected[y].size(); ++x) {
      if (expected[y][x] != actual[y][x]) {
        return "first difference at x " + std::to_string(x) + ", y " + std::to_string(y);
      }
    }
  }
  return "";
}

// ---- pictures -----------------------------------------------------------------------------

// Fills a row from alternating run lengths, white first; the last run is cut at the width.
void FillRuns(Bitmap& bitmap, int y, const std::vector<int>& runs) {
  int x = 0;
  bool black = false;
  for (int run : runs) {
    for (int end = std::min(x + run, bitmap.Width()); x < end; ++x)
      bitmap.SetPixel(x, y, black ? kBlack : kWhite);
    black = !black;
  }
  for (; x < bitmap.Width(); ++x) bitmap.SetPixel(x, y, black ? kBlack : kWhite);
}

Bitmap Filled(int width, int height, const std::function<bool(int x, int y)>& isBlack) {
  Bitmap bitmap(width, height, PixelFormat::k1Bit);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, isBlack(x, y) ? kBlack : kWhite);
  }
  return bitmap;
}

// Random bits over whole row bytes, the unused bits after the last column included.
Bitmap Noise(int width, int height, double blackShare, unsigned seed) {
  Bitmap bitmap(width, height, PixelFormat::k1Bit);
  std::mt19937 random(seed);
  std::bernoulli_distribution white(1.0 - blackShare);
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < bitmap.Stride(); ++i) {
      uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit)
        byte = static_cast<uint8_t>(byte << 1 | (white(random) ? 1 : 0));
      bitmap.Row(y)[i] = byte;
    }
  }
  return bitmap;
}

Bitmap LongRuns() {
  const std::vector<std::vector<int>> rows = {
      {5200},           {0, 5200},    {2559, 1, 2560, 80}, {2560, 2561, 79},
      {2623, 2624, 1},  {2624, 2576}, {1, 5198, 1},        {0, 2688, 2689},
      {64, 1728, 1792}, {5200},       {1792, 1, 2560},     {0, 1, 5199},
  };
  Bitmap bitmap(5200, static_cast<int>(rows.size()), PixelFormat::k1Bit);
  for (size_t y = 0; y < rows.size(); ++y) FillRuns(bitmap, static_cast<int>(y), rows[y]);
  return bitmap;
}

// Every run length from 0 to 129 and each multiple of 64 up to 2688 with its neighbours, for both
// colours: a white run, a black run of the same length, then white.
Bitmap RunLengths() {
  std::vector<int> lengths;
  for (int n = 0; n < 130; ++n) lengths.push_back(n);
  for (int m = 192; m <= 2688; m += 64) lengths.insert(lengths.end(), {m - 1, m, m + 1});
  Bitmap bitmap(2 * 2689 + 3, static_cast<int>(lengths.size()), PixelFormat::k1Bit);
  for (size_t y = 0; y < lengths.size(); ++y) {
    FillRuns(bitmap, static_cast<int>(y), {lengths[y], lengths[y]});
  }
  return bitmap;
}

// Isolated pixels and thin lines of several slopes: vertical, pass and horizontal modes mixed.
Bitmap Details(int width) {
  return Filled(width, 48, [width](int x, int y) {
    return x == y || x == 2 * y || x == width - 1 - y / 3 || x == (y * 7) % width ||
           x == width / 2 || (x % 11 == 5 && y % 9 == 4) || (y == 20 && x % 2 == 0);
  });
}

Bitmap WithPalette(std::array<Rgb, 2> palette, bool firstBlack) {
  // Pixel (0, 0) black or white whichever palette entry that takes, and a small figure.
  Bitmap bitmap = Filled(9, 3, [firstBlack](int x, int y) {
    return x == 0 && y == 0 ? firstBlack : (x + 2 * y) % 3 == 0;
  });
  Bitmap repainted(bitmap.Width(), bitmap.Height(), PixelFormat::k1Bit);
  repainted.SetPalette(palette);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) repainted.SetPixel(x, y, bitmap.Pixel(x, y));
  }
  return repainted;
}

struct Picture {
  const char* name;
  std::function<Bitmap()> make;
};
void PrintTo(const Picture& picture, std::ostream* out) {
  *out << picture.name;
}

const Picture kPictures[] = {
    {"LongRuns5200", LongRuns},
    {"RunLengths", RunLengths},
    {"Details61", [] { return Details(61); }},
    {"Details13", [] { return Details(13); }},
    {"Checkerboard1729",
     [] { return Filled(1729, 40, [](int x, int y) { return (x + y) % 2 == 0; }); }},
    {"Checkerboard3x3Width3001",
     [] { return Filled(3001, 30, [](int x, int y) { return (x / 3 + y / 3) % 2 == 1; }); }},
    {"NoiseHalf1729", [] { return Noise(1729, 60, 0.5, 1); }},
    {"NoiseSparse3001", [] { return Noise(3001, 50, 0.1, 2); }},
    {"NoiseDense13", [] { return Noise(13, 200, 0.9, 3); }},
    {"NoiseWidth1", [] { return Noise(1, 300, 0.5, 4); }},
    {"NoiseWidth7", [] { return Noise(7, 300, 0.3, 5); }},
    {"AllBlackWidth7", [] { return Filled(7, 5, [](int, int) { return true; }); }},
    {"PaletteBlackWhiteFirstBlack",
     [] {
       return WithPalette({kBlack, kWhite}, true);
     }},
    {"PaletteBlackWhiteFirstWhite",
     [] {
       return WithPalette({kBlack, kWhite}, false);
     }},
    {"PaletteWhiteBlackFirstBlack",
     [] {
       return WithPalette({kWhite, kBlack}, true);
     }},
    {"PaletteWhiteBlackFirstWhite",
     [] {
       return WithPalette({kWhite, kBlack}, false);
     }},
};

const char* const kModeNames[] = {"G3OneD", "G3TwoD", "G4"};

class CcittDecodedByReaders : public ::testing::TestWithParam<std::tuple<Picture, int>> {};

TEST_P(CcittDecodedByReaders, GiveBackEveryPixel) {
  const auto& [picture, mode] = GetParam();
  const Bitmap bitmap = picture.make();
  const BlackMap expected = SourceBlackMap(bitmap);

  testsupport::TempDir dir;
  const std::string pdfPath = dir.File("fax.pdf");
  testsupport::WriteFile(pdfPath, MinimalPdf(bitmap, mode, Encode(bitmap, mode)));

  // poppler: the image's samples as a PBM, decoded but not rendered.
  auto popplerRun =
      testsupport::Run("pdfimages " + ShellQuote(pdfPath) + " " + ShellQuote(dir.File("poppler")));
  ASSERT_EQ(popplerRun.status, 0) << popplerRun.output;
  EXPECT_EQ(Difference(expected, ReadPbm(dir.File("poppler-000.pbm"))), "") << "pdfimages";
  EXPECT_EQ(popplerRun.output, "") << "pdfimages complained";

  // mupdf: the page rendered at one pixel per point.
  const std::string pgm = dir.File("mupdf.pgm");
  auto mupdfRun = testsupport::Run("mutool draw -q -r 72 -c gray -o " + ShellQuote(pgm) + " " +
                                   ShellQuote(pdfPath) + " 1");
  ASSERT_EQ(mupdfRun.status, 0) << mupdfRun.output;
  EXPECT_EQ(Difference(expected, FromGreyRaster(testsupport::ReadPnm(pgm))), "") << "mutool";
  // A mupdf built without colour management says so on every run; nothing else is expected.
  EXPECT_EQ(testsupport::MupdfComplaints(mupdfRun.output), "") << "mutool complained";
}

INSTANTIATE_TEST_SUITE_P(Pictures, CcittDecodedByReaders,
                         ::testing::Combine(::testing::ValuesIn(kPictures),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) + "_" +
                                  kModeNames[std::get<1>(row.param)];
                         });

}  // namespace
