// emf2pdf run as a user would from a shell: metafiles made with the recording canvas become
// pages of their frame's size, drawn upright; files that are not metafiles, bad command lines and
// unwritable outputs fail with their exit status, a message naming the file, and no PDF.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "photoleaf/platform/Metafile.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ShellQuote;

// Standard error is merged into the captured output, so each test can compare the tool's messages
// through run.output.
testsupport::CommandResult Emf2Pdf(const std::string& arguments) {
  return testsupport::Run(ShellQuote(PHOTOLEAF_EMF2PDF) + " " + arguments + " 2>&1");
}

// A metafile of `width` x `height` pixels at 96 per inch with a red box in its top-left corner.
void WriteMetafile(const std::string& path, int width, int height) {
  platform::Metafile metafile;
  metafile.SetWidth(width);
  metafile.SetHeight(height);
  {
    // The canvas lives only in this block, so it is destroyed before Bytes() is read below.
    platform::MetafileCanvas canvas(metafile, platform::ReferenceDevice());
    canvas.SelectObject(canvas.CreateBrush({.color = platform::MakeColorRef(255, 0, 0)}));
    canvas.SelectStockObject(platform::StockObject::kNullPen);
    // With the null pen only the red fill is drawn, covering the left half and the top quarter:
    // for 400 x 300 that is 0..200 by 0..75 pixels.
    canvas.Rectangle({0, 0, width / 2, height / 4});
  }
  const auto& bytes = metafile.Bytes();
  testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

TEST(Emf2PdfTool, OnePagePerMetafileAtItsFrameSizeDrawnUpright) {
  testsupport::TempDir dir;
  WriteMetafile(dir.File("a.emf"), 400, 300);
  WriteMetafile(dir.File("b.emf"), 96, 192);
  const std::string pdf = dir.File("out.pdf");
  const auto run = Emf2Pdf("-o " + ShellQuote(pdf) + " " + ShellQuote(dir.File("a.emf")) + " " +
                           ShellQuote(dir.File("b.emf")));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(testsupport::QpdfCheck(pdf).status, 0);
  const auto info = testsupport::PdfInfo(pdf);
  EXPECT_EQ(info.at("Pages"), "2");
  // A 400 pixel side at 96 per inch is 400 * 72 / 96 = 300 points, and 300 pixels give 225. The
  // reported size is the first page's.
  EXPECT_EQ(info.at("Page size"), "300 x 225 pts");
  // At 72 per inch one pixel is one point, so the second metafile, 96 x 192 pixels, becomes 72 x
  // 144 points and 72 x 144 pixels.
  const auto pages = testsupport::RenderWithPoppler(pdf, dir.Path().string(), 72);
  ASSERT_EQ(pages.size(), 2u);
  const testsupport::Raster second = testsupport::ReadPnm(pages[1]);
  EXPECT_EQ(second.width, 72);
  EXPECT_EQ(second.height, 144);
  for (const std::string& page : pages) {
    const testsupport::Raster r = testsupport::ReadPnm(page);
    // Pixel (2, 2), three bytes a pixel, lies inside the red box on both pages, so it must be
    // strongly red with little green.
    const unsigned char* topLeft = &r.samples[(2 * static_cast<size_t>(r.width) + 2) * 3];
    // This is the pixel three from the end of the bottom row, well outside the box, so its green
    // must be high.
    const unsigned char* bottomRight = &r.samples[r.samples.size() - 3 * 3];
    EXPECT_GT(topLeft[0], 200) << page;
    EXPECT_LT(topLeft[1], 60) << page;
    EXPECT_GT(bottomRight[1], 200) << page;
  }
}

TEST(Emf2PdfTool, APasswordProtectsTheDocument) {
  testsupport::TempDir dir;
  WriteMetafile(dir.File("a.emf"), 100, 100);
  const std::string pdf = dir.File("out.pdf");
  const auto run =
      Emf2Pdf("--password=secret -o " + ShellQuote(pdf) + " " + ShellQuote(dir.File("a.emf")));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(testsupport::QpdfCheck(pdf, "secret").status, 0);
  // Opening without the password must fail, which shows the document really is encrypted.
  EXPECT_NE(testsupport::Run("pdfinfo " + ShellQuote(pdf) + " 2>&1").status, 0);
}

TEST(Emf2PdfTool, FailuresSayWhyAndWriteNothing) {
  testsupport::TempDir dir;
  WriteMetafile(dir.File("good.emf"), 100, 100);
  testsupport::WriteFile(dir.File("text.emf"), "not a metafile at all, just some words\n");
  const std::string good = ShellQuote(dir.File("good.emf"));
  const std::string out = ShellQuote(dir.File("out.pdf"));
  // Each case gives the arguments, the expected exit status and the start of the expected message.
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"-o " + out + " " + good + " " + ShellQuote(dir.File("text.emf")), 1,
       "emf2pdf: '" + dir.File("text.emf") + "': not a usable enhanced metafile"},
      {"-o " + out + " " + ShellQuote(dir.File("missing.emf")), 1,
       "emf2pdf: '" + dir.File("missing.emf") + "': cannot be read"},
      {"-o " + ShellQuote(dir.File("no/such/folder.pdf")) + " " + good, 1,
       "emf2pdf: '" + dir.File("no/such/folder.pdf") + "': cannot be written"},
      {good, 2, "emf2pdf: no output file given (-o)"},
      {"-o " + out, 2, "emf2pdf: no metafiles given"},
      {"--colour -o " + out + " " + good, 2, "emf2pdf: unknown option '--colour'"},
      {"--password= -o " + out + " " + good, 2, "emf2pdf: the password must not be empty"},
  };
  for (const auto& c : cases) {
    const auto run = Emf2Pdf(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
    // rfind at position 0 checks only that the message is a prefix, since the tool may add the
    // system's reason after it.
    EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << run.output;
    // No case, whether a usage error or a failed conversion, may leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf"))) << c.arguments;
  }
  // An earlier output stays as it was when the conversion fails.
  testsupport::WriteFile(dir.File("out.pdf"), "earlier");
  // text.emf is not a metafile, so the conversion fails with status 1 and must leave the earlier
  // file untouched.
  EXPECT_EQ(Emf2Pdf("-o " + out + " " + ShellQuote(dir.File("text.emf"))).status, 1);
  EXPECT_EQ(testsupport::ReadFile(dir.File("out.pdf")), "earlier");
}

}  // namespace
