// The conversion job end to end: pages, order, texts, protection, failures, checked by bytes and by
// the independent readers.
#include "photoleaf/conversion/ConversionJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <stop_token>

#include "pdf/Resources.h"
#include "photoleaf/platform/Bmp.h"
#include "photoleaf/platform/Jpeg.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using conversion::GeneratePDF;
using conversion::TConversionOptions;
using testsupport::ReadFile;
using testsupport::ShellQuote;

class ConversionJobTest : public ::testing::Test {
 protected:
  std::string Jpeg(const std::string& name, int w, int h) {
    return fixtures::WriteJpeg(dir_.File(name), fixtures::Gradient(w, h));
  }
  TConversionOptions Options(const std::string& name = "out.pdf") {
    TConversionOptions options;
    options.FileName = dir_.File(name);
    return options;
  }
  conversion::TConversionResult Run(const std::vector<std::string>& files,
                                    const TConversionOptions& options) {
    errorLines_.str("");
    return GeneratePDF(files, options, {}, errorLines_);
  }
  // The image objects shown by each page, in page order, as their stream bytes.
  std::vector<std::string> PagePictures(
      const std::string& pdf,
      const std::string& placement = "1 0 0 1 5 5 cm\r\n300 0 0 300 0 0 cm") {
    std::vector<std::string> pictures;
    const std::string tree = testsupport::ObjectText(pdf, 1);
    static const std::regex kidPattern("\r\n([0-9]+) 0 R");
    for (auto it = std::sregex_iterator(tree.begin(), tree.end(), kidPattern);
         it != std::sregex_iterator(); ++it) {
      const std::string page = testsupport::ObjectText(pdf, std::stoi((*it)[1].str()));
      EXPECT_NE(page.find("/MediaBox [0 0 310 310]\r\n"), std::string::npos);
      std::smatch m;
      std::regex_search(page, m, std::regex("/Resources ([0-9]+) 0 R"));
      const std::string resources = testsupport::ObjectText(pdf, std::stoi(m[1].str()));
      std::regex_search(resources, m, std::regex("/Im[0-9]+ ([0-9]+) 0 R"));
      pictures.push_back(testsupport::StreamData(pdf, std::stoi(m[1].str())));
      std::regex_search(page, m, std::regex("/Contents \\[([0-9]+) 0 R\\]"));
      const std::string content =
          testsupport::Inflate(testsupport::StreamData(pdf, std::stoi(m[1].str())));
      EXPECT_NE(content.find("q\r\n" + placement + "\r\n/Im"), std::string::npos) << content;
    }
    return pictures;
  }

  testsupport::TempDir dir_;
  std::ostringstream errorLines_;
};

TEST_F(ConversionJobTest, OnePagePerPictureInListOrder) {
  const std::string a = Jpeg("a.jpg", 64, 48);
  const std::string b = Jpeg("b.jpg", 600, 300);  // squeezed into the square box
  const std::string c = Jpeg("c.jpg", 30, 90);
  const std::vector<std::vector<std::string>> lists = {{a}, {a, b, c}, {c, a, c}};
  for (const auto& files : lists) {
    auto options = Options();
    options.Title = "Holiday (2026)";
    options.Keywords = "";
    ASSERT_TRUE(Run(files, options)) << errorLines_.str();
    EXPECT_EQ(errorLines_.str(), "");
    const std::string pdf = ReadFile(options.FileName);
    const auto pictures = PagePictures(pdf);
    ASSERT_EQ(pictures.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(pictures[i], ReadFile(files[i])) << i;
    EXPECT_NE(pdf.find("/Title (Holiday \\(2026\\))\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("/Keywords ()\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("/Subject ()\r\n"), std::string::npos);

    const auto check = testsupport::QpdfCheck(options.FileName);
    EXPECT_EQ(check.status, 0) << check.output;
    auto info = testsupport::PdfInfo(options.FileName);
    EXPECT_EQ(info["Pages"], std::to_string(files.size()));
    EXPECT_EQ(info["Title"], "Holiday (2026)");
    const auto mupdf = testsupport::Run("mutool info " + ShellQuote(options.FileName));
    EXPECT_NE(mupdf.output.find("Pages: " + std::to_string(files.size())), std::string::npos);
  }
}

TEST_F(ConversionJobTest, PictureFillsTheBoxWithAFivePointMargin) {
  const std::string wide = Jpeg("wide.jpg", 600, 300);
  auto options = Options();
  ASSERT_TRUE(Run({wide}, options));
  const auto pages = testsupport::RenderWithPoppler(options.FileName, dir_.Path().string());
  ASSERT_EQ(pages.size(), 1u);
  const auto raster = testsupport::ReadPnm(pages[0]);
  ASSERT_EQ(raster.width, 310);
  auto at = [&](int x, int y) { return &raster.samples[(static_cast<size_t>(y) * 310 + x) * 3]; };
  EXPECT_EQ(at(2, 2)[0], 255);  // margin stays white
  EXPECT_EQ(at(307, 307)[0], 255);
  EXPECT_GT(at(10, 10)[0], 200);  // the red block of the top-left quarter
  EXPECT_LT(at(10, 10)[1], 60);
  EXPECT_LT(at(300, 300)[0], 60);  // the blue block of the bottom-right quarter
  EXPECT_GT(at(300, 300)[2], 200);
}

TEST_F(ConversionJobTest, PasswordOnlyWhenAskedAndTyped) {
  const std::string a = Jpeg("a.jpg", 32, 32);
  struct Case {
    bool use;
    std::string password;
    bool protectedFile;
  };
  for (const Case& c :
       {Case{true, "secret", true}, Case{true, "", false}, Case{false, "secret", false}}) {
    auto options = Options();
    options.UsePassword = c.use;
    options.Password = c.password;
    ASSERT_TRUE(Run({a}, options));
    const std::string pdf = ReadFile(options.FileName);
    EXPECT_EQ(pdf.find("/Encrypt ") != std::string::npos, c.protectedFile);
    const auto without = testsupport::Run("pdfinfo " + ShellQuote(options.FileName));
    EXPECT_EQ(without.status == 0, !c.protectedFile) << without.output;
    if (c.protectedFile) {
      EXPECT_EQ(testsupport::QpdfCheck(options.FileName, c.password).status, 0);
      EXPECT_EQ(testsupport::PdfInfo(options.FileName, c.password)["Pages"], "1");
      EXPECT_EQ(
          testsupport::RenderWithPoppler(options.FileName, dir_.Path().string(), 36, c.password)
              .size(),
          1u);
    }
  }
}

// A password character without a PDFDocEncoding code could never be typed into a reader: the job
// stops before it creates anything and an earlier file stays. Text that fits opens in mupdf with
// the very characters typed.
TEST_F(ConversionJobTest, PasswordOutsidePdfDocEncodingFailsBeforeAnythingIsWritten) {
  const std::string a = Jpeg("a.jpg", 32, 32);
  const struct {
    bool use;
    std::string password;
    bool refused;
  } cases[] = {
      {true, "\xCE\xA9", true},                  // Ω
      {true, "\xE6\x97\xA5\xE6\x9C\xAC", true},  // 日本
      {false, "\xCE\xA9", false},                // not asked for: not used
      {true, "\xC3\xA9t\xC3\xA9", false},        // été
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    auto options = Options();
    testsupport::WriteFile(options.FileName, "earlier");
    options.UsePassword = c.use;
    options.Password = c.password;
    int pages = 0;
    errorLines_.str("");
    const auto result = GeneratePDF(
        {a}, options, [&](int, int) { ++pages; }, errorLines_);
    if (c.refused) {
      EXPECT_FALSE(result);
      EXPECT_EQ(result.Error, pdf::pdfResources::kPasswordNotEncodable);
      EXPECT_EQ(errorLines_.str(), result.Error + "\n");
      EXPECT_EQ(pages, 0);
      EXPECT_EQ(ReadFile(options.FileName), "earlier");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 2);
      continue;
    }
    ASSERT_TRUE(result) << result.Error;
    const std::string password = c.use ? " -p " + ShellQuote(c.password) : "";
    const auto info =
        testsupport::Run("mutool info" + password + " " + ShellQuote(options.FileName));
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(ReadFile(options.FileName).find("/Encrypt ") != std::string::npos, c.use);
  }
}

// The encryption chosen, the owner password and the permissions reach the file: qpdf reports the
// handler and /P, poppler the permissions, and each password opens it. Without an owner password
// everything is allowed, as the password to open lifts any restriction anyway.
TEST_F(ConversionJobTest, EncryptionAndPermissionsAsChosen) {
  using conversion::TEncryption;
  EXPECT_EQ(conversion::TConversionOptions().Encryption, TEncryption::Rc4_40);
  const std::string a = Jpeg("a.jpg", 32, 32);
  const struct {
    const char* name;
    TEncryption encryption;
    std::string user;
    std::string owner;
    bool print, copy, modify;
    const char* revision;
    int32_t permissions;
    const char* algorithm;  // as poppler names it
  } cases[] = {
      {"Rc4_40ByDefault", TEncryption::Rc4_40, "secret", "", true, true, true, "2", -4, "RC4"},
      {"Rc4_128", TEncryption::Rc4_128, "secret", "", true, true, true, "3", -4, "RC4"},
      {"Rc4_128NoCopy", TEncryption::Rc4_128, "u", "o", true, false, true, "3", -20, "RC4"},
      {"Aes256", TEncryption::Aes256, "\xCE\xA9mega", "", true, true, true, "6", -4, "AES-256"},
      {"Aes256NoPrintNoCopy", TEncryption::Aes256, "user", "owner", false, false, true, "6", -2072,
       "AES-256"},
      {"Aes256OwnerOnlyNoModify", TEncryption::Aes256, "", "owner", true, true, false, "6", -1324,
       "AES-256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = Options(std::string(c.name) + ".pdf");
    options.Encryption = c.encryption;
    options.UsePassword = !c.user.empty();
    options.Password = c.user;
    options.OwnerPassword = c.owner;
    options.AllowPrint = c.print;
    options.AllowCopy = c.copy;
    options.AllowModify = c.modify;
    EXPECT_EQ(conversion::ProtectionProblem(options), "");
    ASSERT_TRUE(Run({a}, options)) << errorLines_.str();
    const std::string& path = options.FileName;
    const auto qpdf = testsupport::Run("qpdf --password=" + ShellQuote(c.user) +
                                       " --show-encryption " + ShellQuote(path));
    EXPECT_NE(qpdf.output.find(std::string("R = ") + c.revision +
                               "\nP = " + std::to_string(c.permissions) + "\n"),
              std::string::npos)
        << qpdf.output;
    EXPECT_EQ(testsupport::QpdfCheck(path, c.user).status, 0);
    const auto yesNo = [](bool allowed) { return allowed ? "yes" : "no"; };
    EXPECT_EQ(testsupport::PdfInfo(path, c.user)["Encrypted"],
              std::string("yes (print:") + yesNo(c.print) + " copy:" + yesNo(c.copy) +
                  " change:" + yesNo(c.modify) + " addNotes:" + yesNo(c.modify) +
                  " algorithm:" + c.algorithm + ")");
    const std::string owner = c.owner.empty() ? c.user : c.owner;
    EXPECT_NE(testsupport::Run("qpdf --password=" + ShellQuote(owner) + " --show-encryption " +
                               ShellQuote(path))
                  .output.find("Supplied password is owner password"),
              std::string::npos);
    EXPECT_EQ(
        testsupport::Run("mutool info -p " + ShellQuote(owner) + " " + ShellQuote(path)).status, 0);
    // Without the password to open, only a document that has none opens.
    EXPECT_EQ(testsupport::Run("mutool info " + ShellQuote(path)).status == 0, c.user.empty());
  }
}

// Protection the job cannot make is refused before anything is written, with the reason; the
// same reasons ProtectionProblem gives the front ends beforehand.
TEST_F(ConversionJobTest, ProtectionThatCannotBeMadeIsRefused) {
  using conversion::TEncryption;
  const std::string a = Jpeg("a.jpg", 32, 32);
  const struct {
    const char* name;
    TEncryption encryption;
    bool use;
    std::string user;
    std::string owner;
    bool print;
    std::vector<std::string> problem;  // what the reason says; empty: the job goes ahead
  } cases[] = {
      {"Rc4Greek",
       TEncryption::Rc4_40,
       true,
       "\xCE\xA9",
       "",
       true,
       {"the password cannot contain the character \"\xCE\xA9\"", "AES-256"}},
      {"AesGreek", TEncryption::Aes256, true, "\xCE\xA9", "", true, {}},
      {"AesControl",
       TEncryption::Aes256,
       true,
       "a\x07",
       "",
       true,
       {"the password cannot contain the character \"\x07\" (U+0007)"}},
      {"AesUnassigned",
       TEncryption::Aes256,
       true,
       "\xC8\xA1",
       "",
       true,
       {"the password cannot contain the character U+0221", "Unicode 3.2"}},
      {"AesMixedDirections",
       TEncryption::Aes256,
       true,
       "\xD7\xA9x\xD7\x9D",
       "",
       true,
       {"the password mixes right-to-left and left-to-right text (at \"x\")"}},
      {"AesNotUtf8",
       TEncryption::Aes256,
       true,
       "\xE9t\xE9",
       "",
       true,
       {"the password is not UTF-8 text"}},
      {"AesOnlySoftHyphens",
       TEncryption::Aes256,
       true,
       "\xC2\xAD",
       "",
       true,
       {"the password consists only of characters that PDF passwords leave out"}},
      {"AesOwnerControl",
       TEncryption::Aes256,
       true,
       "user",
       "\x01",
       true,
       {"the owner password cannot contain the character \"\x01\" (U+0001)"}},
      {"PasswordNotAskedFor", TEncryption::Rc4_40, false, "\xCE\xA9", "", true, {}},
      {"RestrictedWithoutOwner",
       TEncryption::Aes256,
       true,
       "user",
       "",
       false,
       {"permissions can be restricted only with an owner password"}},
      {"RestrictedOwnerSameAsUser",
       TEncryption::Aes256,
       true,
       "same",
       "same",
       false,
       {"the owner password must differ from the password that opens the document"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = Options();
    testsupport::WriteFile(options.FileName, "earlier");
    options.Encryption = c.encryption;
    options.UsePassword = c.use;
    options.Password = c.user;
    options.OwnerPassword = c.owner;
    options.AllowPrint = c.print;
    const std::string problem = conversion::ProtectionProblem(options);
    const auto result = Run({a}, options);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "");
      EXPECT_TRUE(result) << result.Error;
      continue;
    }
    for (const std::string& part : c.problem) {
      EXPECT_NE(problem.find(part), std::string::npos) << problem;
    }
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.Error.empty());
    EXPECT_EQ(ReadFile(options.FileName), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 2);
  }
}

TEST_F(ConversionJobTest, BitmapsAmongJpegsAndNamesWithoutPdf) {
  const std::string a = Jpeg("a.jpg", 40, 40);
  const std::string bmp = dir_.File("b.bmp");
  testsupport::WriteFile(bmp, platform::WriteBmp(fixtures::Gradient(40, 40)));
  auto options = Options("document.out");
  testsupport::WriteFile(options.FileName, "an earlier file");
  ASSERT_TRUE(Run({a, bmp, a}, options)) << errorLines_.str();
  EXPECT_TRUE(std::filesystem::exists(options.FileName));
  EXPECT_FALSE(std::filesystem::exists(options.FileName + ".pdf"));
  const std::string pdf = ReadFile(options.FileName);
  const auto pictures = PagePictures(pdf);
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0], ReadFile(a));
  EXPECT_EQ(pictures[1].substr(0, 2), "\xFF\xD8");  // the bitmap became a JPEG
  EXPECT_EQ(testsupport::PdfInfo(options.FileName)["Pages"], "3");
}

TEST_F(ConversionJobTest, FailuresAreReportedAndLeaveNoFileThatLooksComplete) {
  const std::string a = Jpeg("a.jpg", 40, 40);
  const std::string gone = Jpeg("gone.jpg", 40, 40);
  std::filesystem::remove(gone);  // deleted after it was listed

  auto options = Options();
  testsupport::WriteFile(options.FileName, "earlier");
  const auto result = Run({a, gone, a}, options);
  EXPECT_FALSE(result);
  EXPECT_NE(result.Error.find(gone), std::string::npos) << result.Error;
  EXPECT_EQ(errorLines_.str(), result.Error + "\n");
  EXPECT_EQ(ReadFile(options.FileName), "earlier");

  auto elsewhere = Options("missing-folder/out.pdf");
  EXPECT_FALSE(Run({a}, elsewhere));
  EXPECT_NE(errorLines_.str().find("Cannot create file"), std::string::npos);

  // A failure while the finished document is written (its folder vanished) is reported too.
  const std::string folder = dir_.File("vanishing");
  std::filesystem::create_directory(folder);
  TConversionOptions late;
  late.FileName = folder + "/out.pdf";
  errorLines_.str("");
  const auto lateResult = GeneratePDF(
      {a}, late, [&](int, int) { std::filesystem::remove_all(folder); }, errorLines_);
  EXPECT_FALSE(lateResult);
  EXPECT_EQ(errorLines_.str(), lateResult.Error + "\n");
  EXPECT_FALSE(std::filesystem::exists(late.FileName));
}

// Whatever name leads to it, a picture of the job is never replaced by the PDF.
TEST_F(ConversionJobTest, RefusesAnOutputThatIsOneOfItsPictures) {
  namespace fs = std::filesystem;
  const std::string a = Jpeg("a.jpg", 40, 40);
  const std::string b = Jpeg("b.jpg", 24, 24);
  const std::string symlink = dir_.File("symlink-to-b.jpg");
  const std::string hardLink = dir_.File("hard-link-to-b.jpg");
  fs::create_symlink(b, symlink);
  fs::create_hard_link(b, hardLink);
  const std::string bBytes = ReadFile(b);
  const std::vector<std::string> names = testsupport::FolderNames(dir_.Path());
  struct Case {
    const char* name;
    std::string output;
    std::string picture;  // listed after a.jpg, and named by the error
  };
  const Case cases[] = {
      {"the picture's own name", b, b},
      {"another spelling of it", dir_.File("./b.jpg"), b},
      {"a symbolic link to it", symlink, b},
      {"a hard link to it", hardLink, b},
      {"the picture listed through a link", b, symlink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = Options();
    options.FileName = c.output;
    const auto result = Run({a, c.picture}, options);
    EXPECT_FALSE(result);
    EXPECT_NE(result.Error.find("\"" + c.picture + "\""), std::string::npos) << result.Error;
    EXPECT_EQ(errorLines_.str(), result.Error + "\n");
    EXPECT_EQ(ReadFile(b), bBytes);
    EXPECT_TRUE(fs::is_symlink(symlink));
    EXPECT_EQ(testsupport::FolderNames(dir_.Path()), names);
  }
}

TEST_F(ConversionJobTest, ProgressCountsEveryPage) {
  const std::string a = Jpeg("a.jpg", 16, 16);
  std::vector<std::pair<int, int>> calls;
  ASSERT_TRUE(GeneratePDF({a, a, a}, Options(),
                          [&](int done, int total) { calls.emplace_back(done, total); }));
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

// A stop asked for before the job, or from the progress report of page k, ends it before the next
// picture (or before the document is written, after the last): nothing is written, an earlier
// file of the output's name is untouched, no temporary file stays, and no error line is written.
TEST_F(ConversionJobTest, StopEndsTheJobAfterTheCurrentPicture) {
  const std::string a = Jpeg("a.jpg", 40, 40);
  const std::string b = Jpeg("b.jpg", 64, 48);
  const struct {
    const char* name;
    int stopAfter;  // pages placed when the stop is asked for; -1: before the job starts
    bool earlierFile;
  } cases[] = {
      {"before the job starts", -1, true},
      {"after the first page", 1, true},
      {"after the second page", 2, false},
      {"after the last page", 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = Options();
    std::filesystem::remove(options.FileName);
    if (c.earlierFile) testsupport::WriteFile(options.FileName, "earlier");
    const std::vector<std::string> before = testsupport::FolderNames(dir_.Path());
    std::stop_source stop;
    if (c.stopAfter < 0) stop.request_stop();
    std::vector<int> pages;
    errorLines_.str("");
    const auto result = GeneratePDF(
        {a, b, a}, options,
        [&](int done, int) {
          pages.push_back(done);
          if (done == c.stopAfter) stop.request_stop();
        },
        errorLines_, stop.get_token());
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.Error, conversion::kConversionCancelled);
    EXPECT_EQ(errorLines_.str(), "");
    EXPECT_EQ(static_cast<int>(pages.size()), std::max(c.stopAfter, 0));
    EXPECT_EQ(testsupport::FolderNames(dir_.Path()), before);
    if (c.earlierFile) {
      EXPECT_EQ(ReadFile(options.FileName), "earlier");
    }
  }
  // The same job without a stop writes the document over the earlier file.
  const auto result = GeneratePDF({a, b, a}, Options(), {}, errorLines_, std::stop_token());
  ASSERT_TRUE(result) << result.Error;
  EXPECT_FALSE(result.Cancelled);
  EXPECT_EQ(testsupport::PdfInfo(Options().FileName)["Pages"], "3");
}

// ---- upright pictures
// ----------------------------------------------------------------------------

// A 64 x 32 picture of four solid quarters, red, green / blue, yellow from the top-left: every
// turn and mirror moves some quarter. The quarters' edges fall on the 16-pixel blocks of the JPEG
// coding, so no colour bleeds across them.
platform::Bitmap Quarters() {
  platform::Bitmap bitmap(64, 32, platform::PixelFormat::k24Bit);
  const platform::Rgb colours[2][2] = {{{230, 20, 20}, {20, 200, 40}},
                                       {{30, 40, 220}, {240, 220, 30}}};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) bitmap.SetPixel(x, y, colours[y / 16][x / 32]);
  }
  return bitmap;
}

platform::Bitmap TurnClockwise(const platform::Bitmap& in) {
  platform::Bitmap out(in.Height(), in.Width(), platform::PixelFormat::k24Bit);
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) out.SetPixel(in.Height() - 1 - y, x, in.Pixel(x, y));
  }
  return out;
}
platform::Bitmap MirrorLeftRight(const platform::Bitmap& in) {
  platform::Bitmap out(in.Width(), in.Height(), platform::PixelFormat::k24Bit);
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) out.SetPixel(in.Width() - 1 - x, y, in.Pixel(x, y));
  }
  return out;
}

// What a photo viewer shows for each tag value (the transforms jpegtran and PIL's exif_transpose
// apply), built from quarter turns and one mirror.
platform::Bitmap Upright(const platform::Bitmap& stored, int orientation) {
  auto turns = [](platform::Bitmap b, int n) {
    for (int i = 0; i < n; ++i) b = TurnClockwise(b);
    return b;
  };
  switch (orientation) {
    case 2:
      return MirrorLeftRight(stored);
    case 3:
      return turns(stored, 2);
    case 4:
      return turns(MirrorLeftRight(stored), 2);  // top to bottom
    case 5:
      return MirrorLeftRight(turns(stored, 1));  // transpose
    case 6:
      return turns(stored, 1);
    case 7:
      return turns(MirrorLeftRight(turns(stored, 1)), 2);  // transverse
    case 8:
      return turns(stored, 3);
    default:
      return stored;
  }
}

struct OrientationCase {
  const char* name;
  int tag;          // the value written into the Exif block; 0 for none
  bool autoRotate;  // the job's option
  int shown;        // the orientation the page must show the picture in
  std::string placement;
  std::function<std::string(std::string)> exif;  // the Exif payload from a well-formed one
};

std::string Keep(std::string payload) {
  return payload;
}

// Calls `check` at the centres of an 8 x 8 grid, as fractions of the width and height.
void ForEachGridPoint(const std::function<void(double, double, const std::string&)>& check) {
  for (int gy = 0; gy < 8; ++gy) {
    for (int gx = 0; gx < 8; ++gx) {
      check((gx + 0.5) / 8, (gy + 0.5) / 8, std::to_string(gx) + "," + std::to_string(gy));
    }
  }
}

// A rendered RGB sample against the picture's pixel at the same place; a channel may differ by 24
// of 255 for resampling.
void ExpectColourNear(const uint8_t* got, const platform::Bitmap& expected, double fx, double fy,
                      const std::string& where) {
  const platform::Rgb want = expected.Pixel(static_cast<int>(fx * expected.Width()),
                                            static_cast<int>(fy * expected.Height()));
  EXPECT_NEAR(got[0], want.r, 24) << where;
  EXPECT_NEAR(got[1], want.g, 24) << where;
  EXPECT_NEAR(got[2], want.b, 24) << where;
}

class UprightPictureTest : public ConversionJobTest,
                           public ::testing::WithParamInterface<OrientationCase> {};

// Each page rendered by poppler and mupdf matches the picture turned upright, sampled at the
// centres of an 8 x 8 grid over the box (away from the quarters' edges). The stored picture is the
// file's bytes.
TEST_P(UprightPictureTest, PageShowsThePictureUpright) {
  const OrientationCase& c = GetParam();
  const std::string plain = ReadFile(fixtures::WriteJpeg(dir_.File("plain.jpg"), Quarters()));
  std::string bytes = plain;
  if (c.tag != 0)
    bytes = fixtures::WithSegment(plain, 0xE1,
                                  c.exif(fixtures::ExifOrientationPayload(c.tag, c.tag % 2 == 0)));
  const std::string picture = dir_.File("tagged.jpg");
  testsupport::WriteFile(picture, bytes);
  auto options = Options();
  options.AutoRotate = c.autoRotate;
  ASSERT_TRUE(Run({picture}, options)) << errorLines_.str();
  const auto pictures = PagePictures(ReadFile(options.FileName), c.placement);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0], bytes);
  EXPECT_EQ(testsupport::QpdfCheck(options.FileName).status, 0);

  const auto decoded =
      platform::DecodeJpeg(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  const platform::Bitmap expected = Upright(decoded, c.shown);
  if (c.tag == c.shown) {
    // Where the tag is honoured, the model above is checked against an independent viewer:
    // mupdf opens a JPEG file as a document and shows it as its EXIF orientation asks.
    SCOPED_TRACE("the tagged file opened by mupdf");
    const std::string viewed = dir_.File("viewed.ppm");
    const auto view = testsupport::Run("mutool draw -q -c rgb -o " + ShellQuote(viewed) + " " +
                                       ShellQuote(picture));
    ASSERT_EQ(view.status, 0) << view.output;
    const auto raster = testsupport::ReadPnm(viewed);
    ASSERT_EQ(raster.width > raster.height, expected.Width() > expected.Height());
    ForEachGridPoint([&](double fx, double fy, const std::string& where) {
      const size_t at = (static_cast<size_t>(fy * raster.height) * raster.width +
                         static_cast<size_t>(fx * raster.width)) *
                        3;
      ExpectColourNear(raster.samples.data() + at, expected, fx, fy, where);
    });
  }
  const std::filesystem::path popplerDir = dir_.Path() / "poppler";
  std::filesystem::create_directory(popplerDir);
  const auto poppler = testsupport::RenderWithPoppler(options.FileName, popplerDir.string());
  ASSERT_EQ(poppler.size(), 1u);
  const std::string mupdf = dir_.File("mupdf.ppm");
  const auto drawn = testsupport::Run("mutool draw -q -r 72 -c rgb -o " + ShellQuote(mupdf) + " " +
                                      ShellQuote(options.FileName) + " 1");
  ASSERT_EQ(drawn.status, 0) << drawn.output;
  for (const std::string& page : {poppler[0], mupdf}) {
    SCOPED_TRACE(page);
    const auto raster = testsupport::ReadPnm(page);
    ASSERT_EQ(raster.width, 310);
    ASSERT_EQ(raster.height, 310);
    ASSERT_EQ(raster.components, 3);
    ForEachGridPoint([&](double fx, double fy, const std::string& where) {
      const size_t at =
          (static_cast<size_t>(5 + fy * 300) * 310 + static_cast<size_t>(5 + fx * 300)) * 3;
      ExpectColourNear(raster.samples.data() + at, expected, fx, fy, where);
    });
  }
}

const std::string kAsStored = "1 0 0 1 5 5 cm\r\n300 0 0 300 0 0 cm";
constexpr size_t kTiff = 6;  // where the TIFF block starts in the Exif payload

INSTANTIATE_TEST_SUITE_P(
    Orientations, UprightPictureTest,
    ::testing::Values(OrientationCase{"NoTag", 0, true, 1, kAsStored, Keep},
                      OrientationCase{"TopLeft", 1, true, 1, kAsStored, Keep},
                      OrientationCase{"TopRight", 2, true, 2, "-300 0 0 300 305 5 cm", Keep},
                      OrientationCase{"BottomRight", 3, true, 3, "-300 0 0 -300 305 305 cm", Keep},
                      OrientationCase{"BottomLeft", 4, true, 4, "300 0 0 -300 5 305 cm", Keep},
                      OrientationCase{"LeftTop", 5, true, 5, "0 -300 -300 0 305 305 cm", Keep},
                      OrientationCase{"RightTop", 6, true, 6, "0 -300 300 0 5 305 cm", Keep},
                      OrientationCase{"RightBottom", 7, true, 7, "0 300 300 0 5 5 cm", Keep},
                      OrientationCase{"LeftBottom", 8, true, 8, "0 300 -300 0 305 5 cm", Keep},
                      OrientationCase{"RightTopWithoutAutoRotate", 6, false, 1, kAsStored, Keep},
                      OrientationCase{"ValueNine", 9, true, 1, kAsStored, Keep},
                      OrientationCase{"TruncatedIfd", 6, true, 1, kAsStored,
                                      [](std::string p) { return p.substr(0, kTiff + 8 + 2 + 6); }},
                      OrientationCase{"IfdOffsetPastTheEnd", 6, true, 1, kAsStored,
                                      [](std::string p) {
                                        return p.replace(kTiff + 4, 4, "\x7F\xFF\xFF\xF0");
                                      }},
                      OrientationCase{"IfdLoop", 7, true, 1, kAsStored,
                                      [](std::string p) {
                                        // IFD0 at the TIFF header, its next-IFD link pointing back
                                        // at itself.
                                        p.replace(kTiff + 4, 4, std::string(4, '\0'));
                                        return p.replace(kTiff + 22, 4,
                                                         std::string("\0\0\0\x08", 4));
                                      }}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
