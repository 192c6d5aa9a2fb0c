// The font registry's answers to requests, the WinAnsi conversions and the font dictionaries,
// read back by poppler (pdffonts, pdftotext) and qpdf.
#include "photoleaf/pdf/Fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "pdf/TrueType.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"
#include "tests/pdf/FontTestSupport.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/TestSupport.h"

namespace {

using fonttest::OwnPath;
using fonttest::TestFonts;

using pdf::TPDFDocument;

// Counts overlapping matches too, since each search restarts one character past the previous hit:
// "aaa" holds "aa" twice, at 0 and at 1.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each test owns a fresh document writing into an in-memory stream; options the document fixes at
// generation start must be set before Start is called.
class FontsTest : public ::testing::Test {
 protected:
  // Font services and the output stream go in before StartGeneration; SetFontServices throws once
  // generation has started, as a later test checks, so this order is required.
  void Start() {
    doc_.SetFontServices(TestFonts());
    doc_.SetOutputStream(&out_);
    doc_.StartGeneration();
  }
  // The current page, by reference; it is usable only between Start and the end of generation.
  pdf::TPDFPage& Page() { return *doc_.CurrentPage(); }
  // Finishes the file and returns the named tool's output on it.
  std::string Finish(const std::string& tool) {
    doc_.FinishGeneration();
    const std::string path = OwnPath("fonts-test.pdf");
    testsupport::WriteFile(path, out_.str());
    testsupport::ExpectQpdfAccepts(out_.str());
    const auto result = testsupport::Run(tool + " " + testsupport::ShellQuote(path) + " -");
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
  }
  // Ends generation, writes the bytes to this test's own fonts-test.pdf, has qpdf check them, and
  // returns the pdffonts listing; later pdftotext and mutool runs in the same test read that same
  // path, so this must come first.
  std::string PdfFonts() {
    doc_.FinishGeneration();
    const std::string path = OwnPath("fonts-test.pdf");
    testsupport::WriteFile(path, out_.str());
    testsupport::ExpectQpdfAccepts(out_.str());
    return testsupport::Run("pdffonts " + testsupport::ShellQuote(path)).output;
  }

  TPDFDocument doc_;
  std::ostringstream out_;
};

TEST(WinAnsiTest, ConversionsFollowWindows1252) {
  struct Case {
    char16_t u;
    bool winAnsi;
    uint8_t code;
  };
  // Each case gives a character, whether WinAnsi holds it, and its code; characters outside the
  // encoding convert to 0, and 0x81 converts to itself.
  const Case cases[] = {{0x41, true, 0x41},   {0xE9, true, 0xE9}, {0xFF, true, 0xFF},
                        {0x20AC, true, 0x80}, {0x81, true, 0x81}, {0x2122, true, 0x99},
                        {0x100, false, 0},    {0x20AD, false, 0}, {0x3A9, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(pdf::IsWinAnsiChar(c.u), c.winAnsi) << int(c.u);
    EXPECT_EQ(pdf::UnicodeToWinAnsi(c.u), c.code) << int(c.u);
  }
  EXPECT_EQ(pdf::WinAnsiToUnicode(0x8C), 0x0152);
  // All 256 codes must survive a trip to Unicode and back, so no two codes may share one
  // character.
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(pdf::UnicodeToWinAnsi(pdf::WinAnsiToUnicode(static_cast<uint8_t>(code))), code);
  }
}

// Resource names are handed out in request order, so the order of the cases matters: standard
// faces take fixed F names, and each new TrueType entry takes the next TT number.
TEST_F(FontsTest, RequestsGiveTheExpectedEntries) {
  Start();
  auto& fonts = doc_.Fonts();
  struct Case {
    const char* name;
    pdf::TFontStyle style;
    bool unicode;
    const char* resource;
    const char* fontName;
  };
  // As the expected names show, standard families sit in blocks of four (Helvetica F0, Times F4,
  // Courier from F8), with bold adding 1 and italic 2. Underline and strike-out leave the name
  // unchanged, name matching ignores case, and an unknown face falls back to Helvetica in the
  // requested style. One face asked for with and without unicode gives two entries (TT3, TT4).
  const Case cases[] = {
      {"helvetica", 0, false, "F0", "Helvetica"},
      {"HELVETICA", 0, false, "F0", "Helvetica"},
      {"Helvetica", pdf::fsBold | pdf::fsItalic, false, "F3", "Helvetica-BoldOblique"},
      {"Symbol", pdf::fsBold, false, "F12", "Symbol"},
      {"Times", pdf::fsUnderline, false, "F4", "Times-Roman"},
      {"Courier", pdf::fsStrikeOut | pdf::fsBold, false, "F9", "Courier-Bold"},
      {"Arial", pdf::fsBold, false, "TT1", "Liberation Sans"},
      {"No Such Face", pdf::fsItalic, false, "F2", "Helvetica-Oblique"},
      {"Helvetica", 0, true, "TT2", "Liberation Sans"},
      {"DejaVu Sans", 0, true, "TT3", "DejaVu Sans"},
      {"DejaVu Sans", 0, false, "TT4", "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    const pdf::TPDFFont& font = fonts.GetFont(c.name, c.style, c.unicode);
    EXPECT_EQ(font.ResourceName(), c.resource) << c.name;
    EXPECT_EQ(font.Name(), c.fontName) << c.name;
    EXPECT_EQ(font.Unicode(), c.unicode) << c.name;
  }
  // WenQuanYi Micro Hei is installed in its regular style only: bold italic falls back to it,
  // and a later request in bold finds that same entry.
  pdf::TPDFFont& regularOnly =
      fonts.GetFont("WenQuanYi Micro Hei", pdf::fsBold | pdf::fsItalic, false);
  // The entry keeps the face's own style, 0, not the requested bold italic.
  EXPECT_EQ(regularOnly.Style(), 0);
  // Compared by address: the fallback entry is reused, not duplicated.
  EXPECT_EQ(&fonts.GetFont("WenQuanYi Micro Hei", pdf::fsBold, false), &regularOnly);
  // TT5 follows the four TrueType entries created by the cases above.
  EXPECT_EQ(regularOnly.ResourceName(), "TT5");
}

TEST_F(FontsTest, FaceQueries) {
  Start();
  const auto& fonts = doc_.Fonts();
  std::string face = "arial";
  pdf::TFontStyle style = pdf::fsItalic;
  ASSERT_TRUE(fonts.FindTrueTypeFace(face, style));
  // On success the face is rewritten in place to the installed family, so "arial" becomes
  // Liberation Sans, and the style is kept.
  EXPECT_EQ(face, "Liberation Sans");
  EXPECT_EQ(style, pdf::fsItalic);
  face = "No Such Face";
  style = pdf::fsBold;
  EXPECT_FALSE(fonts.FindTrueTypeFace(face, style));
  // On failure both in-out arguments stay as they were.
  EXPECT_EQ(face, "No Such Face");
  EXPECT_EQ(style, pdf::fsBold);
  EXPECT_TRUE(fonts.IsTrueTypeFace("DejaVu Sans", platform::kAnsiCharset));
  EXPECT_FALSE(fonts.IsTrueTypeFace("No Such Face", platform::kAnsiCharset));
  // The test font set must hold a face for the Greek and the GB2312 character sets.
  EXPECT_FALSE(fonts.FaceForCharset(platform::kGreekCharset).empty());
  EXPECT_FALSE(fonts.FaceForCharset(platform::kGb2312Charset).empty());
}

TEST_F(FontsTest, EmulationAndNonEmbeddedList) {
  doc_.SetEmulateStandardFont(true);
  doc_.SetNonEmbeddedFont({"dejavu sans"});
  Start();
  // With emulation, Arial bold and Times New Roman map to the standard slots F1 and F4 instead of
  // TrueType entries.
  EXPECT_EQ(doc_.Fonts().GetFont("Arial", pdf::fsBold, false).ResourceName(), "F1");
  EXPECT_EQ(doc_.Fonts().GetFont("Times New Roman", 0, false).ResourceName(), "F4");
  // The non-embedded list matches regardless of case ("dejavu sans" covers DejaVu Sans) and
  // affects only the named face, not DejaVu Serif.
  EXPECT_FALSE(doc_.Fonts().GetFont("DejaVu Sans", 0, false).Embed());
  EXPECT_TRUE(doc_.Fonts().GetFont("DejaVu Serif", 0, false).Embed());
}

TEST_F(FontsTest, StandardFontsAreListedAndTextReadsBack) {
  Start();
  const char* families[] = {"Helvetica", "Times", "Courier"};
  int y = 40;
  for (const char* family : families) {
    // Styles 0 to 3 give the four variants of each family: twelve lines, 20 points apart.
    for (pdf::TFontStyle style = 0; style < 4; ++style) {
      Page().SetActiveFont(family, style, 12);
      Page().TextOut(std::string(family) + " " + std::to_string(style) + " caf\xE9", 40, y);
      y += 20;
    }
  }
  doc_.Fonts().GetFont("ZapfDingbats", 0, false);  // requested, never selected: not written
  const std::string listing = PdfFonts();
  // One name per family is checked; each variant was given text, so each should be listed.
  for (const char* name : {"Helvetica-BoldOblique", "Times-Roman", "Courier-Oblique"}) {
    EXPECT_NE(listing.find(name), std::string::npos) << listing;
  }
  EXPECT_EQ(listing.find("ZapfDingbats"), std::string::npos);
  EXPECT_NE(listing.find("Type 1"), std::string::npos);
  EXPECT_NE(listing.find("WinAnsi"), std::string::npos);
  const std::string path = OwnPath("fonts-test.pdf");
  // Reads the file PdfFonts wrote; the single-byte \xE9 in the source must come back as a two-byte
  // UTF-8 sequence.
  const std::string text =
      testsupport::Run("pdftotext -enc UTF-8 " + testsupport::ShellQuote(path) + " -").output;
  EXPECT_NE(text.find("Times 3 caf\xC3\xA9"), std::string::npos) << text;
  EXPECT_NE(text.find("Courier 0 caf\xC3\xA9"), std::string::npos) << text;
  const auto mupdf =
      testsupport::Run("mutool draw -q -o /dev/null " + testsupport::ShellQuote(path));
  EXPECT_EQ(mupdf.status, 0) << mupdf.output;
  // A zero exit status is not enough: any complaint mupdf prints also fails the test.
  EXPECT_EQ(testsupport::MupdfComplaints(mupdf.output), "") << mupdf.output;
}

TEST_F(FontsTest, TrueTypeAndUnicodeFontsReadBack) {
  Start();
  Page().SetActiveFont("DejaVu Sans", 0, 14);
  Page().TextOut("Single byte: AB", 40, 40);
  // One face serves both TextOut and WideTextOut, which pdffonts lists as a WinAnsi TrueType font
  // and a composite Identity-H font.
  Page().WideTextOut(u"Latin \u00E9t\u00E9 \u0393\u03B5\u03B9\u03AC \u041C\u0438\u0440", 40, 80);
  Page().SetActiveFont("WenQuanYi Micro Hei", 0, 14);
  Page().WideTextOut(u"\u4E2D\u6587\u6587\u5B57", 40, 120);
  const std::string listing = PdfFonts();
  // name, type, encoding, emb, sub, uni
  EXPECT_NE(listing.find("DejaVu Sans "), std::string::npos) << listing;
  // Matched with pdffonts' exact column padding, so the spacing in these strings must match the
  // tool's layout.
  EXPECT_NE(listing.find("TrueType          WinAnsi"), std::string::npos) << listing;
  // The composite font must be embedded, a subset, and carry a ToUnicode map: the three yes
  // columns.
  EXPECT_NE(listing.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos)
      << listing;
  const std::string path = OwnPath("fonts-test.pdf");
  const std::string text =
      testsupport::Run("pdftotext -enc UTF-8 " + testsupport::ShellQuote(path) + " -").output;
  EXPECT_NE(text.find("Single byte: AB"), std::string::npos) << text;
  EXPECT_NE(text.find("Latin \u00E9t\u00E9 \u0393\u03B5\u03B9\u03AC \u041C\u0438\u0440"),
            std::string::npos)
      << text;
  // Getting the CJK text back depends on the composite font's ToUnicode map.
  EXPECT_NE(text.find("\u4E2D\u6587\u6587\u5B57"), std::string::npos) << text;
  const auto mupdf =
      testsupport::Run("mutool draw -q -o /dev/null " + testsupport::ShellQuote(path));
  EXPECT_EQ(mupdf.status, 0) << mupdf.output;
  EXPECT_EQ(testsupport::MupdfComplaints(mupdf.output), "") << mupdf.output;
}

}  // namespace

namespace {

// The font dictionaries as written, for cases of used codes, names and encodings.
TEST_F(FontsTest, DictionariesAsWritten) {
  Start();
  auto& fonts = doc_.Fonts();
  Page().SetActiveFont("DejaVu Sans", 0, 10);
  Page().PtTextOut("AB", 10, 10, 0);
  // SelectedFont is captured right after each text call, so each reference names the font that
  // received that text.
  const pdf::TPDFFont& ab = *Page().SelectedFont();
  Page().SetActiveFont("DejaVu Serif", 0, 10);
  Page().PtTextOut("/01", 10, 30, 0);
  const pdf::TPDFFont& slashToOne = *Page().SelectedFont();
  Page().SetActiveFont("DejaVu Sans Mono", 0, 10);
  // Selected but given no text, so its dictionary is written with a minimal range and no font
  // program.
  Page().SelectFont(false);  // selected, never given text
  Page().SetActiveFont("Symbol", 0, 10);
  Page().PtTextOut("abc", 10, 50, 0);
  Page().SetActiveFont("Courier", 0, 10);
  Page().PtTextOut("abc", 10, 70, 0);
  Page().SetActiveFont("DejaVu Sans", 0, 10);
  Page().BeginTextAt(10, 90, 0);
  // BeginTextAt followed by ShowWideText sends a single wide character through the composite font.
  Page().ShowWideText(u"\u03A9");
  const pdf::TPDFFont& omega = *Page().SelectedFont();
  // The PDF name escapes each space as #20; this bold italic request resolves to Liberation Serif,
  // but because it is only requested, its dictionary is checked further down to be absent.
  EXPECT_EQ(fonts.GetFont("Times New Roman", pdf::fsBold | pdf::fsItalic, false).PdfFontName(),
            "Liberation#20Serif#20Bold#20Italic");

  // Widths are formatted with std::to_string so the expected text matches the writer byte for
  // byte.
  const auto w = [](const pdf::TPDFFont& font, uint8_t code) {
    return std::to_string(font.CodeWidth(code));
  };
  // The fonts are freed with the generation: everything read from them is taken first.
  const std::string abWidths = "/Widths [" + w(ab, 'A') + " " + w(ab, 'B') + " ]";
  // Three codes, 47 to 49; the expected text includes the line break the writer puts before the
  // third width.
  const std::string slashWidths = "/Widths [" + w(slashToOne, '/') + " " + w(slashToOne, '0') +
                                  " \r\n" + w(slashToOne, '1') + " ]";
  // A subset of one character also keeps the quotation mark, which then has its width too.
  const auto glyphWidth = [&omega](char16_t u) {
    return std::to_string(omega.TTFData()->GlyphOfCode(u)) + "[" +
           std::to_string(omega.TTFData()->WidthForChar(u)) + "]";
  };
  // Each /W entry is a glyph id followed by its width in brackets, with no separator: the
  // quotation mark, then omega.
  const std::string omegaW = "/W[" + glyphWidth(0x22) + glyphWidth(0x3A9) + "]\r\n";
  // From here on the fonts are gone; only the strings built above may be used.
  doc_.FinishGeneration();
  const std::string file = out_.str();
  auto has = [&](const std::string& text) {
    EXPECT_NE(file.find(text), std::string::npos) << text;
  };
  // FirstChar and LastChar bound the codes actually used, so A and B give 65 and 66; the + before
  // the name follows the subset tag.
  has("+DejaVu#20Sans\r\n/FirstChar 65\r\n/LastChar 66\r\n/Encoding /WinAnsiEncoding");
  has(abWidths);
  has("/FirstChar 47\r\n/LastChar 49");
  has(slashWidths);
  // A font given no text still gets a one-code range at the space, with width 0.
  has("/BaseFont /DejaVu#20Sans#20Mono\r\n/FirstChar 32\r\n/LastChar 32");
  has("/Widths [0 ]");
  has("/BaseFont /Symbol\r\n/FirstChar 32");
  // The standard font keeps the full range from 32 to 255, whatever text was shown.
  has("/BaseFont /Courier\r\n/Encoding /WinAnsiEncoding\r\n/FirstChar 32\r\n/LastChar 255");
  has("/Subtype /Type1");
  has("/Subtype /CIDFontType2");
  has(omegaW);
  has("/DW 1000");
  has("/Encoding /Identity-H");
  // These font descriptor values are matched as literal text.
  has("/Type /FontDescriptor\r\n/Ascent ");
  has("/CapHeight 666");
  has("/Flags 32");
  has("/StemV 87");
  // Programs for the two single-byte fonts given text and for the composite font; none for the
  // font given no text.
  EXPECT_EQ(Occurrences(file, "/FontFile2 "), 3u);
  // Only requested, never selected: this entry writes no dictionary.
  EXPECT_EQ(file.find("/BaseFont /Liberation#20Serif"), std::string::npos);  // never selected
  testsupport::ExpectQpdfAccepts(file);
}

// With protection, the font programs and the ToUnicode stream are encrypted for their own
// objects: qpdf decrypts them, and text still reads back and draws through them.
TEST_F(FontsTest, ProtectedTextReadsBack) {
  // Protection and the user password are set before Start, as the fixture requires.
  doc_.SetProtectionEnabled(true);
  doc_.SetUserPassword("user");
  Start();
  Page().SetActiveFont("DejaVu Sans", 0, 14);
  Page().WideTextOut(u"\u0393\u03B5\u03B9\u03AC \u041C\u0438\u0440 caf\u00E9", 40, 40);
  // A single-byte line as well, so text in both the single-byte font and the composite font has to
  // be read after decryption.
  Page().TextOut("Single byte \xC1", 40, 80);
  doc_.FinishGeneration();
  const std::string path = OwnPath("fonts-protected.pdf");
  testsupport::WriteFile(path, out_.str());
  // Every tool gets the user password: qpdf through this helper, pdftotext with -upw, mutool with
  // -p.
  testsupport::ExpectQpdfAccepts(out_.str(), "user");
  const std::string text =
      testsupport::Run("pdftotext -enc UTF-8 -upw user " + testsupport::ShellQuote(path) + " -")
          .output;
  EXPECT_NE(text.find("\u0393\u03B5\u03B9\u03AC \u041C\u0438\u0440 caf\u00E9"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Single byte \u00C1"), std::string::npos) << text;
  const auto mupdf =
      testsupport::Run("mutool draw -q -p user -o /dev/null " + testsupport::ShellQuote(path));
  EXPECT_EQ(mupdf.status, 0) << mupdf.output;
  EXPECT_EQ(testsupport::MupdfComplaints(mupdf.output), "") << mupdf.output;
}

}  // namespace

namespace {

// The single-byte widths (from the font services, by WinAnsi code) agree with the composite
// font's widths of the same characters (from the face's tables, by Unicode value), within the
// unit both round to.
TEST_F(FontsTest, SingleByteWidthsFollowWinAnsiCodes) {
  Start();
  // Font services are fixed once generation has started; replacing them throws.
  EXPECT_THROW(doc_.SetFontServices(TestFonts()), pdf::TPDFException);
  for (const char* face : {"DejaVu Sans", "Liberation Serif", "Liberation Mono"}) {
    const pdf::TPDFFont& single = doc_.Fonts().GetFont(face, 0, false);
    // The unicode request gives the composite entry, whose face tables give widths by Unicode
    // value.
    pdf::TTTFData& wide = *doc_.Fonts().GetFont(face, 0, true).TTFData();
    for (int code = 32; code < 256; ++code) {
      const char16_t u = pdf::WinAnsiToUnicode(static_cast<uint8_t>(code));
      // Glyph 0 means the face lacks the character, so there is no width to compare.
      if (wide.GlyphOfCode(u) == 0) continue;  // not in the face
      // A tolerance of 1 absorbs the rounding each path applies.
      EXPECT_NEAR(single.CodeWidth(static_cast<uint8_t>(code)), wide.WidthForChar(u), 1)
          << face << " code " << code;
    }
  }
}

}  // namespace

namespace {

// Embedded subsets: pdffonts lists them as embedded subsets (a six-letter tag before the name),
// a font in the non-embedded list keeps its plain name and no program; every program object
// gives its compressed and its own size; poppler and mupdf draw and read the text with the
// embedded glyphs, accented capitals (composite glyphs) included.
TEST_F(FontsTest, EmbeddedSubsetsReadBackAndDraw) {
  // Set before Start; Liberation Serif is then written by name only, with no program.
  doc_.SetNonEmbeddedFont({"Liberation Serif"});
  Start();
  Page().SetActiveFont("DejaVu Sans", 0, 14);
  Page().TextOut("Single byte: AB \xC1 caf\xE9", 40, 40);
  Page().WideTextOut(u"Wide: \u00C1 \u0393\u03B5\u03B9\u03AC", 40, 80);
  Page().SetActiveFont("Liberation Serif", 0, 14);
  Page().TextOut("Not embedded", 40, 120);
  const std::string listing = PdfFonts();
  const auto listed = [&listing](const std::string& pattern) {
    EXPECT_TRUE(std::regex_search(listing, std::regex(pattern))) << pattern << "\n" << listing;
  };
  // The pdffonts columns are emb, sub and uni: the single-byte subset is listed without a
  // ToUnicode map, and the composite one below with one.
  listed("\n[A-Z]{6}\\+DejaVu Sans +TrueType +WinAnsi +yes yes no ");
  listed("\n[A-Z]{6}\\+DejaVu Sans +CID TrueType +Identity-H +yes yes yes ");
  listed("\nLiberation Serif +TrueType +WinAnsi +no  no  no ");

  const std::string file = out_.str();
  // Only the two DejaVu entries carry a program.
  EXPECT_EQ(Occurrences(file, "/FontFile2 "), 2u);
  // Captures the object number, the compressed length (/Length) and the uncompressed length
  // (/Length1) from each program's header.
  const std::regex programKeys(
      "(\\d+) 0 obj\r\n<</Filter /FlateDecode /Length (\\d+) /Length1 (\\d+)\r\n");
  size_t programs = 0;
  for (auto it = std::sregex_iterator(file.begin(), file.end(), programKeys);
       it != std::sregex_iterator(); ++it, ++programs) {
    // StreamData takes the raw bytes of that object, so both declared lengths are checked against
    // real data.
    const std::string data = testsupport::StreamData(file, std::stoi((*it)[1]));
    EXPECT_EQ(data.size(), std::stoul((*it)[2]));
    const std::string program = testsupport::Inflate(data);
    EXPECT_EQ(program.size(), std::stoul((*it)[3]));
    // Each inflated program must start with the TrueType version tag 0x00010000.
    EXPECT_EQ(program.substr(0, 4), std::string("\0\1\0\0", 4));
  }
  // Exactly two headers matched, agreeing with the /FontFile2 count.
  EXPECT_EQ(programs, 2u);

  const std::string path = OwnPath("fonts-test.pdf");
  const std::string text =
      testsupport::Run("pdftotext -enc UTF-8 " + testsupport::ShellQuote(path) + " -").output;
  for (const char* line : {"Single byte: AB \u00C1 caf\u00E9",
                           "Wide: \u00C1 \u0393\u03B5\u03B9\u03AC", "Not embedded"}) {
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }
  const auto mupdf =
      testsupport::Run("mutool draw -q -o /dev/null " + testsupport::ShellQuote(path));
  EXPECT_EQ(mupdf.status, 0) << mupdf.output;
  EXPECT_EQ(testsupport::MupdfComplaints(mupdf.output), "") << mupdf.output;
  // Renders at 50 dpi into PNG files prefixed fonts-page; any warning pdftoppm prints fails the
  // empty-output check.
  const auto poppler = testsupport::Run("pdftoppm -r 50 -png " + testsupport::ShellQuote(path) +
                                        " " + testsupport::ShellQuote(OwnPath("fonts-page")));
  EXPECT_EQ(poppler.status, 0) << poppler.output;
  EXPECT_EQ(poppler.output, "");
}

// The tag follows the glyphs embedded: the same text gives the same tag, other text another.
TEST(FontSubsetTags, FollowTheTextShown) {
  // Builds a fresh document on each call, so runs share no state, and returns the tags in file
  // order.
  const auto tags = [](const std::string& single, const std::u16string& wide) {
    TPDFDocument doc;
    std::ostringstream out;
    doc.SetFontServices(TestFonts());
    doc.SetOutputStream(&out);
    doc.StartGeneration();
    doc.CurrentPage()->SetActiveFont("DejaVu Sans", 0, 12);
    doc.CurrentPage()->TextOut(single, 10, 10);
    doc.CurrentPage()->WideTextOut(wide, 10, 40);
    doc.FinishGeneration();
    std::vector<std::string> found;
    const std::string file = out.str();
    // Only FontName entries carrying a six-capital tag are collected: one for the single-byte
    // subset and one for the composite font.
    const std::regex name("/FontName /([A-Z]{6})\\+DejaVu#20Sans\r\n");
    for (auto it = std::sregex_iterator(file.begin(), file.end(), name);
         it != std::sregex_iterator(); ++it) {
      found.push_back((*it)[1]);
    }
    EXPECT_EQ(found.size(), 2u) << file;
    return found;
  };
  const std::vector<std::string> first = tags("Photoleaf", u"\u03A9\u03B1");
  // The same text twice must give the same tags, so a tag depends on the content alone.
  EXPECT_EQ(tags("Photoleaf", u"\u03A9\u03B1"), first);
  // Both the single-byte letters and the wide characters change here, so both tags are expected to
  // change.
  const std::vector<std::string> other = tags("Photoleaves", u"\u03A8\u03B1");
  // ASSERT stops the test before the indexing below if fewer than two tags were found.
  ASSERT_EQ(other.size(), 2u);
  EXPECT_NE(other[0], first[0]);
  EXPECT_NE(other[1], first[1]);
}

}  // namespace
