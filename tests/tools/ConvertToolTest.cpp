// photoleaf-convert run as a user would from a shell: successes, and each kind of failure with
// its exit status and message.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::ShellQuote;

class ConvertToolTest : public ::testing::Test {
 protected:
  testsupport::CommandResult Convert(const std::string& arguments) {
    return testsupport::Run(ShellQuote(PHOTOLEAF_CONVERT) + " " + arguments);
  }
  std::string Q(const std::string& name) { return ShellQuote(dir_.File(name)); }
  std::string Jpeg(const std::string& name, int w = 48, int h = 32) {
    return fixtures::WriteJpeg(dir_.File(name), fixtures::Gradient(w, h));
  }
  testsupport::TempDir dir_;
};

TEST_F(ConvertToolTest, ConvertsPicturesAndFoldersInTheOrderGiven) {
  Jpeg("a.jpg");
  std::filesystem::create_directory(dir_.File("album"));
  int width = 40;
  for (const char* name : {"IMG_10.JPG", "IMG_2.jpg", "skip.jpeg", ".hidden.jpg"}) {
    Jpeg(std::string("album/") + name, width++);  // each picture different
  }
  const auto result = Convert("-o " + Q("out.pdf") + " --title 'Été 2026' --author Me " +
                              Q("a.jpg") + " " + Q("album") + " " + Q("a.jpg"));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  const std::string pdf = dir_.File("out.pdf");
  EXPECT_EQ(testsupport::QpdfCheck(pdf).status, 0);
  auto info = testsupport::PdfInfo(pdf);
  EXPECT_EQ(info["Pages"], "4");  // a, IMG_2, IMG_10, a
  EXPECT_EQ(info["Title"], "Été 2026");
  EXPECT_EQ(info["Author"], "Me");
  EXPECT_EQ(info["Subject"], "");
  // The pictures' bytes appear in the order given.
  const std::string bytes = ReadFile(pdf);
  const size_t first = bytes.find(ReadFile(dir_.File("album/IMG_2.jpg")));
  const size_t second = bytes.find(ReadFile(dir_.File("album/IMG_10.JPG")));
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
}

TEST_F(ConvertToolTest, PasswordProtectsTheFile) {
  Jpeg("a.jpg");
  const auto result = Convert("-o " + Q("p.pdf") + " --password 's3cret' " + Q("a.jpg"));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(testsupport::Run("pdfinfo " + Q("p.pdf")).status, 0);
  EXPECT_EQ(testsupport::PdfInfo(dir_.File("p.pdf"), "s3cret")["Pages"], "1");
}

TEST_F(ConvertToolTest, FailuresSayWhatIsWrongAndKeepAnEarlierFile) {
  Jpeg("a.jpg");
  testsupport::WriteFile(dir_.File("earlier.pdf"), "keep me");
  testsupport::WriteFile(dir_.File("broken.jpg"), "not a picture");
  std::filesystem::create_directory(dir_.File("empty"));
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"", 2, "no output file given"},
      {"-o " + Q("earlier.pdf"), 2, "no pictures given"},
      {"-o", 2, "needs a file name"},
      {"--frobnicate -o x.pdf a.jpg", 2, "unknown option '--frobnicate'"},
      {"-o " + Q("earlier.pdf") + " --password '' " + Q("a.jpg"), 2, "must not be empty"},
      {"-o " + Q("earlier.pdf") + " " + Q("a.jpg") + " " + Q("missing.jpg"), 2,
       dir_.File("missing.jpg") + "': no such file or folder"},
      {"-o " + Q("earlier.pdf") + " " + Q("empty"), 2, "holds no .jpg pictures"},
      {"-o " + Q("a.jpg") + " " + Q("a.jpg"), 1, "would replace the picture"},
      {"-o " + Q("empty") + " " + Q("a.jpg"), 1, "is a folder"},
      {"-o " + Q("earlier.pdf") + " " + Q("a.jpg") + " " + Q("broken.jpg"), 1,
       dir_.File("broken.jpg")},
      {"-o " + Q("nowhere/out.pdf") + " " + Q("a.jpg"), 1, "Cannot create file"},
  };
  for (const Case& c : cases) {
    const auto result = Convert(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find("photoleaf-convert: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  EXPECT_EQ(ReadFile(dir_.File("earlier.pdf")), "keep me");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("nowhere")));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 3u);  // a.jpg, earlier.pdf, broken.jpg: nothing half-written left behind
}

TEST_F(ConvertToolTest, HelpAndVersion) {
  const auto help = Convert("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage: photoleaf-convert -o OUT.pdf"), std::string::npos);
  const auto version = Convert("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "photoleaf-convert 1.13 (build 1.13.17.38)\n");
}

}  // namespace
