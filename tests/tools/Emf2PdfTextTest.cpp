// Text in metafiles that other programs wrote, through emf2pdf: libEMF's text records, and SVG
// drawings with text in several scripts, turned and anchored three ways, exported as EMF by
// LibreOffice Draw and by Inkscape. poppler must give the words back, and the rows of text that
// poppler and mupdf draw must lie where the producer's own picture has them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/EmfProducers.h"
#include "tests/support/LibEmfDrawing.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ShellQuote;

std::string PdfText(const std::string& pdf, int page = 0) {
  const std::string pages =
      page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return testsupport::Run("pdftotext -raw" + pages + " " + ShellQuote(pdf) + " - 2>/dev/null")
      .output;
}

bool Emf2Pdf(const std::vector<std::string>& inputs, const std::string& pdf) {
  std::string command = ShellQuote(PHOTOLEAF_EMF2PDF) + " -o " + ShellQuote(pdf);
  for (const std::string& input : inputs) command += " " + ShellQuote(input);
  const auto run = testsupport::Run(command + " 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  return run.status == 0;
}

TEST(Emf2PdfText, LibEmfTextComesBackAsWords) {
  testsupport::TempDir dir;
  testsupport::DrawTextSceneWithLibEmf(dir.File("text.emf"));
  const std::string pdf = dir.File("text.pdf");
  ASSERT_TRUE(Emf2Pdf({dir.File("text.emf")}, pdf));
  EXPECT_EQ(testsupport::QpdfCheck(pdf).status, 0);
  const std::string text = PdfText(pdf);
  for (const char* words : {"Hello World", "Привет", "Right", "Up"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;
  }
}

// ---- drawings from LibreOffice and Inkscape ----------------------------------------------------

// A row of text as the pictures show it: the box of its dark pixels.
struct Row {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

bool Dark(const testsupport::Raster& r, int x, int y) {
  const unsigned char* p = &r.samples[(static_cast<size_t>(y) * r.width + x) * 3];
  return std::min({p[0], p[1], p[2]}) < 128;
}

// Bands of rows holding dark pixels, with gaps of fewer than `join` pixels (between a letter and
// its accent) closed.
std::vector<Row> TextRows(const testsupport::Raster& r, int join = 4) {
  std::vector<Row> rows;
  int gap = join;
  for (int y = 0; y < r.height; ++y) {
    int left = r.width, right = -1;
    for (int x = 0; x < r.width; ++x) {
      if (Dark(r, x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (right < 0) {
      ++gap;
      continue;
    }
    if (gap >= join || rows.empty()) rows.push_back({left, y, right, y});
    Row& row = rows.back();
    row.left = std::min(row.left, left);
    row.right = std::max(row.right, right);
    row.bottom = y;
    gap = 0;
  }
  return rows;
}

std::string Describe(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& r : rows) {
    text += "[" + std::to_string(r.left) + "," + std::to_string(r.top) + " - " +
            std::to_string(r.right) + "," + std::to_string(r.bottom) + "] ";
  }
  return text;
}

// Edges of a text row may lie this many pixels (at 96 per inch) from the producer's: the
// producers lay text out with their own hinted metrics, the readers with the PDF font's.
constexpr int kEdgeTolerance = 4;

struct TextDrawing {
  testsupport::SvgDrawing svg;
  std::vector<std::string> words;  // what pdftotext must find on the page, spaces aside
  int rightTolerance = kEdgeTolerance;
};

std::string Text(int x, int y, const std::string& attributes, const std::string& text) {
  return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" " + attributes +
         ">" + text + "</text>";
}

std::vector<TextDrawing> Drawings() {
  const std::string sans = "font-family=\"Liberation Sans\" font-size=\"28\"";
  const std::string serif = "font-family=\"Liberation Serif\" font-size=\"28\"";
  const std::string cjk = "font-family=\"WenQuanYi Micro Hei\" font-size=\"28\"";
  return {
      {{"text-latin", 400, 80, Text(20, 50, sans, "Hello Latin words")}, {"Hello Latin words"}},
      {{"text-greek-cyrillic", 400, 120,
        Text(20, 45, serif, "Καλημέρα κόσμε") + Text(20, 95, serif, "Привет мир")},
       {"Καλημέρα", "Привет"}},
      // LibreOffice gives this face a logical width of 0.51 em, which GDI reads as an average
      // character width and so narrows the face's 0.70 em average by a quarter: the glyphs stand
      // where the recorded advances put them, each a quarter narrower than in LibreOffice's
      // own picture, so the row ends short by that much of its last glyph.
      {{"text-cjk", 400, 80, Text(20, 50, cjk, "中文字体测试")}, {"中文字体测试"}, 10},
      {{"text-combining", 400, 80, Text(20, 50, sans, "Cafe&#x301; nai&#x308;ve")}, {"Caf", "na"}},
      {{"text-rotated", 300, 300,
        "<g transform=\"rotate(-30 150 150)\">" + Text(40, 160, sans, "Turned text") + "</g>"},
       {"Turned"}},
      {{"text-anchors", 400, 160,
        Text(200, 40, sans + " text-anchor=\"start\"", "Start") +
            Text(200, 90, sans + " text-anchor=\"middle\"", "Middle") +
            Text(200, 140, sans + " text-anchor=\"end\"", "End")},
       {"Start", "Middle", "End"}},
  };
}

class Emf2PdfProducedText : public ::testing::TestWithParam<testsupport::EmfProducer> {};

TEST_P(Emf2PdfProducedText, WordsComeBackAndRowsLieWhereTheProducerDrewThem) {
  testsupport::TempDir dir;
  const std::vector<TextDrawing> drawings = Drawings();
  std::vector<testsupport::SvgDrawing> svgs;
  for (const TextDrawing& d : drawings) svgs.push_back(d.svg);
  if (GetParam() == testsupport::EmfProducer::kInkscape) {
    // Inkscape turns text into outlines in its metafiles unless told otherwise, and moves Greek
    // letters into the Symbol font's codes (repeating the first run's letters in the later runs);
    // a profile of the test's own turns both off.
    const std::filesystem::path profile = dir.Path() / "inkscape-profile";
    std::filesystem::create_directories(profile);
    testsupport::WriteFile(profile / "preferences.xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<inkscape version=\"1\">\n"
                           "  <group id=\"extensions\" org.inkscape.output.emf.textToPath=\"false\""
                           " org.inkscape.output.emf.TnrToSymbol=\"false\" />\n"
                           "</inkscape>\n");
    ::setenv("INKSCAPE_PROFILE_DIR", profile.c_str(), 1);
  }
  std::vector<testsupport::ProducedDrawing> produced;
  try {
    produced = testsupport::ProduceDrawings(GetParam(), svgs, dir.Path());
  } catch (...) {
    ::unsetenv("INKSCAPE_PROFILE_DIR");
    throw;
  }
  ::unsetenv("INKSCAPE_PROFILE_DIR");
  ASSERT_EQ(produced.size(), drawings.size());

  // One document, one page per drawing.
  const std::string pdf = dir.File("text.pdf");
  std::vector<std::string> inputs;
  for (const auto& p : produced) inputs.push_back(p.emfPath);
  ASSERT_TRUE(Emf2Pdf(inputs, pdf));
  EXPECT_EQ(testsupport::QpdfCheck(pdf).status, 0);

  for (size_t i = 0; i < produced.size(); ++i) {
    const testsupport::ProducedDrawing& drawing = produced[i];
    const int page = static_cast<int>(i) + 1;
    const auto spaceless = [](std::string t) {
      std::erase_if(t, [](char c) { return c == ' ' || c == '\n'; });
      return t;
    };
    const std::string text = PdfText(pdf, page);
    for (const std::string& words : drawings[i].words) {
      EXPECT_NE(spaceless(text).find(spaceless(words)), std::string::npos)
          << drawing.name << ": " << words << " in\n"
          << text;
    }
    const int width = static_cast<int>(std::lround(drawing.pageWidth));
    const int height = static_cast<int>(std::lround(drawing.pageHeight));
    const std::vector<Row> expected = TextRows(testsupport::PictureOfPage(drawing, width, height));
    for (const auto renderer :
         {testsupport::PdfRenderer::kPoppler, testsupport::PdfRenderer::kMupdf}) {
      const std::vector<Row> actual =
          TextRows(testsupport::RenderPage(renderer, pdf, page, width, height, dir.Path()));
      const std::string where = drawing.name + " (" + testsupport::RendererName(renderer) +
                                ")\n producer: " + Describe(expected) +
                                "\n      ours: " + Describe(actual);
      ASSERT_EQ(actual.size(), expected.size()) << where;
      for (size_t r = 0; r < expected.size(); ++r) {
        EXPECT_NEAR(actual[r].left, expected[r].left, kEdgeTolerance) << where;
        EXPECT_NEAR(actual[r].right, expected[r].right, drawings[i].rightTolerance) << where;
        EXPECT_NEAR(actual[r].top, expected[r].top, kEdgeTolerance) << where;
        EXPECT_NEAR(actual[r].bottom, expected[r].bottom, kEdgeTolerance) << where;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Producers, Emf2PdfProducedText,
                         ::testing::Values(testsupport::EmfProducer::kLibreOffice,
                                           testsupport::EmfProducer::kInkscape),
                         [](const auto& param) {
                           return std::string(testsupport::ProducerName(param.param));
                         });

}  // namespace
