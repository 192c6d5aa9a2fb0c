// The conversion job end to end: pages, order, texts, protection, failures, checked by bytes and by
// the independent readers.
#include "photoleaf/conversion/ConversionJob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "pdf/Resources.h"
#include "photoleaf/platform/Bmp.h"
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
  std::vector<std::string> PagePictures(const std::string& pdf) {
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
      EXPECT_NE(content.find("q\r\n1 0 0 1 5 5 cm\r\n300 0 0 300 0 0 cm\r\n/Im"),
                std::string::npos);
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

}  // namespace
