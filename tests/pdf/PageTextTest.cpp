// Text operators: what they append to the content, how they measure, and links over addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>

#include "pdf/Format.h"
#include "pdf/TrueType.h"
#include "photoleaf/pdf/Annotations.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Fonts.h"
#include "photoleaf/pdf/Page.h"
#include "tests/pdf/FontTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using fonttest::OwnPath;
using fonttest::TestFonts;

using pdf::TPDFDocument;
using pdf::TPDFPage;

class PageTextTest : public ::testing::Test {
 protected:
  void Start() {
    doc_.SetFontServices(TestFonts());
    doc_.SetOutputStream(&out_);
    doc_.StartGeneration();
  }
  TPDFPage& Page() { return *doc_.CurrentPage(); }
  // The content lines after the base "q".
  std::vector<std::string> Drawn() {
    const std::vector<std::string> content = Page().Content();
    return {content.begin() + 1, content.end()};
  }
  std::string SavedPath() {
    if (doc_.Generating()) doc_.FinishGeneration();
    const std::string path = OwnPath("page-text-test.pdf");
    testsupport::WriteFile(path, out_.str());
    return path;
  }
  void TearDown() override {
    if (doc_.Generating()) doc_.FinishGeneration();
    if (!out_.str().empty()) testsupport::ExpectQpdfAccepts(out_.str());
  }

  TPDFDocument doc_;
  std::ostringstream out_;
};

TEST_F(PageTextTest, HelloAtTheTopLeftInch) {
  Start();
  Page().TextOut("Hello", 72, 72);
  const std::string y = pdf::FormatReal(Page().Height() - 72 - 8 * 728 / 1000.0);
  EXPECT_EQ(Drawn(),
            (std::vector<std::string>{"BT", "8 0 0 8 72 " + y + " Tm", "/F0 1 Tf", "(Hello) Tj"}));
  EXPECT_TRUE(Page().UsesText());
}

TEST_F(PageTextTest, FontIsSelectedAgainOnlyAfterItsLevelIsRestored) {
  Start();
  Page().TextOut("One", 10, 10);
  Page().TextOut("Two", 10, 30);
  auto lines = Drawn();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "/F0 1 Tf"), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.ends_with(" Tm"); }),
            2);
  // Selected inside a saved level, the font is lost with that level.
  Page().GStateSave();
  Page().TextOut("Three", 10, 50);
  Page().SetActiveFont("Helvetica", 0, 9);
  Page().TextOut("Four", 10, 70);
  Page().GStateRestore();
  Page().TextOut("Five", 10, 90);
  lines = Drawn();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "/F0 1 Tf"), 3);
}

TEST_F(PageTextTest, WideTextSwitchesBetweenTheTwoFonts) {
  Start();
  Page().SetActiveFont("DejaVu Sans", 0, 10);
  Page().BeginTextAt(10, 10, 0);
  Page().ShowWideText(u"a\u03A9b");
  pdf::TPDFFont& unicode = doc_.Fonts().GetFont("DejaVu Sans", 0, true);
  const std::string glyph = pdf::WordToHex(unicode.TTFData()->GlyphOfCode(0x03A9));
  const std::string single = doc_.Fonts().GetFont("DejaVu Sans", 0, false).ResourceName();
  EXPECT_EQ(Drawn(),
            (std::vector<std::string>{"BT", "10 0 0 10 10 10 Tm", "/" + single + " 1 Tf", "(a) Tj",
                                      "/" + unicode.ResourceName() + " 1 Tf", "<" + glyph + "> Tj",
                                      "/" + single + " 1 Tf", "(b) Tj"}));
}

TEST_F(PageTextTest, ControlBytesAndNoBreakSpace) {
  Start();
  struct Case {
    const char* face;
    const char* expected;
  };
  const Case cases[] = {{"Helvetica",
                         "(a b\xA0"
                         "c) Tj"},
                        {"DejaVu Sans", "(a b c) Tj"}};
  for (const Case& c : cases) {
    Page().SetActiveFont(c.face, 0, 10);
    Page().PtTextOut(
        "a\x01"
        "b\xA0"
        "c",
        10, 10, 0);
    EXPECT_EQ(Page().Content().back(), c.expected) << c.face;
  }
}

TEST_F(PageTextTest, SpacingAndScalingAreWrittenOnlyWhenTheyChange) {
  Start();
  struct Step {
    void (TPDFPage::*set)(double);
    double value;
    const char* line;  // nullptr: nothing written
  };
  const Step steps[] = {{&TPDFPage::SetHorizontalScaling, 100, nullptr},
                        {&TPDFPage::SetHorizontalScaling, 80, "80 Tz"},
                        {&TPDFPage::SetHorizontalScaling, 80, nullptr},
                        {&TPDFPage::SetCharSpacing, 0, nullptr},
                        {&TPDFPage::SetCharSpacing, 0.5, "0.0625 Tc"},  // at size 8
                        {&TPDFPage::SetWordSpacing, 2, "0.25 Tw"},
                        {&TPDFPage::SetWordSpacing, 2, nullptr}};
  for (const Step& step : steps) {
    const size_t before = Page().Content().size();
    (Page().*step.set)(step.value);
    if (step.line == nullptr) {
      EXPECT_EQ(Page().Content().size(), before) << step.value;
    } else {
      EXPECT_EQ(Page().Content().back(), step.line);
    }
  }
}

TEST_F(PageTextTest, WidthFollowsFontSpacingAndScaling) {
  Start();
  Page().SetActiveFont("Helvetica", 0, 10);
  // "Hi there": H 722, i 222, space 278, t 278, h 556, e 556, r 333, e 556 = 3501.
  EXPECT_DOUBLE_EQ(Page().TextWidth("Hi there"), 35.01);
  EXPECT_DOUBLE_EQ(Page().TextWidth(""), 0);
  Page().SetHorizontalScaling(50);
  EXPECT_DOUBLE_EQ(Page().TextWidth("Hi there"), 17.505);
  Page().SetHorizontalScaling(100);
  Page().SetWordSpacing(1);    // one point for the one space
  Page().SetCharSpacing(0.1);  // a tenth of a point for each of the eight characters
  EXPECT_NEAR(Page().TextWidth("Hi there"), 35.01 + 1 + 0.8, 1e-9);
  Page().SetHorizontalScaling(50);  // scales the spacing with the glyphs, as readers draw it
  EXPECT_NEAR(Page().TextWidth("Hi there"), (35.01 + 1 + 0.8) / 2, 1e-9);
  Page().SetHorizontalScaling(0);
  EXPECT_DOUBLE_EQ(Page().TextWidth("Hi there"), 0);
}

TEST_F(PageTextTest, UnderlineAndStrikeOutBars) {
  Start();
  Page().SetActiveFont("Helvetica", pdf::fsUnderline | pdf::fsStrikeOut, 10);
  Page().PtTextOut("Hi", 100, 200, 0);
  const std::string w = pdf::FormatReal(Page().TextWidth("Hi"));
  const auto lines = Drawn();
  const std::vector<std::string> tail(lines.end() - 5, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"ET", "100 199.5 " + w + " -0.5 re", "f",
                                            "100 202.5 " + w + " 0.5 re", "f"}));
}

TEST_F(PageTextTest, ExplicitWidthsSpreadTheDifferenceAsCharacterSpacing) {
  Start();
  Page().SetActiveFont("Courier", 0, 10);
  const float widths[] = {0.6f, 0.6f, 1.0f, 0.6f};
  Page().BeginTextAt(0, 0, 0);
  Page().ShowWideTextWidths(u"abcd", widths);
  const auto lines = Drawn();
  // a and b fit; c is 0.4 wider than Courier's 0.6, so the run a b c ends there and d starts at
  // the given total of 2.2.
  const std::vector<std::string> tail(lines.end() - 3, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"(abc) Tj", "2.2 0 Td", "(d) Tj"}));
  const float shortWidths[] = {0.6f};
  EXPECT_THROW(Page().ShowWideTextWidths(u"abcd", shortWidths), pdf::TPDFException);
}

TEST_F(PageTextTest, SpacingIsPartOfTheGraphicsStateAQRestores) {
  Start();
  Page().GStateSave();
  Page().SetHorizontalScaling(80);
  Page().SetCharSpacing(0.5);
  Page().GStateRestore();
  EXPECT_EQ(Page().HorizontalScaling(), 100);
  EXPECT_EQ(Page().CharSpacing(), 0);
  // So the same values are written again after the "Q".
  Page().SetHorizontalScaling(80);
  EXPECT_EQ(Page().Content().back(), "80 Tz");
}

TEST_F(PageTextTest, GivenWidthsUnderHorizontalScalingSpreadSpacingBeforeTheStretch) {
  Start();
  Page().SetActiveFont("Courier", 0, 10);
  Page().SetHorizontalScaling(50);
  // Courier's 0.6 drawn at half width is 0.3; to advance 0.35 a reader needs (0.6 + Tc) x 0.5.
  const float widths[] = {0.35f, 0.35f};
  Page().BeginTextAt(0, 0, 0);
  Page().ShowWideTextWidths(u"ab", widths);
  const std::vector<double> tc = [&] {
    for (const std::string& line : Drawn()) {
      if (line.ends_with(" Tc")) return std::vector<double>{std::stod(line)};
    }
    return std::vector<double>{};
  }();
  ASSERT_EQ(tc.size(), 1u);
  EXPECT_NEAR(tc[0], 0.1, 1e-4);
}

TEST_F(PageTextTest, LinksOverAddresses) {
  struct Case {
    const char* text;
    double angle;
    std::vector<std::string> urls;
  };
  const Case cases[] = {
      {"see http://example.org/a now", 0, {"http://example.org/a"}},
      {"seehttp://example.org now", 0, {}},
      {"see http://example.org now", 30, {}},
      {"mailto:me@example.org or ftp://x.example.org",
       0,
       {"ftp://x.example.org", "mailto:me@example.org"}},
      {"HTTP://Example.org", 0, {"HTTP://Example.org"}},
  };
  Start();
  for (const Case& c : cases) {
    const int before = Page().AnnotationCount();
    Page().TextOut(c.text, 20, 100, c.angle);
    std::vector<std::string> urls;
    for (int i = before; i < Page().AnnotationCount(); ++i) {
      auto& link = dynamic_cast<pdf::TPDFActionAnnotation&>(Page().Annotation(i));
      urls.push_back(dynamic_cast<pdf::TPDFURLAction*>(link.Action())->URL());
    }
    EXPECT_EQ(urls, c.urls) << c.text;
  }
  // The first link's rectangle (resolution 72: document units are points): from the width of
  // "see " to that plus the address, between the top of the text and its baseline.
  const auto& link = Page().Annotation(0);
  const int left = static_cast<int>(20 + Page().DocTextWidth("see "));
  EXPECT_EQ(link.Left(), left);
  EXPECT_EQ(link.Right(), static_cast<int>(left + Page().DocTextWidth("http://example.org/a")));
  EXPECT_EQ(link.Top(), Page().Height() - 100);
  EXPECT_EQ(link.Bottom(), Page().Height() - static_cast<int>(100 + 8 * 0.728));
  doc_.SetAutoCreateURL(false);
  Page().TextOut("see http://example.org now", 20, 300);
  EXPECT_EQ(Page().AnnotationCount(), 4);
}

// The measured width against the ink poppler draws. The inked columns of a line run from its
// first glyph's left edge to its last glyph's right edge, so they differ from the advance width
// by two side bearings; a line of 2n repetitions and one of n share those bearings, and the
// difference of their ink widths must equal the difference of their measured widths within a
// pixel of rounding at each end (1 point at 144 dpi). The whole ink is never wider than the
// measure, and narrower by at most the two bearings (a quarter of the size).
TEST_F(PageTextTest, MeasuredWidthMatchesRenderedInk) {
  Start();
  struct Case {
    const char* face;
    std::u16string unit;
    double scaling = 100;
    double charSpacing = 0;  // document units (points here)
  };
  const Case cases[] = {{"Helvetica", u"MWa"},
                        {"Times", u"Hox"},
                        {"Times", u"Hox", 70, 2},
                        {"DejaVu Sans", u"MWa"},
                        {"DejaVu Sans", u"MWa", 130, -1},
                        {"DejaVu Sans", u"\u041C\u0428\u03A9"},
                        {"WenQuanYi Micro Hei", u"\u4E2D\u6587"}};
  constexpr double kSize = 24;
  std::vector<std::array<double, 2>> measured;
  double y = 20;
  for (const Case& c : cases) {
    Page().SetActiveFont(c.face, 0, kSize);
    Page().SetHorizontalScaling(c.scaling);
    Page().SetCharSpacing(c.charSpacing);
    std::array<double, 2> widths{};
    for (int k = 0; k < 2; ++k) {
      std::u16string text;
      for (int r = 0; r < (k == 0 ? 3 : 6); ++r) text += c.unit;
      widths[static_cast<size_t>(k)] = Page().WideTextWidth(text);
      Page().WideTextOut(text, 30, y);
      y += 40;
    }
    measured.push_back(widths);
  }
  const std::string path = SavedPath();
  const std::string dir = OwnPath("page-text-ink");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto pages = testsupport::RenderWithPoppler(path, dir, 144);
  ASSERT_EQ(pages.size(), 1u);
  const testsupport::Raster raster = testsupport::ReadPnm(pages[0]);
  auto inkWidth = [&](int line) {
    const int top = (20 + 40 * line) * 2;
    int first = raster.width;
    int last = -1;
    for (int row = top; row < top + 36 * 2 && row < raster.height; ++row) {
      for (int col = 0; col < raster.width; ++col) {
        const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(raster.width) +
                           static_cast<size_t>(col)) *
                          static_cast<size_t>(raster.components);
        if (raster.samples[at] < 128) {
          first = std::min(first, col);
          last = std::max(last, col);
        }
      }
    }
    return (last - first + 1) / 2.0;
  };
  for (size_t i = 0; i < measured.size(); ++i) {
    const double shortInk = inkWidth(static_cast<int>(2 * i));
    const double longInk = inkWidth(static_cast<int>(2 * i + 1));
    EXPECT_NEAR(longInk - shortInk, measured[i][1] - measured[i][0], 1.0) << cases[i].face;
    EXPECT_LE(longInk, measured[i][1] + 1.0) << cases[i].face;
    EXPECT_GE(longInk, measured[i][1] - 0.25 * kSize) << cases[i].face;
  }
}

}  // namespace

namespace {

// Glyph text and text in another character set reach pdftotext as the characters they show.
TEST_F(PageTextTest, GlyphsAndCharsetTextReadBack) {
  Start();
  Page().SetActiveFont("DejaVu Sans", 0, 16);
  pdf::TTTFData& data = *doc_.Fonts().GetFont("DejaVu Sans", 0, true).TTFData();
  const std::vector<uint16_t> glyphs = {data.GlyphOfCode(u'G'), data.GlyphOfCode(u'l'),
                                        data.GlyphOfCode(u'y'), data.GlyphOfCode(0x03C6)};
  Page().GlyphsOut(glyphs, 40, 40, 0);
  std::vector<float> widths;
  for (uint16_t glyph : glyphs)
    widths.push_back(static_cast<float>(data.GlyphWidth(glyph) * 0.016));
  widths[1] += 4;  // a wider gap after the l
  Page().GlyphsOut(glyphs, 40, 80, 0, widths);
  Page().SetActiveFont("DejaVu Sans", 0, 16, platform::kGreekCharset);
  Page().TextOut("\xE1\xE2\xE3 abc", 40, 120);  // alpha beta gamma in code page 1253
  Page().SetActiveFont("DejaVu Sans", 0, 16, platform::kCyrillicCharset);
  Page().TextOut("\xCC\xE8\xF0", 40, 160);  // Mir in code page 1251
  const std::string path = SavedPath();
  const std::string text =
      testsupport::Run("pdftotext -enc UTF-8 " + testsupport::ShellQuote(path) + " -").output;
  EXPECT_NE(text.find("Gly\u03C6"), std::string::npos) << text;
  EXPECT_NE(text.find("Gl y\u03C6"), std::string::npos) << text;  // the gap reads as a space
  EXPECT_NE(text.find("\u03B1\u03B2\u03B3 abc"), std::string::npos) << text;
  EXPECT_NE(text.find("\u041C\u0438\u0440"), std::string::npos) << text;
}

TEST_F(PageTextTest, WideTextLinksAndTurnedBars) {
  Start();
  Page().SetActiveFont("DejaVu Sans", pdf::fsUnderline, 10);
  Page().WideTextOut(u"\u03A9 mailto:a@example.org", 20, 100);
  ASSERT_EQ(Page().AnnotationCount(), 1);
  const auto& link = dynamic_cast<pdf::TPDFActionAnnotation&>(Page().Annotation(0));
  EXPECT_EQ(dynamic_cast<pdf::TPDFURLAction*>(link.Action())->URL(), "mailto:a@example.org");
  EXPECT_EQ(link.Left(), static_cast<int>(20 + Page().DocWideTextWidth(u"\u03A9 ")));
  // Turned a quarter turn, the underline runs upward on the right of the baseline origin.
  Page().PtTextOut("ab", 100, 100, 90);
  const auto lines = Drawn();
  const std::vector<std::string> bar(lines.end() - 6, lines.end());
  EXPECT_EQ(bar, (std::vector<std::string>{
                     "100.5 100 m", "100.5 " + pdf::FormatReal(100 + Page().TextWidth("ab")) + " l",
                     "101 " + pdf::FormatReal(100 + Page().TextWidth("ab")) + " l", "101 100 l",
                     "100.5 100 l", "f"}));
}

}  // namespace

namespace {

// Values no content stream can carry are refused before anything is appended or changed.
TEST_F(PageTextTest, UnwritableValuesAreRefused) {
  Start();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float badWidths[] = {0.5f, std::numeric_limits<float>::infinity()};
  const std::function<void(TPDFPage&)> calls[] = {
      [&](TPDFPage& p) { p.SetActiveFont("Times", 0, nan); },
      [&](TPDFPage& p) { p.PtTextOut("a", inf, 10, 0); },
      [&](TPDFPage& p) { p.TextOut("a", 10, 10, nan); },
      [&](TPDFPage& p) { p.SetHorizontalScaling(inf); },
      [&](TPDFPage& p) { p.SetCharSpacing(nan); },
      [&](TPDFPage& p) { p.SetWordSpacing(inf); },
      [&](TPDFPage& p) { p.PtTextOutWidths("ab", 10, 10, 0, badWidths); },
  };
  for (const auto& call : calls) {
    const auto before = Page().Content();
    EXPECT_THROW(call(Page()), pdf::TPDFException);
    EXPECT_EQ(Page().Content(), before);
    EXPECT_EQ(Page().FontSize(), 8);
  }
}

}  // namespace
