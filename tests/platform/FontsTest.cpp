// The font services: the installed faces and their character sets, families and their
// metric-compatible aliases, the face a request gets, and every table, metric and width checked
// against a second reading of the same font file (fontTools, font_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "photoleaf/platform/Fonts.h"
#include "tests/platform/ErrorText.h"
#include "tests/support/TestSupport.h"

namespace platform {
namespace {

using testsupport::Run;
using testsupport::ShellQuote;

const std::filesystem::path kReference =
    std::filesystem::path(__FILE__).parent_path() / "font_reference.py";

// fontTools is installed for the system's Python (python3-fonttools), whatever python3 comes
// first on the path.
std::string Reference(const std::vector<std::string>& args) {
  std::string command = "/usr/bin/python3 " + ShellQuote(kReference.string());
  for (const std::string& a : args) command += " " + ShellQuote(a);
  const testsupport::CommandResult result = Run(command);
  EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
  return result.output;
}

std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) values[line.substr(0, space)] = line.substr(space + 1);
  }
  return values;
}

std::string Hex(std::string_view utf8) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (const char c : utf8) {
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

const FontServices& System() {
  static const std::shared_ptr<const FontServices> services = SystemFontServices();
  return *services;
}

// The installed face stored in a file of this name (and collection index).
std::optional<FontFace> FaceInFile(const std::string& fileName, int index = 0) {
  for (const FontFace& f : System().Faces()) {
    if (f.file.filename() == fileName && f.index == index) return f;
  }
  return std::nullopt;
}

// The face in the file, opened at a size through a request for its own family and style.
ScaledFont OpenFile(const std::string& fileName, int index, int height, int width = 0,
                    Charset charset = kDefaultCharset) {
  const std::optional<FontFace> face = FaceInFile(fileName, index);
  if (!face) throw PlatformError("not installed: " + fileName);
  FontRequest request;
  request.family = face->family;
  request.weight = face->weight;
  request.italic = face->italic;
  request.height = height;
  request.width = width;
  request.charset = charset;
  ScaledFont font = System().Open(request);
  EXPECT_EQ(font.Face().file, face->file);
  EXPECT_EQ(font.Face().index, index);
  return font;
}

TEST(FontEnumeration, TheTestFacesAreListedWithFamilyStyleAndKind) {
  struct Case {
    const char* file;
    int index;
    const char* family;
    int weight;
    bool italic;
    bool trueType;
  };
  const Case cases[] = {
      {"LiberationSans-Regular.ttf", 0, "Liberation Sans", 400, false, true},
      {"LiberationSans-BoldItalic.ttf", 0, "Liberation Sans", 700, true, true},
      {"LiberationSerif-Bold.ttf", 0, "Liberation Serif", 700, false, true},
      {"LiberationMono-Italic.ttf", 0, "Liberation Mono", 400, true, true},
      {"DejaVuSans.ttf", 0, "DejaVu Sans", 400, false, true},
      // The family of its four basic styles; the wider typographic family is another name.
      {"DejaVuSansCondensed-Bold.ttf", 0, "DejaVu Sans Condensed", 700, false, true},
      {"wqy-microhei.ttc", 0, "WenQuanYi Micro Hei", 400, false, true},
      {"wqy-microhei.ttc", 1, "WenQuanYi Micro Hei Mono", 400, false, true},
      // OpenType with CFF outlines is not TrueType.
      {"NimbusSans-Italic.otf", 0, "Nimbus Sans", 400, true, false},
      {"NimbusRoman-Bold.otf", 0, "Nimbus Roman", 700, false, false},
  };
  for (const Case& c : cases) {
    const std::optional<FontFace> face = FaceInFile(c.file, c.index);
    ASSERT_TRUE(face) << c.file << " is not installed (scripts/install-deps.sh installs it)";
    EXPECT_EQ(face->family, c.family) << c.file;
    EXPECT_EQ(face->weight, c.weight) << c.file;
    EXPECT_EQ(face->italic, c.italic) << c.file;
    EXPECT_EQ(face->trueType, c.trueType) << c.file;
  }
  const std::vector<std::string> others = FaceInFile("DejaVuSansCondensed-Bold.ttf")->otherFamilies;
  EXPECT_NE(std::find(others.begin(), others.end(), "DejaVu Sans"), others.end());
}

TEST(FontEnumeration, TrueTypeMeansTheFaceHasAGlyfTable) {
  // Every installed face, whatever its file's name: TrueType exactly when fontTools finds 'glyf'.
  const std::vector<FontFace> faces = System().Faces();
  std::vector<std::string> args = {"glyf"};
  for (const FontFace& f : faces) args.push_back(f.file.string() + ":" + std::to_string(f.index));
  const std::map<std::string, std::string> glyf = KeyValues(Reference(args));
  ASSERT_EQ(glyf.size(), faces.size());
  for (const FontFace& f : faces) {
    const std::string key = f.file.string() + ":" + std::to_string(f.index);
    EXPECT_EQ(f.trueType, glyf.at(key) == "1") << key << " " << glyf.at(key);
  }
}

TEST(FontEnumeration, ReportedCharacterSetsAreCoveredByTheCharacterMap) {
  const std::map<Charset, std::string> samples = {
      {kAnsiCharset, "ÀÉÎÕÜßàéîõüÿ€Œœ"},
      {kShiftJisCharset, "あいうアイウ漢字"},
      {kHangulCharset, "한국어"},
      {kGb2312Charset, "中文简体"},
      {kBig5Charset, "中文繁體"},
      {kGreekCharset, "ΑΒΓΔαβγδ"},
      {kTurkishCharset, "ĞğİıŞş"},
      {kVietnameseCharset, "ĂăĐđƠơƯư"},
      {kHebrewCharset, "אבגד"},
      {kArabicCharset, "ابتث"},
      {kBalticCharset, "ĄąČčĖėĮįŠšŲųŪūŽž"},
      {kCyrillicCharset, "АБВабвЁё"},
      {kThaiCharset, "กขค"},
      {kEastEuropeCharset, "ĄąĆćĘęŁłŃńŐőŰű"},
  };
  for (const auto& [file, index] : std::vector<std::pair<std::string, int>>{
           {"LiberationSans-Regular.ttf", 0}, {"DejaVuSans.ttf", 0}, {"wqy-microhei.ttc", 0}}) {
    const std::optional<FontFace> face = FaceInFile(file, index);
    ASSERT_TRUE(face) << file;
    for (const Charset c : face->charsets) {
      ASSERT_TRUE(samples.count(c)) << file << " reports " << int{c};
      EXPECT_EQ(
          Reference({"covers", face->file.string(), std::to_string(index), Hex(samples.at(c))}),
          "\n")
          << file << " reports character set " << int{c} << " but lacks these";
    }
  }
  const std::vector<Charset> liberation = FaceInFile("LiberationSans-Regular.ttf")->charsets;
  for (const Charset c : {kShiftJisCharset, kGb2312Charset, kArabicCharset, kThaiCharset}) {
    EXPECT_EQ(std::count(liberation.begin(), liberation.end(), c), 0) << int{c};
  }
  const std::vector<Charset> chinese = FaceInFile("wqy-microhei.ttc")->charsets;
  EXPECT_TRUE(FaceInFile("wqy-microhei.ttc")->Covers(kGb2312Charset));
  EXPECT_TRUE(FaceInFile("wqy-microhei.ttc")->Covers(kBig5Charset));
  EXPECT_TRUE(FaceInFile("wqy-microhei.ttc")->Covers(kDefaultCharset));
}

TEST(FontFamilies, MissingFamiliesAreAnsweredByTheirMetricCompatibleAliases) {
  struct Case {
    const char* requested;
    const char* family;  // "" when nothing answers
  };
  const Case cases[] = {
      {"Arial", "Liberation Sans"},
      {"arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"Liberation Sans", "Liberation Sans"},
      {"dejavu sans condensed", "DejaVu Sans Condensed"},
      {"文泉驿微米黑", "WenQuanYi Micro Hei"},  // a translated name
      {"No Such Family", ""},
  };
  for (const Case& c : cases) {
    const std::vector<FontFace> faces = System().FamilyFaces(c.requested);
    if (*c.family == '\0') {
      EXPECT_TRUE(faces.empty()) << c.requested;
      continue;
    }
    ASSERT_FALSE(faces.empty()) << c.requested;
    for (const FontFace& f : faces) EXPECT_EQ(f.family, c.family) << c.requested;
    FontRequest request;
    request.family = c.requested;
    EXPECT_EQ(System().Open(request).Face().family, c.family) << c.requested;
  }
  // A character set the family does not cover leaves no face of it.
  EXPECT_TRUE(System().FamilyFaces("Arial", kShiftJisCharset).empty());
}

TEST(FontRequests, TheNearestStyleOfTheFamilyAnswers) {
  struct Case {
    const char* family;
    int weight;
    bool italic;
    const char* file;
  };
  const Case cases[] = {
      {"Arial", 400, false, "LiberationSans-Regular.ttf"},
      {"Arial", 700, true, "LiberationSans-BoldItalic.ttf"},
      {"Arial", 900, false, "LiberationSans-Bold.ttf"},
      {"Arial", 0, true, "LiberationSans-Italic.ttf"},
      {"Times New Roman", 600, false, "LiberationSerif-Bold.ttf"},
      {"DejaVu Sans", 700, true, "DejaVuSans-BoldOblique.ttf"},  // oblique counts as italic
      {"DejaVu Sans", 400, false, "DejaVuSans.ttf"},             // not the condensed face
      {"WenQuanYi Micro Hei", 700, true, "wqy-microhei.ttc"},    // one style only
  };
  for (const Case& c : cases) {
    FontRequest request;
    request.family = c.family;
    request.weight = c.weight;
    request.italic = c.italic;
    EXPECT_EQ(System().Open(request).Face().file.filename(), c.file) << c.family;
  }
}

TEST(FontRequests, AnUnknownFamilyGetsAFaceCoveringItsCharacterSet) {
  for (const Charset c : {kAnsiCharset, kShiftJisCharset, kGb2312Charset, kBig5Charset,
                          kHangulCharset, kCyrillicCharset, kGreekCharset}) {
    FontRequest request;
    request.family = "No Such Family";
    request.charset = c;
    const ScaledFont font = System().Open(request);
    EXPECT_TRUE(font.Face().Covers(c)) << int{c} << " " << font.Face().family;
    EXPECT_TRUE(font.Face().trueType) << int{c};
    EXPECT_EQ(font.CharacterSet(), c);
    const std::vector<FontFace> faces = System().CharsetFaces(c);
    ASSERT_FALSE(faces.empty()) << int{c};
    for (const FontFace& f : faces) EXPECT_TRUE(f.Covers(c)) << int{c} << " " << f.family;
  }
  // An installed family answers whatever the character set, so one name is always one face.
  FontRequest request;
  request.family = "Liberation Sans";
  request.charset = kShiftJisCharset;
  const ScaledFont font = System().Open(request);
  EXPECT_EQ(font.Face().family, "Liberation Sans");
  EXPECT_EQ(font.CharacterSet(), kAnsiCharset);  // the face's own character set
}

std::filesystem::path FileOf(const std::string& name, int index = 0) {
  const std::optional<FontFace> face = FaceInFile(name, index);
  if (!face) ADD_FAILURE() << name << " is not installed";
  return face ? face->file : std::filesystem::path();
}

TEST(FontRequests, ArialEndsAtTheBestSansSerifTrueTypeFaceWithoutItsAliases) {
  // No Liberation fonts: fontconfig's sans-serif choice among the TrueType faces answers, and
  // the CFF-based Nimbus Sans (a metric alias of Helvetica, near Arial) is passed over.
  const std::unique_ptr<FontServices> fonts =
      FontServicesForFiles({FileOf("DejaVuSans.ttf"), FileOf("DejaVuSerif.ttf"),
                            FileOf("NimbusSans-Regular.otf"), FileOf("wqy-microhei.ttc")});
  EXPECT_EQ(fonts->Faces().size(), 5u);
  EXPECT_EQ(
      FontServicesForFiles({FileOf("DejaVuSans.ttf"), FileOf("DejaVuSans.ttf")})->Faces().size(),
      1u);
  FontRequest request;
  request.family = "Arial";
  EXPECT_EQ(fonts->Open(request).Face().family, "DejaVu Sans");
  request.trueTypeOnly = false;
  EXPECT_EQ(fonts->Open(request).Face().family, "Nimbus Sans");
}

TEST(FontRequests, WithoutAnyTrueTypeFaceTheRequestFailsClearly) {
  const std::unique_ptr<FontServices> none = FontServicesForFiles({});
  const std::unique_ptr<FontServices> cffOnly =
      FontServicesForFiles({FileOf("NimbusSans-Regular.otf")});
  ASSERT_EQ(cffOnly->Faces().size(), 1u);
  EXPECT_FALSE(cffOnly->Faces()[0].trueType);
  FontRequest request;
  request.family = "Arial";
  for (const FontServices* fonts : {none.get(), cffOnly.get()}) {
    EXPECT_EQ(ErrorText([&] { fonts->Open(request); }).rfind("No TrueType font is installed", 0),
              0u);
  }
  request.trueTypeOnly = false;
  EXPECT_EQ(ErrorText([&] { none->Open(request); }).rfind("No font is installed", 0), 0u);
  // A caller that only measures may take the CFF face; it has sfnt tables but no 'glyf'.
  request.height = -1000;
  const ScaledFont font = cffOnly->Open(request);
  EXPECT_EQ(font.GetTextMetrics().pitchAndFamily & 0x04, 0);
  EXPECT_FALSE(font.Table(TableTag("glyf")));
  EXPECT_TRUE(font.Table(TableTag("CFF ")));
}

TEST(FontServicesForFiles, RefusesMissingPathsAndFilesThatAreNoFonts) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("notes.ttf"), "not a font at all");
  EXPECT_EQ(ErrorText([&] { FontServicesForFiles({dir.File("missing.ttf")}); }),
            "The font file or folder " + dir.File("missing.ttf") + " does not exist.");
  EXPECT_EQ(ErrorText([&] { FontServicesForFiles({dir.File("notes.ttf")}); }),
            "The file " + dir.File("notes.ttf") + " holds no font that can be read.");
}

TEST(FontRequests, SizesBeyondAnyPageAreRefused) {
  FontRequest request;
  request.family = "Arial";
  for (const int height : {-(1 << 21), 1 << 21}) {
    request.height = height;
    EXPECT_NE(ErrorText([&] { System().Open(request); }).find("out of range"), std::string::npos);
  }
}

// Every text and outline metric and a text extent, against fontTools' reading of the same face.
// Both sides scale with exact fractions and round halves away from zero, so the tolerance is
// zero: any difference is a difference in what was read or how it was scaled.
TEST(FontMetrics, MatchAnIndependentReadingOfTheTables) {
  struct Case {
    const char* file;
    int index;
    int height;
    int width;
  };
  const Case cases[] = {
      {"LiberationSans-Regular.ttf", 0, -1000, 0},  // the size the writer measures at
      {"LiberationSans-Regular.ttf", 0, 16, 0},     // a cell height
      {"LiberationSans-Regular.ttf", 0, -13, 0},
      {"LiberationSans-Bold.ttf", 0, -1000, 400},  // stretched to an average width
      {"LiberationSerif-Bold.ttf", 0, 37, 0},
      {"LiberationMono-Regular.ttf", 0, -1000, 0},  // fixed pitch
      {"DejaVuSans-BoldOblique.ttf", 0, -1000, 0},  // italic angle; no cap height in OS/2
      {"DejaVuSans.ttf", 0, 0, 0},                  // the default height
      {"wqy-microhei.ttc", 1, -1000, 0},            // second face of a collection
      {"wqy-microhei.ttc", 0, 24, 0},
  };
  const std::string text = "Hello, Wörld € 中文";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " height " + std::to_string(c.height) + " width " +
                 std::to_string(c.width));
    const ScaledFont font = OpenFile(c.file, c.index, c.height, c.width);
    const std::map<std::string, std::string> expected =
        KeyValues(Reference({"metrics", font.Face().file.string(), std::to_string(c.index),
                             std::to_string(c.height), std::to_string(c.width), Hex(text)}));
    const TextMetrics tm = font.GetTextMetrics();
    const OutlineMetrics om = font.GetOutlineMetrics();
    const std::u16string wide = u"Hello, Wörld € 中文";
    const TextSize extent = font.TextExtent(wide);
    const std::map<std::string, std::string> actual = {
        {"text.height", std::to_string(tm.height)},
        {"text.ascent", std::to_string(tm.ascent)},
        {"text.descent", std::to_string(tm.descent)},
        {"text.internalLeading", std::to_string(tm.internalLeading)},
        {"text.externalLeading", std::to_string(tm.externalLeading)},
        {"text.averageCharWidth", std::to_string(tm.averageCharWidth)},
        {"text.maxCharWidth", std::to_string(tm.maxCharWidth)},
        {"text.weight", std::to_string(tm.weight)},
        {"text.fixedPitch", tm.FixedPitch() ? "1" : "0"},
        {"text.firstChar", std::to_string(tm.firstChar)},
        {"text.lastChar", std::to_string(tm.lastChar)},
        {"outline.emSquare", std::to_string(om.emSquare)},
        {"outline.ascent", std::to_string(om.ascent)},
        {"outline.descent", std::to_string(om.descent)},
        {"outline.lineGap", std::to_string(om.lineGap)},
        {"outline.fontBox", std::to_string(om.fontBox.left) + " " + std::to_string(om.fontBox.top) +
                                " " + std::to_string(om.fontBox.right) + " " +
                                std::to_string(om.fontBox.bottom)},
        {"outline.italicAngle", std::to_string(om.italicAngle)},
        {"outline.capHeight", std::to_string(om.capHeight)},
        {"outline.xHeight", std::to_string(om.xHeight)},
        {"outline.stemV", std::to_string(om.stemV)},
        {"outline.macAscent", std::to_string(om.macAscent)},
        {"outline.macDescent", std::to_string(om.macDescent)},
        {"outline.underscoreSize", std::to_string(om.underscoreSize)},
        {"outline.underscorePosition", std::to_string(om.underscorePosition)},
        {"outline.strikeoutSize", std::to_string(om.strikeoutSize)},
        {"outline.strikeoutPosition", std::to_string(om.strikeoutPosition)},
        {"outline.embeddingRights", std::to_string(om.embeddingRights)},
        {"extent.width", std::to_string(extent.width)},
        {"extent.height", std::to_string(extent.height)},
    };
    for (const auto& [key, value] : actual) {
      if (key == "outline.italicAngle") {
        EXPECT_DOUBLE_EQ(om.italicAngle, std::stod(expected.at(key)));
      } else if (key == "outline.stemV" && !expected.count(key)) {
        continue;  // a stem drawn with curves: fontTools gives no straight-line measure
      } else {
        EXPECT_EQ(value, expected.count(key) ? expected.at(key) : "(none)") << key;
      }
    }
    // The cell height of a positive request is exactly what was asked for.
    if (c.height > 0) {
      EXPECT_EQ(tm.height, c.height);
    }
    EXPECT_EQ(om.text.height, tm.height);
  }
}

TEST(FontMetrics, AbcWidthsOfTheByteCodesMatchAnIndependentReading) {
  struct Case {
    const char* file;
    int index;
    int height;
    Charset charset;
    const char* codec;  // Python's name of the character set's code page
  };
  const Case cases[] = {
      {"LiberationSans-Regular.ttf", 0, -1000, kAnsiCharset, "cp1252"},
      {"LiberationSerif-Italic.ttf", 0, -1000, kGreekCharset, "cp1253"},
      {"DejaVuSans.ttf", 0, -37, kCyrillicCharset, "cp1251"},
      {"DejaVuSans-Bold.ttf", 0, 20, kEastEuropeCharset, "cp1250"},
      {"wqy-microhei.ttc", 0, -1000, kGb2312Charset, "gbk"},  // lead bytes: the missing glyph
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ScaledFont font = OpenFile(c.file, c.index, c.height, 0, c.charset);
    ASSERT_EQ(font.CharacterSet(), c.charset);
    std::istringstream expected(
        Reference({"abc", font.Face().file.string(), std::to_string(c.index),
                   std::to_string(c.height), "0", c.codec}));
    const std::array<AbcWidth, 256> widths = font.CodeAbcWidths();
    for (int code = 0; code < 256; ++code) {
      int number = -1;
      AbcWidth abc;
      expected >> number >> abc.a >> abc.b >> abc.c;
      ASSERT_EQ(number, code);
      EXPECT_EQ(widths[code], abc) << "code " << code;
      // A + B + C is the advance text extents add up.
      if (code >= 32 && code < 127) {
        EXPECT_EQ(font.TextExtent(std::string(1, static_cast<char>(code))).width,
                  widths[code].Advance());
      }
    }
  }
}

TEST(FontMetrics, NarrowTextIsReadInTheFontsCodePage) {
  const ScaledFont font = OpenFile("DejaVuSans.ttf", 0, -1000, 0, kCyrillicCharset);
  EXPECT_EQ(font.TextExtent(std::string("\xcf\xf0\xe8\xe2\xe5\xf2")),
            font.TextExtent(std::u16string(u"Привет")));
  // A character outside the Basic Multilingual Plane is one character, not two halves.
  const ScaledFont chinese = OpenFile("wqy-microhei.ttc", 0, -1000);
  EXPECT_EQ(chinese.TextExtent(std::u16string(u"\U0001F600")).width,
            chinese.CharAbcWidth(0x1F600).Advance());
}

TEST(FontTables, TablesByTagAreTheFacesOwnBytes) {
  struct Case {
    const char* file;
    int index;
    const char* tag;
    const char* expected;  // "same" or "absent"
  };
  const Case cases[] = {
      {"LiberationSans-Regular.ttf", 0, "head", "same"},
      {"LiberationSans-Regular.ttf", 0, "cmap", "same"},
      {"LiberationSans-Regular.ttf", 0, "glyf", "same"},
      {"LiberationSans-Regular.ttf", 0, "cvt ", "same"},
      {"LiberationSans-Regular.ttf", 0, "OS/2", "same"},
      {"LiberationSans-Regular.ttf", 0, "CFF ", "absent"},
      {"LiberationSans-Regular.ttf", 0, "vhea", "absent"},
      // Members of a collection: each its own name and metrics.
      {"wqy-microhei.ttc", 0, "name", "same"},
      {"wqy-microhei.ttc", 1, "name", "same"},
      {"wqy-microhei.ttc", 1, "hmtx", "same"},
      {"wqy-microhei.ttc", 1, "vhea", "same"},
      {"NimbusSans-Regular.otf", 0, "CFF ", "same"},
      {"NimbusSans-Regular.otf", 0, "glyf", "absent"},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    const std::optional<FontFace> face = FaceInFile(c.file, c.index);
    ASSERT_TRUE(face) << c.file;
    // Nimbus Sans is installed as Type 1 as well: the OpenType file is asked for on its own.
    const std::unique_ptr<FontServices> alone = FontServicesForFiles({face->file});
    FontRequest request;
    request.family = face->family;
    request.trueTypeOnly = face->trueType;
    const ScaledFont font = (face->trueType ? System() : *alone).Open(request);
    ASSERT_EQ(font.Face().file, face->file);
    const uint32_t tag = TableTag({c.tag[0], c.tag[1], c.tag[2], c.tag[3], '\0'});
    const std::optional<std::string> bytes = font.Table(tag);
    std::string got = "-";
    if (bytes) {
      got = dir.File("table.bin");
      testsupport::WriteFile(got, *bytes);
    }
    EXPECT_EQ(Reference({"table", face->file.string(), std::to_string(c.index), c.tag, got}),
              std::string(c.expected) + "\n")
        << c.file << " " << c.index << " " << c.tag;
  }
  const ScaledFont first = OpenFile("wqy-microhei.ttc", 0, -10);
  const ScaledFont second = OpenFile("wqy-microhei.ttc", 1, -10);
  EXPECT_NE(first.Table(TableTag("name")), second.Table(TableTag("name")));
}

TEST(FontTables, TheFontFileIsAStandaloneFontEvenForACollectionMember) {
  const ScaledFont plain = OpenFile("LiberationSans-Regular.ttf", 0, -10);
  EXPECT_EQ(plain.FontFile(), testsupport::ReadFile(plain.Face().file));

  testsupport::TempDir dir;
  const ScaledFont member = OpenFile("wqy-microhei.ttc", 1, -10);
  testsupport::WriteFile(dir.File("member.ttf"), member.FontFile());
  EXPECT_EQ(Reference({"sfnt", member.Face().file.string(), "1", dir.File("member.ttf")}), "ok\n");
}

TEST(FontSymbols, ASymbolFontIsReportedAndMeasuredThroughItsSymbolMap) {
  testsupport::TempDir dir;
  const std::string path = dir.File("symbols.ttf");
  Reference({"symbol-font", path});
  const std::unique_ptr<FontServices> fonts = FontServicesForFiles({path});
  ASSERT_EQ(fonts->Faces().size(), 1u);
  const FontFace face = fonts->Faces()[0];
  EXPECT_TRUE(face.symbol);
  EXPECT_TRUE(face.trueType);
  EXPECT_EQ(face.charsets, std::vector<Charset>{kSymbolCharset});
  FontRequest request;
  request.family = "Photoleaf Test Symbols";
  request.height = -1000;
  request.charset = kAnsiCharset;  // as the writer asks for every face
  const ScaledFont font = fonts->Open(request);
  EXPECT_EQ(font.CharacterSet(), kSymbolCharset);
  const std::array<AbcWidth, 256> widths = font.CodeAbcWidths();
  EXPECT_EQ(widths['A'], (AbcWidth{50, 600, 50}));   // U+F041 through code 0x41
  EXPECT_EQ(widths['B'], (AbcWidth{50, 100, 100}));  // U+F042
  EXPECT_EQ(widths['C'], (AbcWidth{50, 400, 50}));   // the missing glyph
  EXPECT_EQ(font.TextExtent(std::string("AB")).width, 950);
  EXPECT_EQ(font.GlyphIndex(0xF041), font.GlyphIndex(U'A'));
  EXPECT_EQ(font.PlaceCharacters(std::string("AB")).glyphs,
            (std::vector<uint32_t>{font.GlyphIndex(U'A'), font.GlyphIndex(U'B')}));
}

TEST(CharacterPlacement, ReshapesWhatOneGlyphPerCharacterCannotShow) {
  const ScaledFont font = OpenFile("DejaVuSans.ttf", 0, -1000);
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<char32_t> shown;  // the characters whose glyphs come out, left to right
  };
  const Case cases[] = {
      // A combining acute accent joins its letter: the composed letter's glyph.
      {"composed", u"Cafe\u0301", {U'C', U'a', U'f', U'\u00e9'}},
      // Hebrew is shown right to left: the last letter comes first.
      {"reordered", u"\u05d0\u05d1\u05d2", {U'\u05d2', U'\u05d1', U'\u05d0'}},
      // No kerning and no ligatures: plain Latin is one glyph per letter.
      {"plain", u"AV fi", {U'A', U'V', U' ', U'f', U'i'}},
  };
  for (const Case& c : cases) {
    const GlyphRun run = font.PlaceCharacters(c.text);
    ASSERT_EQ(run.glyphs.size(), c.shown.size()) << c.name;
    ASSERT_EQ(run.advances.size(), c.shown.size()) << c.name;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(run.glyphs[i], font.GlyphIndex(c.shown[i])) << c.name << " " << i;
      EXPECT_EQ(run.advances[i], font.CharAbcWidth(c.shown[i]).Advance()) << c.name << " " << i;
    }
  }
  // Arabic letters take their joining forms, not the isolated ones of the character map.
  const GlyphRun arabic = font.PlaceCharacters(std::u16string(u"\u0628\u0628"));
  ASSERT_EQ(arabic.glyphs.size(), 2u);
  for (const uint32_t glyph : arabic.glyphs) EXPECT_NE(glyph, font.GlyphIndex(0x0628));
  EXPECT_EQ(arabic.clusters, (std::vector<uint32_t>{1, 0}));
  // Bytes are read in the font's code page.
  const ScaledFont cyrillic = OpenFile("DejaVuSans.ttf", 0, -1000, 0, kCyrillicCharset);
  EXPECT_EQ(cyrillic.PlaceCharacters(std::string("\xcf\xf0\xe8")).glyphs,
            cyrillic.PlaceCharacters(std::u16string(u"При")).glyphs);
  EXPECT_TRUE(font.PlaceCharacters(std::u16string()).glyphs.empty());
}

}  // namespace
}  // namespace platform
