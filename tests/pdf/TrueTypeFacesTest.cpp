// The TrueType reader on installed faces (Liberation, DejaVu, and both faces of the WenQuanYi
// Micro Hei collection), checked against fontTools, which reads every table on its own: the whole
// character table, the widths, the face metrics, the /W array and ToUnicode CMap of a run of
// text. Then the glyph numbers, /W array and ToUnicode CMap go into a small PDF with the face
// embedded, and poppler and mupdf must give the text back and qpdf must accept the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/Format.h"
#include "pdf/TrueType.h"
#include "tests/support/TestSupport.h"

namespace {

using pdf::TTTFData;

// fontTools comes with Debian's python3-fonttools, a module of the system's interpreter.
constexpr const char* kPython = "/usr/bin/python3";

// Reads face `index` of the font file and a run of text (UTF-16 code units in hex, one argument
// each) and prints, one item a line:
//   face <units per em> <fixed pitch 0/1> <glyph count>
//   metrics <ascent> <descent> <cap height> <xMin> <yMin> <xMax> <yMax> <italic angle> <weight>
//           <fsType>
//   char <code> <glyph> <width>       for every character of the Unicode map, ascending
//   glyph <glyph>                     for every code unit of the text, as it is shown
//   widths <the /W array of the text>
//   tounicode <the ToUnicode CMap of the text, as hex>
// The map is the first Windows Unicode subtable, else the last Windows Symbol one; codes mapped
// to the missing glyph, 0xFFFF and surrogates are not characters; a character the face lacks is
// shown with the first one. Lengths are font units × 1000 ÷ units per em, truncated toward zero.
constexpr const char* kReference = R"PY(
import sys
from fontTools.ttLib import TTFont

path, index, units = sys.argv[1], int(sys.argv[2]), [int(u, 16) for u in sys.argv[3:]]
font = TTFont(path, fontNumber=index)
order = font.getGlyphOrder()
upem = font["head"].unitsPerEm
fixed = font["post"].isFixedPitch != 0

def scale(v):
    q = abs(v) * 1000 // upem
    return -q if v < 0 else q

subtable = None
for s in font["cmap"].tables:
    if (s.platformID, s.platEncID) == (3, 1):
        subtable = s
        break
    if (s.platformID, s.platEncID) == (3, 0):
        subtable = s
hmtx = font["hmtx"]
def width(gid):
    return hmtx[order[0] if fixed else order[gid]][0] * 1000 // upem

chars = sorted((code, font.getGlyphID(name)) for code, name in subtable.cmap.items()
               if code < 0xFFFF and not 0xD800 <= code <= 0xDFFF)
print("face", upem, int(fixed), font["maxp"].numGlyphs)
os2, head, post = font["OS/2"], font["head"], font["post"]
print("metrics", scale(os2.sTypoAscender), scale(os2.sTypoDescender),
      scale(os2.sCapHeight) if os2.version >= 2 else 0,
      scale(head.xMin), scale(head.yMin), scale(head.xMax), scale(head.yMax),
      repr(float(post.italicAngle)), os2.usWeightClass, os2.fsType)
for code, gid in chars:
    print("char", code, gid, width(gid))

glyph_of = dict(chars)
used = {}
for u in units:
    code = u if u in glyph_of else chars[0][0]
    used[code] = glyph_of[code]
    print("glyph", glyph_of[code])
print("widths", "[" + "".join("%d[%d]" % (g, width(g)) for c, g in sorted(used.items())) + "]")
lines = ["<%04X> <%04X>" % (g, c) for c, g in sorted(used.items())]
cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << \r"
        "/Registry (TT1+0) /Ordering (T42UV) /Supplement 0 >> def\r"
        "/CMapName /TT1+0 def\r/CMapType 2 def\r"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\r")
while True:
    block, lines = lines[:100], lines[100:]
    cmap += "%d beginbfchar\r" % len(block) + "".join(l + "\r" for l in block) + "endbfchar\r"
    if not lines:
        break
cmap += "endcmap CMapName currentdict /CMap defineresource pop end end"
print("tounicode", cmap.encode().hex())
)PY";

std::string Utf16Units(const std::u16string& text) {
  std::string args;
  for (char16_t unit : text) args += " " + pdf::WordToHex(unit);
  return args;
}

struct Reference {
  std::vector<std::string> face;  // units per em, fixed pitch, glyph count
  std::vector<std::string> metrics;
  std::vector<pdf::TCharEntry> chars;
  std::vector<uint16_t> glyphs;
  std::string widths;
  std::string toUnicode;
};

Reference RunReference(const std::string& path, int index, const std::u16string& text) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("reference.py"), kReference);
  const auto run = testsupport::Run(
      std::string(kPython) + " " + testsupport::ShellQuote(dir.File("reference.py")) + " " +
      testsupport::ShellQuote(path) + " " + std::to_string(index) + Utf16Units(text) + " 2>&1");
  Reference ref;
  if (run.status != 0) {
    ADD_FAILURE() << "fontTools reference failed: " << run.output;
    return ref;
  }
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    if (kind == "face") {
      ref.face = rest;
    } else if (kind == "metrics") {
      ref.metrics = rest;
    } else if (kind == "char") {
      ref.chars.push_back({static_cast<uint16_t>(std::stoul(rest[0])),
                           static_cast<uint16_t>(std::stoul(rest[1])),
                           static_cast<uint32_t>(std::stoul(rest[2])), false});
    } else if (kind == "glyph") {
      ref.glyphs.push_back(static_cast<uint16_t>(std::stoul(rest[0])));
    } else if (kind == "widths") {
      ref.widths = rest[0];
    } else if (kind == "tounicode") {
      for (size_t n = 0; n + 1 < rest[0].size(); n += 2) {
        ref.toUnicode += static_cast<char>(std::stoi(rest[0].substr(n, 2), nullptr, 16));
      }
    }
  }
  return ref;
}

bool HaveFontTools() {
  return testsupport::Run(std::string(kPython) + " -c 'import fontTools' 2>&1").status == 0;
}

struct FaceCase {
  const char* name;
  const char* path;
  int index;
  std::u16string text;  // includes a character the face lacks
};

const FaceCase kFaces[] = {
    {"LiberationSans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0,
     u"Velmora Photoleaf \u00DCn\u00EFc\u00F6d\u00E9 \u20AC 12,50 \u201Cok\u201D \u2014 "
     u"\u0141\u00F3d\u017A \u0391\u03B2\u03B3 \u0416\u0438\u0442\u044C \u4E2D"},
    {"LiberationMonoFixedPitch", "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf", 0,
     u"Fixed pitch: iiii WWWW \u00A9 2024 \u4E2D"},
    {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0,
     u"\u03A6\u03C9\u03C4\u03BF\u03B3\u03C1\u03B1\u03C6\u03AF\u03B1 \u2192 \u2211 \u221E "
     u"\u05E9\u05DC\u05D5\u05DD \u0E01 \uE000"},
    {"WenQuanYiMicroHei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0,
     u"\u76F8\u518C\u8F6C\u6362\u4E3A PDF \u6587\u4EF6\u3002\uAC00\uD55C \u0E01"},
    {"WenQuanYiMicroHeiMono", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 1,
     u"\u76F8\u518C Mono \u6587\u4EF6 \u0E01"},
};

class InstalledFace : public ::testing::TestWithParam<FaceCase> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(GetParam().path)) {
      GTEST_SKIP() << GetParam().path
                   << " is not installed (scripts/install-deps.sh installs fonts-liberation2, "
                      "fonts-dejavu-core and fonts-wqy-microhei)";
    }
    if (!HaveFontTools()) {
      GTEST_SKIP() << "fontTools is not installed for " << kPython
                   << " (scripts/install-deps.sh installs python3-fonttools)";
    }
  }
};

TEST_P(InstalledFace, AgreesWithFontTools) {
  const FaceCase& c = GetParam();
  const Reference ref = RunReference(c.path, c.index, c.text);
  ASSERT_EQ(ref.face.size(), 3u);
  TTTFData data(pdf::SfntTables(testsupport::ReadFile(c.path), static_cast<uint32_t>(c.index)));
  EXPECT_EQ(std::to_string(data.UnitsPerEm()), ref.face[0]);
  EXPECT_EQ(data.FixedPitch() ? "1" : "0", ref.face[1]);
  EXPECT_EQ(std::to_string(data.NumGlyphs()), ref.face[2]);

  // The whole character table, and the map's own lookup of each code.
  ASSERT_EQ(data.CharTable().size(), ref.chars.size());
  size_t differences = 0;
  for (size_t n = 0; n < ref.chars.size() && differences < 10; ++n) {
    const pdf::TCharEntry& got = data.CharTable()[n];
    const pdf::TCharEntry& want = ref.chars[n];
    if (got.code != want.code || got.glyph != want.glyph || got.width != want.width ||
        data.CMap().Lookup(want.code) != want.glyph) {
      ++differences;
      ADD_FAILURE() << "entry " << n << ": code " << got.code << " glyph " << got.glyph << " width "
                    << got.width << "; fontTools: code " << want.code << " glyph " << want.glyph
                    << " width " << want.width;
    }
  }

  // The face metrics.
  const pdf::TTrueTypeMetrics m = pdf::ReadFaceMetrics(
      pdf::SfntTables(testsupport::ReadFile(c.path), static_cast<uint32_t>(c.index)));
  const std::vector<std::string> metrics = {
      std::to_string(m.ascent),      std::to_string(m.descent),
      std::to_string(m.capHeight),   std::to_string(m.xMin),
      std::to_string(m.yMin),        std::to_string(m.xMax),
      std::to_string(m.yMax),        "",
      std::to_string(m.weightClass), std::to_string(m.embeddingFlags)};
  ASSERT_EQ(ref.metrics.size(), metrics.size());
  for (size_t n = 0; n < metrics.size(); ++n) {
    if (n == 7) {
      EXPECT_DOUBLE_EQ(m.italicAngle, std::stod(ref.metrics[n]));
    } else {
      EXPECT_EQ(metrics[n], ref.metrics[n]) << "metrics field " << n;
    }
  }

  // A run of text: glyphs as shown, then the /W array and the ToUnicode CMap of what was used.
  std::vector<uint16_t> glyphs;
  for (char16_t unit : c.text) glyphs.push_back(data.GlyphForChar(unit));
  EXPECT_EQ(glyphs, ref.glyphs);
  EXPECT_EQ(data.WidthsArray(), ref.widths);
  std::string cmap;
  data.WriteToUnicode("TT1", cmap);
  EXPECT_EQ(cmap, ref.toUnicode);
}

INSTANTIATE_TEST_SUITE_P(TrueTypeReader, InstalledFace, ::testing::ValuesIn(kFaces),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- the reader's output in a PDF that other readers take apart -----------------------------

// A one-page PDF showing `lines` (each a hex string of glyph numbers) in a composite font: the
// face embedded whole as FontFile2, /W and ToUnicode as the reader made them. Built by hand here,
// so what is checked is the reader's part alone.
std::string CompositeFontPdf(const std::string& fontFile, const TTTFData& data,
                             const pdf::TTrueTypeMetrics& m,
                             const std::vector<std::string>& lines) {
  std::string content = "BT /F1 18 Tf 20 " + std::to_string(40 + 30 * lines.size()) + " Td\n";
  for (const std::string& line : lines) content += "<" + line + "> Tj 0 -30 Td\n";
  content += "ET\n";
  std::string toUnicode;
  data.WriteToUnicode("TT1", toUnicode);
  const std::string bbox = std::to_string(m.xMin) + " " + std::to_string(m.yMin) + " " +
                           std::to_string(m.xMax) + " " + std::to_string(m.yMax);
  const auto stream = [](const std::string& dict, const std::string& bytes) {
    return "<< " + dict + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes +
           "\nendstream";
  };
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 760 " + std::to_string(60 + 30 * lines.size()) +
          "] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /Face /Encoding /Identity-H "
      "/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>",
      stream("", content),
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Face "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
      "/FontDescriptor 7 0 R /DW 1000 /W " +
          data.WidthsArray() + " >>",
      "<< /Type /FontDescriptor /FontName /Face /Flags 32 /FontBBox [" + bbox + "] /ItalicAngle " +
          pdf::FormatReal(m.italicAngle) + " /Ascent " + std::to_string(m.ascent) + " /Descent " +
          std::to_string(m.descent) + " /CapHeight " + std::to_string(m.capHeight) +
          " /StemV 80 /FontFile2 8 0 R >>",
      stream("/Length1 " + std::to_string(fontFile.size()), fontFile),
      stream("", toUnicode),
  };
  std::string pdfText = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t n = 0; n < objects.size(); ++n) {
    offsets.push_back(pdfText.size());
    pdfText += std::to_string(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
  }
  const size_t xref = pdfText.size();
  pdfText += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) pdfText += pdf::PadInteger(offset, 10) + " 00000 n \n";
  pdfText += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
             " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdfText;
}

// Each line's text in UTF-8, as the readers should give it back.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string WithoutWhiteSpace(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\f' && c != '\t') out += c;
  }
  return out;
}

struct PdfCase {
  const char* name;
  const char* path;
  std::vector<std::u16string> lines;
};

// More than a hundred different characters, so the ToUnicode CMap has several bfchar blocks.
const PdfCase kPdfCases[] = {
    {"LiberationSans",
     "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
     {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789",
      u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ \u00A1\u00A2\u00A3\u00A5\u00A7\u00A9\u00AE\u00B0",
      u"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6\u00C7\u00C8\u00C9\u00CA\u00CB\u00D1\u00D6"
      u"\u00D8\u00DC\u00DF\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00F1",
      u"\u20AC\u2018\u2019\u201C\u201D\u2013\u2014\u2026\u2122 \u0141\u0142\u0160\u0161\u017D"
      u"\u017E \u0391\u0392\u0393\u0394 \u0410\u0411\u0412\u0413"}},
    {"DejaVuSans",
     "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     {u"\u03A6\u03C9\u03C4\u03BF\u03B3\u03C1\u03B1\u03C6\u03AF\u03B1 \u2192 \u2211 \u221E",
      u"\u0424\u043E\u0442\u043E\u0430\u043B\u044C\u0431\u043E\u043C PDF \u2713 \u2602"}},
};

class FontInPdf : public ::testing::TestWithParam<PdfCase> {};

TEST_P(FontInPdf, ReadersGiveTheTextBack) {
  const PdfCase& c = GetParam();
  if (!std::filesystem::exists(c.path)) GTEST_SKIP() << c.path << " is not installed";
  const std::string fontFile = testsupport::ReadFile(c.path);
  TTTFData data(pdf::SfntTables(fontFile));
  std::vector<std::string> lines;
  std::string expected;
  for (const std::u16string& text : c.lines) {
    std::string hex;
    for (char16_t unit : text) hex += pdf::WordToHex(data.GlyphForChar(unit));
    lines.push_back(hex);
    expected += Utf8(text);
  }
  testsupport::TempDir dir;
  const std::string path = dir.File("text.pdf");
  testsupport::WriteFile(
      path,
      CompositeFontPdf(fontFile, data, pdf::ReadFaceMetrics(pdf::SfntTables(fontFile)), lines));

  testsupport::ExpectQpdfAccepts(testsupport::ReadFile(path));
  const auto poppler =
      testsupport::Run("pdftotext -raw " + testsupport::ShellQuote(path) + " - 2>&1");
  ASSERT_EQ(poppler.status, 0) << poppler.output;
  EXPECT_EQ(WithoutWhiteSpace(poppler.output), WithoutWhiteSpace(expected)) << poppler.output;
  const auto mupdf =
      testsupport::Run("mutool draw -q -F txt -o - " + testsupport::ShellQuote(path) + " 2>&1");
  ASSERT_EQ(mupdf.status, 0) << mupdf.output;
  EXPECT_EQ(WithoutWhiteSpace(testsupport::MupdfComplaints(mupdf.output)),
            WithoutWhiteSpace(expected));
}

INSTANTIATE_TEST_SUITE_P(TrueTypeReader, FontInPdf, ::testing::ValuesIn(kPdfCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
