// The image store: what each kind of picture becomes in the file, naming, writing once, masks,
// bad input, the memory budget, and what independent readers show of the pictures.
#include "photoleaf/pdf/Images.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "pdf/Resources.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/Bmp.h"
#include "photoleaf/platform/Jpeg.h"
#include "photoleaf/platform/PlatformError.h"
#include "tests/pdf/ExpectPdfError.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using pdf::TPDFDocument;
using testsupport::ObjectText;
using testsupport::ParseLayout;
using testsupport::ReadFile;

class ImagesTest : public ::testing::Test {
 protected:
  std::string Jpeg(const std::string& name, int w = 80, int h = 60, bool grey = false) {
    return fixtures::WriteJpeg(dir_.File(name), fixtures::Gradient(w, h), grey);
  }

  // Generates into memory; `body` registers and draws.
  template <typename Body>
  std::string Generate(Body&& body, bool onePass = false) {
    std::ostringstream out;
    TPDFDocument doc;
    doc.SetOutputStream(&out);
    doc.SetOnePass(onePass);
    doc.StartGeneration();
    body(doc);
    doc.FinishGeneration();
    testsupport::ExpectQpdfAccepts(out.str());
    return out.str();
  }

  // Generates to a file for the independent readers.
  template <typename Body>
  std::string GenerateFile(const std::string& name, Body&& body) {
    const std::string path = dir_.File(name);
    TPDFDocument doc;
    doc.SetFileName(path);
    doc.SetCompression(pdf::ctFlate);
    doc.StartGeneration();
    body(doc);
    doc.FinishGeneration();
    const auto check = testsupport::QpdfCheck(path);
    EXPECT_EQ(check.status, 0) << check.output;
    return path;
  }

  testsupport::TempDir dir_;
};

TEST_F(ImagesTest, JpegFileIsStoredUnchangedWithTheConversionsNumbering) {
  const std::string path = Jpeg("photo.jpg", 800, 600);
  const std::string pdf = Generate([&](TPDFDocument& doc) {
    EXPECT_EQ(doc.AddImageFromFile(path, pdf::icJPEG, -1, false, -1), 0);
    doc.CurrentPage()->SetWidth(310);
    doc.CurrentPage()->SetHeight(310);
    doc.CurrentPage()->DrawImage(0, 5, 5, 300, 300, 0);
  });
  const auto layout = ParseLayout(pdf);
  EXPECT_EQ(layout.objectOrder, (std::vector<int>{3, 1, 4, 5, 6, 2, 7}));
  EXPECT_EQ(layout.xrefCount, 8);
  const std::string file = ReadFile(path);
  EXPECT_EQ(ObjectText(pdf, 4),
            "4 0 obj\r\n<</Type /XObject\r\n/Subtype /Image\r\n"
            "/ColorSpace /DeviceRGB\r\n/BitsPerComponent 8\r\n/Width 800\r\n"
            "/Height 600\r\n/Filter /DCTDecode\r\n/Length " +
                std::to_string(file.size()) + "\r\n>>\r\nstream\r\n" + file +
                "endstream\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(pdf, 5),
            "5 0 obj\r\n<< /ProcSet [/PDF /ImageC ]\r\n /XObject <<\r\n"
            "/Im0 4 0 R\r\n>>\r\n>>\r\nendobj\r\n");
  EXPECT_EQ(testsupport::StreamData(pdf, 6),
            "q\r\nq\r\n1 0 0 1 5 5 cm\r\n300 0 0 300 0 0 cm\r\n/Im0 Do\r\nQ\r\nQ\r\n");
  EXPECT_NE(ObjectText(pdf, 2).find("<</Type /Page\r\n"), std::string::npos);
  EXPECT_NE(ObjectText(pdf, 2).find("/MediaBox [0 0 310 310]\r\n"), std::string::npos);
}

TEST_F(ImagesTest, ColourSpaceFollowsTheJpegKind) {
  struct Case {
    std::string file;
    std::string colourLines;
    std::string procSet;
  };
  const Case cases[] = {
      {Jpeg("grey.jpg", 40, 30, true), "/ColorSpace /DeviceGray\r\n", "/ImageB "},
      {fixtures::WriteJpeg(dir_.File("prog.jpg"), fixtures::Gradient(40, 30), false, 80, true),
       "/ColorSpace /DeviceRGB\r\n", "/ImageC "},
      {fixtures::WriteCmykJpeg(dir_.File("cmyk.jpg"), 16, 16, 0, 255, 255, 0, false),
       "/ColorSpace /DeviceCMYK\r\n/BitsPerComponent 8\r\n/Width 16\r\n/Height 16\r\n"
       "/Filter /DCTDecode",
       "/ImageC "},
      {fixtures::WriteCmykJpeg(dir_.File("adobe.jpg"), 16, 16, 0, 255, 255, 0, true),
       "/ColorSpace /DeviceCMYK\r\n/BitsPerComponent 8\r\n/Width 16\r\n/Height 16\r\n"
       "/Decode [1 0 1 0 1 0 1 0]\r\n/Filter /DCTDecode",
       "/ImageC "},
  };
  for (const Case& c : cases) {
    const std::string pdf = Generate([&](TPDFDocument& doc) {
      doc.AddImageFromFile(c.file);
      doc.CurrentPage()->DrawImage(0, 0, 0, 100, 100, 0);
    });
    EXPECT_NE(ObjectText(pdf, 4).find(c.colourLines), std::string::npos) << c.file;
    EXPECT_NE(ObjectText(pdf, 5).find("/ProcSet [/PDF " + c.procSet + "]"), std::string::npos);
  }
}

TEST_F(ImagesTest, NamesWritesOnceAndSharesAcrossPages) {
  const std::string a = Jpeg("a.jpg");
  const std::string pdf = Generate([&](TPDFDocument& doc) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(doc.AddImageFromFile(a), i);  // same file: 4 images
    EXPECT_EQ(doc.Images()[3].ResourceName(), "Im3");
    doc.CurrentPage()->DrawImage(1, 0, 0, 10, 10, 0);
    doc.CurrentPage()->DrawImage(1, 20, 0, 10, 10, 0);  // twice on one page: listed once
    doc.AppendPage();
    doc.CurrentPage()->DrawImage(1, 0, 0, 10, 10, 0);
    doc.Images()[1].WriteImage(doc);  // already written: nothing happens
  });
  const std::string file = ReadFile(a);
  size_t copies = 0;
  for (size_t p = pdf.find(file); p != std::string::npos; p = pdf.find(file, p + 1)) ++copies;
  EXPECT_EQ(copies, 4u);  // Im1 once, the three unplaced ones at the end
  const auto layout = ParseLayout(pdf);
  int im1 = 0;
  for (int n : layout.objectOrder) {
    const std::string text = ObjectText(pdf, n);
    const size_t at = text.find("\r\n/Im1 ");
    if (at != std::string::npos && text.find(" /XObject <<") != std::string::npos) {
      const int ref = std::stoi(text.substr(at + 7));
      if (im1 == 0) im1 = ref;
      EXPECT_EQ(ref, im1) << "both pages refer to the same object";
    }
  }
  EXPECT_GT(im1, 0);
}

TEST_F(ImagesTest, OnePassSkipsUnplacedImages) {
  const std::string a = Jpeg("a.jpg");
  const std::string file = ReadFile(a);
  for (bool onePass : {false, true}) {
    const std::string pdf = Generate([&](TPDFDocument& doc) { doc.AddImageFromFile(a); }, onePass);
    EXPECT_EQ(pdf.find(file) != std::string::npos, !onePass);
    ParseLayout(pdf);
  }
}

TEST_F(ImagesTest, BitmapFileBecomesAColourJpegAndJpegBecomesFlateSamples) {
  const platform::Bitmap gradient = fixtures::Gradient(64, 48);
  const std::string bmp = dir_.File("picture.bmp");
  testsupport::WriteFile(bmp, platform::WriteBmp(gradient));
  const std::string jpg = Jpeg("photo.jpg", 64, 48);
  const std::string pdf = Generate([&](TPDFDocument& doc) {
    doc.SetJPEGQuality(50);
    doc.AddImageFromFile(bmp, pdf::icJPEG);
    doc.AddImageFromFile(jpg, pdf::icFlate);
    doc.CurrentPage()->DrawImage(0, 0, 0, 64, 48, 0);
    doc.CurrentPage()->DrawImage(1, 0, 100, 64, 48, 0);
  });
  const auto layout = ParseLayout(pdf);
  const std::string bmpObject = ObjectText(pdf, 4);
  EXPECT_NE(bmpObject.find("/ColorSpace /DeviceRGB\r\n"), std::string::npos);
  EXPECT_NE(bmpObject.find("/Filter /DCTDecode\r\n"), std::string::npos);
  const std::string encoded = testsupport::StreamData(pdf, 4);
  const auto info =
      platform::ReadJpegHeader(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size());
  EXPECT_EQ(info.components, 3);
  EXPECT_FALSE(info.progressive);

  const std::string flateObject = ObjectText(pdf, 5);
  EXPECT_NE(flateObject.find("/Filter /FlateDecode\r\n"), std::string::npos);
  const std::string samples = testsupport::Inflate(testsupport::StreamData(pdf, 5));
  const std::string source = ReadFile(jpg);
  const platform::Bitmap decoded =
      platform::DecodeJpeg(reinterpret_cast<const uint8_t*>(source.data()), source.size());
  ASSERT_EQ(samples.size(), 64u * 48 * 3);
  EXPECT_EQ(samples, std::string(reinterpret_cast<const char*>(decoded.Row(0)), samples.size()));
}

TEST_F(ImagesTest, MaskRulesRefuseAndRegisterNothing) {
  const std::string jpg = Jpeg("a.jpg");
  std::ostringstream out;
  TPDFDocument doc;
  doc.SetOutputStream(&out);
  doc.StartGeneration();
  const platform::Bitmap bitmap = fixtures::Gradient(8, 8);
  doc.AddImageFromBitmap(bitmap, pdf::icFlate);  // 0: not a mask
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  const Case cases[] = {
      {[&] { doc.AddImageFromBitmap(bitmap, pdf::icFlate, 0, true); },
       pdf::pdfResources::kMaskCannotHaveMask},
      {[&] { doc.AddImageFromBitmap(bitmap, pdf::icFlate, 1); }, pdf::pdfResources::kUnknownMask},
      {[&] { doc.AddImageFromBitmap(bitmap, pdf::icFlate, 0); }, pdf::pdfResources::kMaskNotMarked},
      {[&] { doc.AddImageFromFile(jpg, pdf::icJPEG, -1, true); },
       pdf::pdfResources::kMaskOnlyForBitmap},
      {[&] { doc.AddImageFromBitmap(pdf::TPicture{}, pdf::icJPEG); },
       pdf::pdfResources::kNotValidImage},
      {[&] { doc.AddImageFromFile(jpg, pdf::icCCITTG4); }, pdf::pdfResources::kCcittOnlyForBitmap},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "expected " << c.message;
    } catch (const pdf::TPDFException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  try {
    doc.AddImageFromBitmap(bitmap, pdf::icCCITTG3);
    ADD_FAILURE() << "a colour bitmap was fax-coded";
  } catch (const pdf::TPDFException&) {
    ADD_FAILURE() << "must be the general exception kind";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), pdf::pdfResources::kCcittNotMonochrome);
  }
  EXPECT_EQ(doc.Images().Count(), 1);
  doc.CancelGeneration();
}

// Every kind of bad picture file: a clear error naming the file, nothing registered, no crash.
TEST_F(ImagesTest, BadPictureFilesAreRefusedClearly) {
  const std::string good = ReadFile(Jpeg("good.jpg", 64, 64));
  platform::Bitmap small(4, 4, platform::PixelFormat::k24Bit);
  std::string lyingBmp = platform::WriteBmp(small);
  lyingBmp[18] = static_cast<char>(0xFF);  // width 255 with data for 4
  std::string random(3000, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) & 0xFF);
  const std::pair<std::string, std::string> files[] = {
      {"empty.jpg", ""},
      {"truncated.jpg", good.substr(0, good.size() / 2)},
      {"header-only.jpg", good.substr(0, 200)},
      {"png.jpg", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"random.jpg", random},
      {"lying.bmp", lyingBmp},
  };
  testsupport::WriteFile(dir_.File("padded.jpg"), good + std::string(100, '\0'));
  // Both ways a JPEG is checked: kept in memory, and left on disk beyond the memory budget.
  for (uint64_t budget : {pdf::TPDFImages::kDefaultMemoryBudget, uint64_t{0}}) {
    std::ostringstream out;
    TPDFDocument doc;
    doc.SetOutputStream(&out);
    doc.StartGeneration();
    doc.Images().SetMemoryBudget(budget);
    for (const auto& [name, bytes] : files) {
      testsupport::WriteFile(dir_.File(name), bytes);
      try {
        doc.AddImageFromFile(dir_.File(name));
        ADD_FAILURE() << name << " was accepted";
      } catch (const platform::PlatformError& e) {
        EXPECT_NE(std::string(e.what()).find(dir_.File(name)), std::string::npos) << e.what();
      }
    }
    EXPECT_THROW(doc.AddImageFromFile(dir_.File("missing.jpg")), platform::PlatformError);
    // A named pipe is refused at once, not waited on for a writer.
    std::filesystem::remove(dir_.File("pipe.jpg"));
    ASSERT_EQ(::mkfifo(dir_.File("pipe.jpg").c_str(), 0600), 0);
    EXPECT_THROW(doc.AddImageFromFile(dir_.File("pipe.jpg")), platform::PlatformError);
    EXPECT_EQ(doc.Images().Count(), 0);
    // Padding after the end-of-image marker is common and harmless.
    EXPECT_EQ(doc.AddImageFromFile(dir_.File("padded.jpg")), 0);
    doc.FinishGeneration();
    ParseLayout(out.str());
  }
}

// ---- damaged JPEG files ------------------------------------------------------------------------

// Where the first scan of a JPEG file begins and ends (at the marker that follows it).
struct FirstScan {
  size_t begin = 0;
  size_t end = 0;
};

FirstScan FindFirstScan(const std::string& jpeg) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(jpeg.at(i)); };
  size_t pos = 2;
  while (byte(pos + 1) != 0xDA) pos += 2 + (size_t{byte(pos + 2)} << 8 | byte(pos + 3));
  FirstScan scan;
  scan.begin = pos + 2 + (size_t{byte(pos + 2)} << 8 | byte(pos + 3));
  scan.end = scan.begin;
  while (!(byte(scan.end) == 0xFF && byte(scan.end + 1) != 0x00 &&
           (byte(scan.end + 1) < 0xD0 || byte(scan.end + 1) > 0xD7))) {
    ++scan.end;
  }
  return scan;
}

struct DamagedJpeg {
  std::string name;
  std::function<std::string(std::string jpeg, FirstScan scan)> damage;
  bool accepted;
};

// The pass-through path stores a JPEG unchanged, so its markers are all that tells a whole file
// from a damaged one. Every picture gets the same check: the segments before the picture data
// must be whole and the file must end with the end marker. Inside the picture data only that end
// is looked for, so damage there passes (readers draw what the data holds, as they do for the
// file itself) — unless something follows the end the file should have, which sends the file
// through the full walk of every segment and scan. What follows a real end marker is not looked
// at (cameras pad there), and a scan cut short but closed by an end marker cannot be told from a
// whole one without decoding, which this path never does.
std::string Overwrite(std::string jpeg, size_t at, const std::string& bytes) {
  return jpeg.replace(at, bytes.size(), bytes);
}

std::vector<DamagedJpeg> DamagedJpegs() {
  return {
      {"Whole", [](std::string jpeg, FirstScan) { return jpeg; }, true},
      {"ZerosAfterTheEndMarker",
       [](std::string jpeg, FirstScan) { return jpeg + std::string(4096, '\0'); }, true},
      {"AnotherFileAfterTheEndMarker", [](std::string jpeg, FirstScan) { return jpeg + jpeg; },
       true},
      {"ScanCutAndClosedByAnEndMarker",
       [](std::string jpeg, FirstScan scan) {
         return jpeg.substr(0, (scan.begin + scan.end) / 2) + "\xFF\xD9";
       },
       true},
      {"EndMarkerMissing",
       [](std::string jpeg, FirstScan) { return jpeg.substr(0, jpeg.size() - 2); }, false},
      {"CutInsideTheFirstScan",
       [](std::string jpeg, FirstScan scan) { return jpeg.substr(0, (scan.begin + scan.end) / 2); },
       false},
      {"StartMarkerInsideTheScan",
       [](std::string jpeg, FirstScan scan) {
         return Overwrite(jpeg, (scan.begin + scan.end) / 2, "\xFF\xD8");
       },
       true},
      {"SegmentInsideTheScanNotFollowedByAMarker",
       [](std::string jpeg, FirstScan scan) {
         return Overwrite(jpeg, (scan.begin + scan.end) / 2,
                          std::string("\xFF\xC4\x00\x02\x11", 5));
       },
       true},
      {"SegmentLengthInvalidBetweenScans",
       [](std::string jpeg, FirstScan scan) {
         return Overwrite(jpeg, scan.end + 2, std::string("\x00\x01", 2));
       },
       true},
      {"SegmentBetweenScansRunsPastTheEnd",
       [](std::string jpeg, FirstScan scan) { return Overwrite(jpeg, scan.end + 2, "\xFF\xF0"); },
       true},
      {"StartMarkerInsideTheScanAndPaddingAfterTheEnd",
       [](std::string jpeg, FirstScan scan) {
         return Overwrite(jpeg, (scan.begin + scan.end) / 2, "\xFF\xD8") + std::string(64, '\0');
       },
       false},
      {"SegmentBetweenScansRunsPastTheEndAndPadding",
       [](std::string jpeg, FirstScan scan) {
         return Overwrite(jpeg, scan.end + 2, "\xFF\xF0") + std::string(64, '\0');
       },
       false},
  };
}

void PrintTo(const DamagedJpeg& c, std::ostream* os) {
  *os << c.name;
}

class DamagedJpegTest : public ImagesTest, public testing::WithParamInterface<DamagedJpeg> {};

// A JPEG gets one verdict whatever its size: checked in memory under the memory budget, and
// checked while it is read beyond it (a budget of 0 sends every JPEG that way). A refusal names
// the file and says the same at both sizes; an accepted file is stored unchanged.
TEST_P(DamagedJpegTest, HasTheSameVerdictAtEverySize) {
  const std::string good = ReadFile(
      fixtures::WriteJpeg(dir_.File("source.jpg"), fixtures::Gradient(160, 120), false, 90, true));
  const std::string path = dir_.File(GetParam().name + ".jpg");
  const std::string bytes = GetParam().damage(good, FindFirstScan(good));
  ASSERT_FALSE(bytes.empty());
  testsupport::WriteFile(path, bytes);
  std::vector<std::string> messages;
  // A file output copies pictures left on disk inside the kernel; a stream output reads them.
  for (const bool toFile : {false, true})
    for (const uint64_t budget : {pdf::TPDFImages::kDefaultMemoryBudget, uint64_t{0}}) {
      SCOPED_TRACE("memory budget " + std::to_string(budget) + (toFile ? ", file" : ", stream"));
      std::ostringstream out;
      TPDFDocument doc;
      const std::string output = dir_.File("out.pdf");
      if (toFile) {
        doc.SetFileName(output);
      } else {
        doc.SetOutputStream(&out);
      }
      doc.StartGeneration();
      doc.Images().SetMemoryBudget(budget);
      try {
        doc.AddImageFromFile(path, pdf::icJPEG, -1, false, -1);
        doc.CurrentPage()->DrawImage(0, 5, 5, 300, 300, 0);
        doc.FinishGeneration();
        EXPECT_TRUE(GetParam().accepted) << "accepted";
        EXPECT_EQ(testsupport::StreamData(toFile ? ReadFile(output) : out.str(), 4), bytes);
      } catch (const platform::PlatformError& e) {
        EXPECT_FALSE(GetParam().accepted) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_EQ(doc.Images().Count(), 0);
        messages.push_back(e.what());
      }
    }
  for (const std::string& message : messages) EXPECT_EQ(message, messages.front());
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedJpegTest, testing::ValuesIn(DamagedJpegs()),
                         [](const auto& row) { return row.param.name; });

// ---- independent readers ----------------------------------------------------------------------

double MeanDifference(const testsupport::Raster& a, const platform::Bitmap& b) {
  double total = 0;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const platform::Rgb p = b.Pixel(x, y);
      const unsigned char* q = &a.samples[(static_cast<size_t>(y) * a.width + x) * 3];
      total += std::abs(q[0] - p.r) + std::abs(q[1] - p.g) + std::abs(q[2] - p.b);
    }
  }
  return total / (3.0 * b.Width() * b.Height());
}

// Pages that show each picture at one pixel per point, rendered at 72 dpi by poppler and mupdf,
// match the source decoded by libjpeg within a small tolerance: readers use their own IDCT and
// upsampling, and poppler smooths images as it draws them, so exact equality is not expected.
TEST_F(ImagesTest, PopplerAndMupdfShowThePicturesAsDecodedByLibjpeg) {
  const std::string colour = Jpeg("colour.jpg", 96, 64);
  const std::string grey = Jpeg("grey.jpg", 96, 64, true);
  const platform::Bitmap gradient = fixtures::Gradient(96, 64);
  const std::string path = GenerateFile("pictures.pdf", [&](TPDFDocument& doc) {
    const std::string sources[] = {colour, grey};
    for (int i = 0; i < 2; ++i) {
      if (i > 0) doc.AppendPage();
      doc.CurrentPage()->SetWidth(96);
      doc.CurrentPage()->SetHeight(64);
      doc.CurrentPage()->DrawImage(doc.AddImageFromFile(sources[i]), 0, 0, 96, 64, 0);
    }
    doc.AppendPage();
    doc.CurrentPage()->SetWidth(96);
    doc.CurrentPage()->SetHeight(64);
    doc.CurrentPage()->DrawImage(doc.AddImageFromBitmap(gradient, pdf::icFlate), 0, 0, 96, 64, 0);
  });
  const std::string expected[] = {colour, grey, ""};
  const auto poppler = testsupport::RenderWithPoppler(path, dir_.Path().string());
  ASSERT_EQ(poppler.size(), 3u);
  for (int page = 0; page < 3; ++page) {
    const std::string mupdfOut = dir_.File("mupdf-" + std::to_string(page) + ".ppm");
    const auto mu =
        testsupport::Run("mutool draw -q -r 72 -c rgb -o " + testsupport::ShellQuote(mupdfOut) +
                         " " + testsupport::ShellQuote(path) + " " + std::to_string(page + 1));
    ASSERT_EQ(mu.status, 0) << mu.output;
    platform::Bitmap source = gradient;  // the Flate page shows the samples exactly
    if (!expected[page].empty()) {
      const std::string bytes = ReadFile(expected[page]);
      source = platform::DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    for (const std::string& rendered : {poppler[static_cast<size_t>(page)], mupdfOut}) {
      const testsupport::Raster raster = testsupport::ReadPnm(rendered);
      ASSERT_EQ(raster.width, 96);
      ASSERT_EQ(raster.height, 64);
      EXPECT_LT(MeanDifference(raster, source), 3.0) << rendered;
    }
  }
}

TEST_F(ImagesTest, ReadersShowCmykJpegsInTheirColours) {
  // Pure red in ink values: no cyan, full magenta and yellow, no black.
  const std::string plain =
      fixtures::WriteCmykJpeg(dir_.File("plain.jpg"), 16, 16, 0, 255, 255, 0, false);
  const std::string adobe =
      fixtures::WriteCmykJpeg(dir_.File("adobe.jpg"), 16, 16, 0, 255, 255, 0, true);
  const std::string path = GenerateFile("cmyk.pdf", [&](TPDFDocument& doc) {
    doc.CurrentPage()->SetWidth(16);
    doc.CurrentPage()->SetHeight(16);
    doc.CurrentPage()->DrawImage(doc.AddImageFromFile(plain), 0, 0, 16, 16, 0);
    doc.AppendPage();
    doc.CurrentPage()->SetWidth(16);
    doc.CurrentPage()->SetHeight(16);
    doc.CurrentPage()->DrawImage(doc.AddImageFromFile(adobe), 0, 0, 16, 16, 0);
  });
  const auto pages = testsupport::RenderWithPoppler(path, dir_.Path().string());
  ASSERT_EQ(pages.size(), 2u);
  for (int page = 0; page < 2; ++page) {
    const std::string mupdfOut = dir_.File("mu" + std::to_string(page) + ".ppm");
    testsupport::Run("mutool draw -q -r 72 -c rgb -o " + testsupport::ShellQuote(mupdfOut) + " " +
                     testsupport::ShellQuote(path) + " " + std::to_string(page + 1));
    for (const std::string& rendered : {pages[static_cast<size_t>(page)], mupdfOut}) {
      const auto raster = testsupport::ReadPnm(rendered);
      const unsigned char* centre = &raster.samples[(8 * 16 + 8) * 3];
      EXPECT_GT(centre[0], 180) << rendered;  // red
      EXPECT_LT(centre[1], 90) << rendered;
      EXPECT_LT(centre[2], 90) << rendered;
    }
  }
}

TEST_F(ImagesTest, MaskLeavesTheTransparentColourUnpainted) {
  // A picture with a white background and a black square; the mask is made from it with white
  // transparent, and applied to a solid green picture of the same size.
  platform::Bitmap shape(32, 32, platform::PixelFormat::k24Bit);
  platform::Bitmap green(32, 32, platform::PixelFormat::k24Bit);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool square = x >= 8 && x < 24 && y >= 8 && y < 24;
      shape.SetPixel(x, y, square ? platform::Rgb{0, 0, 0} : platform::Rgb{255, 255, 255});
      green.SetPixel(x, y, {0, 200, 0});
    }
  }
  const std::string path = GenerateFile("mask.pdf", [&](TPDFDocument& doc) {
    doc.CurrentPage()->SetWidth(32);
    doc.CurrentPage()->SetHeight(32);
    const int mask = doc.AddImageFromBitmap(shape, pdf::icFlate, -1, true, 0x00FFFFFF);
    EXPECT_EQ(doc.Images()[mask].Compression(), pdf::icCCITTG4);
    doc.CurrentPage()->DrawImage(doc.AddImageFromBitmap(green, pdf::icFlate, mask), 0, 0, 32, 32,
                                 0);
  });
  const std::string pdf = ReadFile(path);
  EXPECT_NE(pdf.find("/ColorSpace /DeviceGray\r\n/BitsPerComponent 1\r\n/Width 32\r\n/Height 32\r\n"
                     "/ImageMask true\r\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("/Mask "), std::string::npos);
  const auto pages = testsupport::RenderWithPoppler(path, dir_.Path().string());
  ASSERT_EQ(pages.size(), 1u);
  const auto raster = testsupport::ReadPnm(pages[0]);
  const unsigned char* inside = &raster.samples[(16 * 32 + 16) * 3];
  const unsigned char* outside = &raster.samples[(2 * 32 + 2) * 3];
  EXPECT_EQ(inside[1], 200);   // green shows where the shape was drawn
  EXPECT_EQ(outside[0], 255);  // the page stays white where the shape was transparent
}

TEST_F(ImagesTest, FaxCodedBitmapsRenderExactly) {
  for (bool whiteIsOne : {true, false}) {
    const platform::Bitmap drawing = fixtures::Drawing1Bit(37, 21, whiteIsOne);
    const std::string path = GenerateFile("fax.pdf", [&](TPDFDocument& doc) {
      const pdf::TImageCompression kinds[] = {pdf::icCCITTG3, pdf::icCCITTG32D, pdf::icCCITTG4};
      for (int i = 0; i < 3; ++i) {
        if (i > 0) doc.AppendPage();
        doc.CurrentPage()->SetWidth(37);
        doc.CurrentPage()->SetHeight(21);
        doc.CurrentPage()->DrawImage(doc.AddImageFromBitmap(drawing, kinds[i]), 0, 0, 37, 21, 0);
      }
    });
    EXPECT_EQ(ReadFile(path).find("/BlackIs1 true") != std::string::npos, !whiteIsOne);
    // Poppler's image extraction decodes the fax data; mupdf draws the pages.
    std::vector<std::string> outputs;
    const std::string prefix = dir_.File(whiteIsOne ? "w" : "b");
    const auto extracted = testsupport::Run("pdfimages " + testsupport::ShellQuote(path) + " " +
                                            testsupport::ShellQuote(prefix));
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    for (int i = 0; i < 3; ++i) {
      outputs.push_back(prefix + "-00" + std::to_string(i) + ".pbm");
      const std::string drawn = prefix + "-mu" + std::to_string(i) + ".pgm";
      const auto mu =
          testsupport::Run("mutool draw -q -r 72 -c gray -o " + testsupport::ShellQuote(drawn) +
                           " " + testsupport::ShellQuote(path) + " " + std::to_string(i + 1));
      ASSERT_EQ(mu.status, 0) << mu.output;
      outputs.push_back(drawn);
    }
    for (const std::string& page : outputs) {
      const auto raster = testsupport::ReadPnm(page);
      for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 37; ++x) {
          const bool black = drawing.Pixel(x, y) == platform::Rgb{0, 0, 0};
          ASSERT_EQ(raster.samples[static_cast<size_t>(y) * 37 + x] < 128, black)
              << page << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(ImagesTest, ASoftMaskIsWrittenWithItsImageAndMustMatchIt) {
  const std::string pdf = Generate([](TPDFDocument& doc) {
    pdf::TPDFImages& images = doc.Images();
    platform::Bitmap bitmap(2, 1, platform::PixelFormat::k24Bit);
    const int picture = doc.AddImageFromBitmap(bitmap, pdf::icFlate);
    ExpectPdfError([&] { images.AddSoftMask(2, 1, {0}); }, pdf::pdfResources::kOutOfRange);
    const pdf::TPDFImage& alpha = images.AddSoftMask(2, 1, {0, 255});
    EXPECT_TRUE(alpha.IsSoftMask());
    images.AddSoftMask(1, 1, {7});
    // Another size, an image that is no soft mask, an index outside the store.
    for (const int wrong : {images.Count() - 1, picture, 99}) {
      ExpectPdfError([&] { images[picture].SetSoftMask(wrong); }, pdf::pdfResources::kOutOfRange);
    }
    images[picture].SetSoftMask(images.Count() - 2);
    doc.CurrentPage()->DrawImage(picture, 0, 0, 20, 10, 0);
  });
  EXPECT_NE(pdf.find("/SMask "), std::string::npos);
  EXPECT_NE(pdf.find("/Version /1.4"), std::string::npos);
}

}  // namespace
