// Embedded TrueType subsets, as readers take them: for a table of faces and texts, each written
// through the composite (Unicode) path and the single-byte (WinAnsi) path, the font program is
// checked table by table against the face it came from (check_font_program.py, with fontTools);
// pdffonts must list it as an embedded subset with its tag, pdftotext must give the text back,
// qpdf must accept the file, and the page rendered by poppler and by mupdf must look like the same
// text shown from the installed face (the font left out of the file). Protected files (RC4
// 128-bit, AES-256) carry the font program and ToUnicode encrypted, readable with the password
// only. The checker itself is shown to catch each kind of damage (check_font_program_test.py).
//
// The faces: Liberation Sans and Serif, DejaVu Sans, WenQuanYi Micro Hei (both faces of the
// collection), and small faces made for the test (make_subset_fixtures.py): composites nested two
// and three deep, a glyph two characters share, odd outline lengths behind a long 'loca', a
// symbol-only character map, no hinting tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Fonts.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/Fonts.h"
#include "tests/pdf/FontTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ShellQuote;

// testsupport::Run, under a name the test bodies can call (gtest's Test has a Run of its own).
testsupport::CommandResult Shell(const std::string& line) {
  return testsupport::Run(line);
}

constexpr const char* kPython = "/usr/bin/python3";
const std::filesystem::path kHere = std::filesystem::path(__FILE__).parent_path();
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// How the text reaches the page. Wide text shows its WinAnsi characters with the face's
// single-byte font and the others with its composite font, so a file may hold both; single-byte
// text (in WinAnsi) uses the single-byte font alone.
enum class Path { kWideText, kAnsiText };
enum class Protection { kNone, kRc4, kAes };

// The faces made for the test, with a fontconfig setup that adds them to the installed ones, so a
// reader finds them by name when the file leaves them out.
struct Fixtures {
  std::string folder;
  std::string fontconfigFile;
};

// A fontconfig rule that reads a family name with the style spelled out, as the writer names a
// styled face it leaves out of the file ("DejaVu Sans Bold"), as the family in that style; poppler
// asks fontconfig for the name as it stands and would otherwise draw the plain face.
std::string StyleRule(const std::string& name, const std::string& family,
                      const std::string& property, const std::string& value) {
  std::string rule = "  <match target=\"pattern\">\n";
  rule += "    <test name=\"family\"><string>" + name + "</string></test>\n";
  rule += "    <edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>" + family;
  rule += "</string></edit>\n";
  rule += "    <edit name=\"" + property + "\" mode=\"assign\"><const>" + value;
  rule += "</const></edit>\n  </match>\n";
  return rule;
}

// The installed faces, the made ones, and the styled names of the table's styled rows.
std::string FontconfigSetup(const std::string& folder) {
  std::string conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n";
  conf += "<fontconfig>\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n";
  conf += "  <dir>" + folder + "</dir>\n";
  conf += "  <cachedir>" + fonttest::OwnPath("fontconfig-cache") + "</cachedir>\n";
  conf += StyleRule("DejaVu Sans Bold", "DejaVu Sans", "weight", "bold");
  conf += StyleRule("Liberation Serif Italic", "Liberation Serif", "slant", "italic");
  return conf + "</fontconfig>\n";
}

const Fixtures& MadeFaces() {
  static const Fixtures fixtures = [] {
    Fixtures f;
    f.folder = fonttest::OwnPath("faces");
    const auto made = Shell(std::string(kPython) + " " +
                            ShellQuote((kHere / "make_subset_fixtures.py").string()) + " " +
                            ShellQuote(f.folder) + " 2>&1");
    if (made.status != 0) ADD_FAILURE() << "making the test faces failed: " << made.output;
    f.fontconfigFile = fonttest::OwnPath("fonts.conf");
    testsupport::WriteFile(f.fontconfigFile, FontconfigSetup(f.folder));
    return f;
  }();
  return fixtures;
}

std::shared_ptr<const platform::FontServices> Services() {
  static const std::shared_ptr<const platform::FontServices> services =
      platform::FontServicesForFiles({"/usr/share/fonts/truetype/liberation2",
                                      "/usr/share/fonts/truetype/dejavu",
                                      "/usr/share/fonts/truetype/wqy", MadeFaces().folder});
  return services;
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string WithoutSpaces(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') out += c;
  }
  return out;
}

// 250 different characters DejaVu Sans covers that WinAnsi lacks (so all go to the composite
// font), none of them a space: the ToUnicode CMap then needs blocks of 100, 100 and 50 lines.
std::u16string TwoHundredFiftyCharacters() {
  std::u16string text;
  auto range = [&](char16_t first, char16_t last) {
    for (char16_t c = first; c <= last; ++c) {
      if (!pdf::IsWinAnsiChar(c)) text += c;
    }
  };
  range(0x100, 0x17F);  // Latin Extended-A: 128 less the 7 WinAnsi has
  range(0x391, 0x3A1);  // Greek: 17 capitals
  range(0x3A3, 0x3A9);  // 7 more
  range(0x3B1, 0x3C9);  // 25 small letters
  range(0x400, 0x44F);  // Cyrillic: 80
  return text;
}

struct Case {
  const char* name;
  const char* family;  // as the page asks for it
  pdf::TFontStyle style;
  // The file the font services answer the family with; for one of make_subset_fixtures.py's
  // faces (madeFace), its name in their folder, which exists once the first test has run.
  std::string faceFile;
  int faceIndex;
  Path path;
  std::u16string text;
  Protection protection = Protection::kNone;
  const char* blocks = nullptr;  // expected ToUnicode block sizes, when the case is about them
  bool madeFace = false;         // one of make_subset_fixtures.py's faces
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}

std::string FaceFile(const Case& c) {
  return c.madeFace ? MadeFaces().folder + "/" + c.faceFile : c.faceFile;
}

std::vector<Case> Cases() {
  const std::u16string latin = u"Sphinx of black quartz, judge my vow! 0123456789";
  const std::u16string ansi = u"Grüße aus Köln: Crème brûlée à 5 € — «très» ½";
  const std::u16string greek = u"Ξεσκεπάζω την ψυχοφθόρα βδελυγμία";
  const std::u16string cyrillic = u"Съешь же ещё этих мягких французских булок";
  const std::u16string cjk = u"中文字体测试：天地玄黄，宇宙洪荒。日月盈昃";
  const std::string sans = kLiberation + "LiberationSans-Regular.ttf";
  const std::string serif = kLiberation + "LiberationSerif-Regular.ttf";
  const std::string dejavu = kDejaVu + "DejaVuSans.ttf";
  const auto none = Protection::kNone;
  const auto wide = Path::kWideText;
  const auto ansiText = Path::kAnsiText;
  return {
      {"CompositeOneCharacter", "DejaVu Sans", 0, dejavu, 0, wide, u"Ж"},
      {"SingleByteOneCharacter", "Liberation Sans", 0, sans, 0, ansiText, u"A"},
      {"CompositeTwoHundredFifty", "DejaVu Sans", 0, dejavu, 0, wide, TwoHundredFiftyCharacters(),
       none, "100,100,50"},
      {"WideTextInWinAnsi", "Liberation Serif", 0, serif, 0, wide, latin + u" " + ansi},
      {"SingleByteLatin", "Liberation Sans", 0, sans, 0, ansiText, latin + u" " + ansi},
      {"SingleByteSerif", "Liberation Serif", 0, serif, 0, ansiText, ansi},
      {"CompositeGreek", "DejaVu Sans", 0, dejavu, 0, wide, greek},
      {"CompositeCyrillic", "Liberation Serif", 0, serif, 0, wide, cyrillic},
      {"BothFontsMixedScripts", "DejaVu Sans", 0, dejavu, 0, wide,
       latin + u" " + greek + u" " + cyrillic},
      {"BothFontsCjkCollectionFace", "WenQuanYi Micro Hei", 0, kWqy, 0, wide, cjk + u" Latin"},
      {"CompositeCollectionSecondFace", "WenQuanYi Micro Hei Mono", 0, kWqy, 1, wide, cjk},
      {"BothFontsNestedComposites", "Subset Nested Composites", 0, "nested-composites.ttf", 0, wide,
       u"ǞǟȪǻ Aä Ö å xyz", none, nullptr, true},
      {"SingleByteNestedComposites", "Subset Nested Composites", 0, "nested-composites.ttf", 0,
       ansiText, u"Aä Ö å xyz", none, nullptr, true},
      {"SingleByteSharedGlyph", "Subset Nested Composites", 0, "nested-composites.ttf", 0, ansiText,
       u"ab-cd\u00ADef", none, nullptr, true},
      {"BothFontsOddGlyphLengths", "Subset Odd Lengths", 0, "odd-glyph-lengths.ttf", 0, wide,
       u"Odd ä Ö ǞǟȪǻ lengths", none, nullptr, true},
      {"SingleByteOddGlyphLengths", "Subset Odd Lengths", 0, "odd-glyph-lengths.ttf", 0, ansiText,
       u"Odd ä Ö lengths 42", none, nullptr, true},
      {"CompositeSymbolMap", "Subset Symbol Map", 0, "symbol-cmap.ttf", 0, wide,
       u"\uF041\uF042\uF043\uF020\uF061\uF062", none, nullptr, true},
      {"SingleByteSymbolMap", "Subset Symbol Map", 0, "symbol-cmap.ttf", 0, ansiText, u"ABC abc",
       none, nullptr, true},
      {"BothFontsNoHintingTables", "Subset Unhinted Sans", 0, "unhinted-sans.ttf", 0, wide,
       latin + u" " + greek, none, nullptr, true},
      {"SingleByteNoHintingTables", "Subset Unhinted Sans", 0, "unhinted-sans.ttf", 0, ansiText,
       ansi, none, nullptr, true},
      {"BothFontsProtectedRc4", "DejaVu Sans", 0, dejavu, 0, wide, latin + u" " + cyrillic,
       Protection::kRc4},
      {"CompositeProtectedAes", "DejaVu Sans", 0, dejavu, 0, wide, cyrillic + u" " + greek,
       Protection::kAes},
      {"SingleByteProtectedRc4", "Liberation Sans", 0, sans, 0, ansiText, ansi, Protection::kRc4},
      {"SingleByteProtectedAes", "Liberation Serif", 0, serif, 0, ansiText, latin,
       Protection::kAes},
      {"BothFontsBold", "DejaVu Sans", pdf::fsBold, kDejaVu + "DejaVuSans-Bold.ttf", 0, wide,
       greek + u" " + latin},
      {"SingleByteItalic", "Liberation Serif", pdf::fsItalic,
       kLiberation + "LiberationSerif-Italic.ttf", 0, ansiText, ansi},
  };
}

constexpr const char* kUserPassword = "leaf-user";
constexpr const char* kOwnerPassword = "leaf-owner";

// The text in lines of at most 25 characters, each shown at its own place on a 500 x 400 point
// page, through the path the case is about; returns the file's path.
std::string Write(const Case& c, bool embedded) {
  pdf::TPDFDocument doc;
  doc.SetFontServices(Services());
  if (!embedded) doc.SetNonEmbeddedFont({c.family});
  if (c.protection != Protection::kNone) {
    doc.SetProtectionKeyLength(c.protection == Protection::kAes ? pdf::klAES256 : pdf::kl128);
    doc.SetProtectionEnabled(true);
    doc.SetUserPassword(kUserPassword);
    doc.SetOwnerPassword(kOwnerPassword);
  }
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.StartGeneration();
  pdf::TPDFPage& page = *doc.CurrentPage();
  page.SetWidth(500);
  page.SetHeight(400);
  page.SetActiveFont(c.family, c.style, 16);
  double y = 20;
  for (size_t start = 0; start < c.text.size(); start += 25, y += 24) {
    const std::u16string line = c.text.substr(start, 25);
    if (c.path == Path::kWideText) {
      page.WideTextOut(line, 20, y);
    } else {
      std::string bytes;
      for (char16_t u : line) bytes += static_cast<char>(pdf::UnicodeToWinAnsi(u));
      page.TextOut(bytes, 20, y);
    }
  }
  doc.FinishGeneration();
  const std::string path =
      fonttest::OwnPath(std::string(c.name) + (embedded ? "" : "-installed") + ".pdf");
  testsupport::WriteFile(path, out.str());
  return path;
}

std::string Password(const Case& c) {
  return c.protection == Protection::kNone ? "" : kUserPassword;
}

// A grey rendering of the first page at 100 dpi by "poppler" or "mupdf", into `out`.pgm; the
// reader's fontconfig also sees the made faces.
testsupport::Raster Render(const std::string& reader, const std::string& pdfPath,
                           const std::string& password, const std::string& out) {
  const std::string env = "FONTCONFIG_FILE=" + ShellQuote(MadeFaces().fontconfigFile) + " ";
  std::string command;
  if (reader == "poppler") {
    command = env + "pdftoppm -r 100 -gray -singlefile" +
              (password.empty() ? "" : " -upw " + ShellQuote(password)) + " " +
              ShellQuote(pdfPath) + " " + ShellQuote(out);
  } else {
    command = env + "mutool draw -q -r 100 -c gray" +
              (password.empty() ? "" : " -p " + ShellQuote(password)) + " -o " +
              ShellQuote(out + ".pgm") + " " + ShellQuote(pdfPath) + " 1";
  }
  const auto run = Shell(command + " 2>&1");
  if (run.status != 0) {
    ADD_FAILURE() << reader << " could not render " << pdfPath << ": " << run.output;
    return {};
  }
  return testsupport::ReadPnm(out + ".pgm");
}

// How far two renderings of the same page differ. Readers smooth edges differently and may place
// a glyph a pixel apart, so a pixel only counts as different when no pixel of the other rendering
// within one pixel of it comes within 96 grey levels; the count of such pixels, both ways, is
// given as a share of the ink (pixels darker than mid-grey) in both.
struct Difference {
  double share = 1;  // different pixels ÷ ink pixels
  size_t ink = 0;    // ink pixels of the first rendering
};
Difference Compare(const testsupport::Raster& a, const testsupport::Raster& b) {
  Difference d;
  if (a.width != b.width || a.height != b.height || a.components != 1 || b.components != 1 ||
      a.samples.empty()) {
    return d;
  }
  auto unmatched = [&](const testsupport::Raster& x, const testsupport::Raster& y, size_t& ink) {
    size_t count = 0;
    for (int row = 0; row < x.height; ++row) {
      for (int col = 0; col < x.width; ++col) {
        const int v = x.samples[size_t(row) * size_t(x.width) + size_t(col)];
        if (v < 128) ++ink;
        bool near = false;
        for (int dr = -1; dr <= 1 && !near; ++dr) {
          for (int dc = -1; dc <= 1 && !near; ++dc) {
            const int r = row + dr;
            const int c = col + dc;
            if (r < 0 || c < 0 || r >= y.height || c >= y.width) continue;
            near = std::abs(v - int(y.samples[size_t(r) * size_t(y.width) + size_t(c)])) <= 96;
          }
        }
        if (!near) ++count;
      }
    }
    return count;
  };
  size_t inkA = 0;
  size_t inkB = 0;
  const size_t different = unmatched(a, b, inkA) + unmatched(b, a, inkB);
  d.ink = inkA;
  d.share = inkA + inkB == 0 ? 1.0 : double(different) / double(inkA + inkB);
  return d;
}

class EmbeddedSubsetTest : public ::testing::TestWithParam<Case> {};

TEST_P(EmbeddedSubsetTest, FontProgramMatchesTheFace) {
  const Case& c = GetParam();
  const std::string pdfPath = Write(c, true);
  const std::string password = Password(c);

  std::string check = std::string(kPython) + " " +
                      ShellQuote((kHere / "check_font_program.py").string()) + " " +
                      ShellQuote(pdfPath) + " " + ShellQuote(FaceFile(c)) + " " +
                      std::to_string(c.faceIndex) + " " + Hex(Utf8(c.text));
  if (!password.empty()) check += " --password " + ShellQuote(password);
  if (c.blocks != nullptr) check += std::string(" --blocks ") + c.blocks;
  const auto checked = Shell(check + " 2>&1");
  EXPECT_EQ(checked.status, 0) << checked.output;

  const auto accepted = testsupport::QpdfCheck(pdfPath, password);
  EXPECT_EQ(accepted.status, 0) << accepted.output;

  // pdffonts: "name type encoding emb sub uni object ID" under a line of dashes; every font
  // must be an embedded subset, its name tagged "ABCDEF+".
  const auto fonts = Shell("pdffonts" + (password.empty() ? "" : " -upw " + ShellQuote(password)) +
                           " " + ShellQuote(pdfPath) + " 2>&1");
  EXPECT_EQ(fonts.status, 0) << fonts.output;
  static const std::regex subsetLine(R"(^[A-Z]{6}\+\S+\s.*\syes\s+yes\s+(yes|no)\s+\d+\s+0\s*$)");
  int listed = 0;
  int subsets = 0;
  bool table = false;
  std::istringstream lines(fonts.output);
  for (std::string line; std::getline(lines, line);) {
    if (table && !line.empty()) {
      ++listed;
      if (std::regex_match(line, subsetLine)) ++subsets;
    }
    table = table || line.starts_with("----");
  }
  EXPECT_GT(listed, 0) << fonts.output;
  EXPECT_EQ(subsets, listed) << "pdffonts lists a font that is no tagged, embedded subset:\n"
                             << fonts.output;

  const auto text =
      Shell("pdftotext -enc UTF-8" + (password.empty() ? "" : " -upw " + ShellQuote(password)) +
            " " + ShellQuote(pdfPath) + " - 2>&1");
  // poppler gives the soft hyphen, which WinAnsi names "hyphen", as a hyphen.
  std::u16string expected = c.text;
  std::replace(expected.begin(), expected.end(), u'\u00AD', u'-');
  EXPECT_EQ(WithoutSpaces(text.output), WithoutSpaces(Utf8(expected)));
}

// The embedded subset draws what the installed face draws: poppler and mupdf on the file with the
// font embedded against poppler on the file that leaves it out (poppler then takes the face
// through fontconfig, which is pointed at the made faces too; mupdf would substitute fonts of its
// own). The same rasteriser on the same outlines gives the same pixels, so poppler is held to 1%
// of the text's pixels; mupdf smooths and places glyphs a little differently, so 5%. A wrong or
// missing glyph costs far more than either.
TEST_P(EmbeddedSubsetTest, RendersLikeTheInstalledFace) {
  const Case& c = GetParam();
  const std::string embedded = Write(c, true);
  const std::string installed = Write(c, false);
  const std::string password = Password(c);
  const std::string base = fonttest::OwnPath(std::string(c.name) + "-render");
  const auto reference = Render("poppler", installed, password, base + "-installed");
  const auto poppler = Render("poppler", embedded, password, base + "-poppler");
  const auto mupdf = Render("mupdf", embedded, password, base + "-mupdf");
  const struct {
    const char* reader;
    const testsupport::Raster* raster;
    double tolerance;
  } rows[] = {{"poppler", &poppler, 0.01}, {"mupdf", &mupdf, 0.05}};
  for (const auto& [reader, raster, tolerance] : rows) {
    const Difference d = Compare(reference, *raster);
    EXPECT_GT(d.ink, 20u) << "the installed face drew no text";
    EXPECT_LT(d.share, tolerance) << reader << ": " << d.share * 100
                                  << "% of the text's pixels differ from the installed face's";
  }
}

INSTANTIATE_TEST_SUITE_P(FacesAndTexts, EmbeddedSubsetTest, ::testing::ValuesIn(Cases()),
                         [](const auto& row) { return std::string(row.param.name); });

// The checker is only worth its passes if it fails on damage: sound subsets made by fontTools pass
// it, and each kind of damage done to them is caught with its own message.
TEST(FontProgramCheckerTest, PassesSoundSubsetsAndFlagsEachDamage) {
  const auto run = Shell(std::string(kPython) + " " +
                         ShellQuote((kHere / "check_font_program_test.py").string()) + " " +
                         ShellQuote(fonttest::OwnPath("checker-cases")) + " 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
}

// Without the password neither reader shows the page of a protected file.
TEST(EmbeddedSubsetProtectionTest, ReadersRefuseWithoutThePassword) {
  for (const Case& c : Cases()) {
    if (c.protection == Protection::kNone) continue;
    const std::string path = Write(c, true);
    EXPECT_NE(Shell("pdftoppm -r 10 " + ShellQuote(path) + " " + ShellQuote(path + "-x") + " 2>&1")
                  .status,
              0)
        << c.name;
    EXPECT_NE(Shell("mutool draw -q -r 10 -o " + ShellQuote(path + "-x.png") + " " +
                    ShellQuote(path) + " 2>&1")
                  .status,
              0)
        << c.name;
  }
}

}  // namespace
