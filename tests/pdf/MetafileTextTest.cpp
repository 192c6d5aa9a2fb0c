// Replaying recorded text: text records made with the recording canvas go in, the page's text
// operators come out; the font chosen for a logical font; damaged text records; and replayed text
// read back by poppler, whose words must be the recorded ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/MetafileParser.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/EmfReader.h"
#include "photoleaf/platform/Metafile.h"
#include "tests/pdf/FontTestSupport.h"
#include "tests/pdf/ReplayFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using pdf::TEMWParser;
using pdf::TPDFDocument;
using pdf::TPDFPage;
using platform::MetafileCanvas;
using platform::PointL;
using platform::RectL;
using Lines = std::vector<std::string>;
using Draw = std::function<void(MetafileCanvas&)>;

// One pixel is one point, on a page 200 points high.
const platform::ReferenceDevice kDevice(72, 72);

// The replay of these tests: the font tests' own faces, so font choice does not depend on the
// machine.
class TextReplay : public replaytest::Replay {
 public:
  explicit TextReplay(const platform::ReferenceDevice& device = kDevice)
      : replaytest::Replay(device, fonttest::TestFonts()) {}
};

platform::Font LogicalFont(const char16_t* face, int32_t height, uint8_t charset = 0) {
  platform::Font font;
  font.faceName = face;
  font.height = height;
  font.charSet = charset;
  return font;
}

void SelectFont(MetafileCanvas& canvas, const platform::Font& font) {
  canvas.SelectObject(canvas.CreateFont(font));
}

// The operands of the first line that ends with `op`, as numbers; empty when there is none.
std::vector<double> Operands(const Lines& lines, const std::string& op) {
  for (const std::string& line : lines) {
    if (line.size() <= op.size() || line.compare(line.size() - op.size(), op.size(), op) != 0 ||
        line[line.size() - op.size() - 1] != ' ') {
      continue;
    }
    std::istringstream in(line.substr(0, line.size() - op.size()));
    std::vector<double> numbers;
    double value = 0;
    while (in >> value) numbers.push_back(value);
    return numbers;
  }
  return {};
}

std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Whether `expected` appears in `lines` in order, other lines allowed in between.
::testing::AssertionResult InOrder(const Lines& lines, const Lines& expected) {
  size_t at = 0;
  for (const std::string& line : lines) {
    if (at < expected.size() && line == expected[at]) ++at;
  }
  if (at == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing \"" << expected[at] << "\" in\n"
                                       << Joined(lines);
}

long Count(const Lines& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

const int32_t kTens[3] = {10, 10, 10};
const RectL kBox{10, 20, 60, 40};  // "10 160 50 20 re" on the page

void Sans16(MetafileCanvas& c) {
  SelectFont(c, LogicalFont(u"Liberation Sans", -16));
}

// Liberation Sans has an ascent of 1854 and a descent of 434 units per 2048: at 16 points 14.4844
// and 3.3906.
TEST(MetafileText, RecordsBecomeTheseTextOperators) {
  using platform::kTextAlignBaseline;
  using platform::kTextAlignBottom;
  using platform::kTextAlignCenter;
  using platform::kTextAlignRight;
  using platform::kTextAlignUpdateCP;
  const struct {
    const char* name;
    Draw draw;
    Lines expected;
  } cases[] = {
      {"baseline alignment passes the reference point as the baseline's start",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(kTextAlignBaseline);
         c.ExtTextOut({10, 20}, u"Hello");
       },
       {"0 0 0 rg", "BT", "16 0 0 16 10 180 Tm", "/TT1 1 Tf", "(Hello) Tj"}},
      {"top alignment puts the baseline one ascent lower",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.ExtTextOut({10, 100}, u"Top");
       },
       {"16 0 0 16 10 85.5156 Tm", "(Top) Tj"}},
      {"bottom alignment puts the baseline one descent higher",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(kTextAlignBottom);
         c.ExtTextOut({10, 100}, u"Low");
       },
       {"16 0 0 16 10 103.3906 Tm", "(Low) Tj"}},
      {"right-aligned text with advances 10 10 10 starts 30 units to the left",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(kTextAlignRight | kTextAlignBaseline);
         c.ExtTextOut({100, 50}, u"abc", 0, nullptr, kTens);
       },
       {"16 0 0 16 70 150 Tm", "(abc) Tj"}},
      {"centred text starts half its advances to the left",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(kTextAlignCenter | kTextAlignBaseline);
         c.ExtTextOut({100, 50}, u"abc", 0, nullptr, kTens);
       },
       {"16 0 0 16 85 150 Tm"}},
      {"an alignment value naming no direction keeps the earlier one",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(kTextAlignRight | kTextAlignBaseline);
         c.SetTextAlign(4 | 0x10);
         c.ExtTextOut({100, 50}, u"abc", 0, nullptr, kTens);
       },
       {"16 0 0 16 70 150 Tm"}},
      {"the current position: text starts there and moves it on by its advances",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(kTextAlignUpdateCP | kTextAlignBaseline);
         c.MoveTo(20, 30);
         c.ExtTextOut({0, 0}, u"abc", 0, nullptr, kTens);
         c.ExtTextOut({0, 0}, u"abc", 0, nullptr, kTens);
       },
       {"16 0 0 16 20 170 Tm", "(abc) Tj", "16 0 0 16 50 170 Tm", "(abc) Tj"}},
      {"escapement turns the text and the ascent offset with it",
       [](MetafileCanvas& c) {
         platform::Font font = LogicalFont(u"Liberation Sans", -16);
         font.escapement = 900;
         SelectFont(c, font);
         c.ExtTextOut({100, 100}, u"Up");
       },
       {"0 16 -16 0 114.4844 100 Tm", "(Up) Tj"}},
      {"the text colour is written before the text",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextColor(platform::MakeColorRef(255, 0, 0));
         c.ExtTextOut({10, 100}, u"Red");
       },
       {"1 0 0 rg", "BT", "(Red) Tj"}},
      {"glyph numbers are shown as they are",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.ExtTextOut({10, 100}, u"\x24\x25", platform::kTextGlyphIndex);
       },
       {"/TT1 1 Tf", "<00240025> Tj"}},
      {"SMALLTEXTOUT with 8-bit characters and no rectangle is plain text",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SmallTextOut({10, 100}, u"Small", platform::kTextNoRect | platform::kTextSmallChars);
       },
       {"16 0 0 16 10 85.5156 Tm", "(Small) Tj"}},
      {"SMALLTEXTOUT with a rectangle clips to it when asked to",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetBkMode(platform::BackgroundMode::kTransparent);
         c.SmallTextOut({10, 30}, u"Hi", platform::kTextClipped, kBox);
       },
       {"q", "n", "10 160 50 20 re", "W", "n", "BT", "(Hi) Tj", "ET", "Q"}},
      {"EXTTEXTOUTA in a Western font",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.ExtTextOutA({10, 100}, "caf\xE9");
       },
       {"(caf\xE9) Tj"}},
      {"an opaque record without text fills its rectangle with the background colour, no clip",
       [](MetafileCanvas& c) {
         c.SetBkColor(platform::MakeColorRef(0, 0, 255));
         c.ExtTextOut({0, 0}, u"", platform::kTextOpaque | platform::kTextClipped, &kBox);
       },
       {"0 0 1 rg", "n", "10 160 50 20 re", "f"}},
      {"a clipped text inside a rectangle clip nests its clip and leaves the earlier one",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetBkMode(platform::BackgroundMode::kTransparent);
         c.IntersectClipRect({0, 0, 100, 100});
         c.ExtTextOut({10, 30}, u"Clip", platform::kTextClipped, &kBox);
         c.Rectangle({0, 0, 5, 5});
       },
       {"q", "n", "0 100 100 100 re", "W", "n", "q", "n", "10 160 50 20 re", "W", "n", "BT",
        "(Clip) Tj", "ET", "Q", "0 195 5 5 re", "Q"}},
  };
  for (const auto& c : cases) {
    TextReplay replay;
    const Lines lines = replay.Play(c.draw);
    EXPECT_TRUE(InOrder(lines, c.expected)) << c.name;
    EXPECT_EQ(Count(lines, "q"), Count(lines, "Q")) << c.name;
  }
}

TEST(MetafileText, TheOpaqueBoxOfClippedTextIsFilledInsideItsClip) {
  TextReplay replay;
  const Lines lines = replay.Play([](MetafileCanvas& c) {
    c.SelectObject(c.CreateBrush({.color = platform::MakeColorRef(255, 0, 0)}));
    Sans16(c);
    c.SetBkColor(platform::MakeColorRef(0, 0, 255));
    c.ExtTextOut({10, 30}, u"Box", platform::kTextClipped | platform::kTextOpaque, &kBox);
    c.Rectangle({0, 0, 5, 5});
  });
  // Filled under the clip, the text in the text colour; "Q" brings the brush's colour back.
  ASSERT_TRUE(InOrder(lines, {"1 0 0 rg", "q", "n", "0 0 1 rg", "10 160 50 20 re", "W", "f",
                              "0 0 0 rg", "(Box) Tj", "Q", "0 195 5 5 re"}));
  const auto q = std::find(lines.begin(), lines.end(), "Q");
  EXPECT_EQ(*(q + 1), "0 195 5 5 re") << Joined(lines);
}

TEST(MetafileText, TheOpaqueBackgroundModeFillsTheTextsCellsNotItsRectangle) {
  TextReplay replay;
  const int32_t advances[2] = {10, 10};
  const Lines lines = replay.Play([&](MetafileCanvas& c) {
    Sans16(c);
    c.SetBkColor(platform::MakeColorRef(0, 0, 255));
    c.SetTextAlign(platform::kTextAlignBaseline);
    c.ExtTextOut({10, 30}, u"Hi", platform::kTextClipped, &kBox, advances);
  });
  // From the ascent above the baseline (y 30) to the descent below it, 20 units long.
  EXPECT_TRUE(InOrder(lines, {"q", "n", "10 160 50 20 re", "W", "n", "0 0 1 rg", "n",
                              "10 184.4844 m", "30 184.4844 l", "30 166.6094 l", "10 166.6094 l",
                              "h", "f", "0 0 0 rg", "(Hi) Tj", "Q"}));
  EXPECT_EQ(Count(lines, "f"), 1) << Joined(lines);
}

TEST(MetafileText, AHeightOfMinus16OnA96DotsPerInchDeviceIs12Points) {
  TextReplay replay(platform::ReferenceDevice(96, 96));
  const Lines lines = replay.Play([](MetafileCanvas& c) {
    Sans16(c);
    c.SetTextAlign(platform::kTextAlignBaseline);
    c.ExtTextOut({0, 0}, u"Twelve");
  });
  const std::vector<double> tm = Operands(lines, "Tm");
  ASSERT_EQ(tm.size(), 6u) << Joined(lines);
  EXPECT_EQ(tm[0], 12);
  EXPECT_EQ(tm[3], 12);
  // A positive height is the cell: the em is the cell less the internal leading.
  TextReplay cell(platform::ReferenceDevice(96, 96));
  const Lines cellLines = cell.Play([](MetafileCanvas& c) {
    SelectFont(c, LogicalFont(u"Liberation Sans", 2288));  // 2048 + 240 of leading
    c.ExtTextOut({0, 0}, u"Cell");
  });
  const std::vector<double> cellTm = Operands(cellLines, "Tm");
  ASSERT_EQ(cellTm.size(), 6u) << Joined(cellLines);
  EXPECT_NEAR(cellTm[0], 2048 * 0.75, 1);
}

TEST(MetafileText, AFontWidthStretchesTheTextHorizontally) {
  TextReplay replay;
  const Lines lines = replay.Play([](MetafileCanvas& c) {
    platform::Font font = LogicalFont(u"Liberation Sans", -20);
    font.width = 5;  // about half the face's average character width at this height
    SelectFont(c, font);
    c.ExtTextOut({0, 50}, u"Narrow");
  });
  const std::vector<double> tz = Operands(lines, "Tz");
  ASSERT_EQ(tz.size(), 1u) << Joined(lines);
  EXPECT_GT(tz[0], 40);
  EXPECT_LT(tz[0], 60);
  // The replay leaves the page's scaling as it found it.
  EXPECT_EQ(replay.Page().HorizontalScaling(), 100);
}

TEST(MetafileText, TheFontChosenForALogicalFont) {
  const struct {
    const char16_t* face;
    uint8_t charset;
    int32_t weight;
    std::string pageFont;
    uint8_t pageStyle;
  } cases[] = {
      {u"Liberation Serif", 0, 400, "Liberation Serif", 0},
      {u"Liberation Serif", 0, 700, "Liberation Serif", pdf::fsBold},
      // Not installed under these names: the Windows faces that stand for them.
      {u"Courier", 0, 400, "Courier New", 0},
      {u"Times", 0, 400, "Times New Roman", 0},
      // A face that is no TrueType face, and one not installed at all: the first TrueType face of
      // the character set.
      {u"Helvetica", 0, 400, "", 0},
      {u"No Such Face", 0, 400, "", 0},
  };
  for (const auto& c : cases) {
    TextReplay replay;
    replay.Play([&](MetafileCanvas& canvas) {
      platform::Font font = LogicalFont(c.face, -16, c.charset);
      font.weight = c.weight;
      SelectFont(canvas, font);
      canvas.ExtTextOut({0, 50}, u"A");
    });
    const std::string expected =
        c.pageFont.empty() ? replay.Document().Fonts().FaceForCharset(c.charset) : c.pageFont;
    EXPECT_EQ(replay.Page().FontName(), expected) << std::string(c.face, c.face + 3);
    EXPECT_EQ(replay.Page().FontStyle(), c.pageStyle);
  }
}

// Text records whose counts or offsets point outside them: each is skipped, and the rectangle
// drawn after it still reaches the page.
TEST(MetafileText, DamagedTextRecordsAreSkipped) {
  const struct {
    const char* name;
    uint32_t type;
    size_t field;
    uint32_t value;
  } cases[] = {
      {"character count beyond the record", 84, 44, 0x7FFFFFFF},
      {"string offset beyond the record", 84, 48, 0xFFFFFF00},
      {"advance offset beyond the record", 84, 72, 0x10000},
      {"narrow character count beyond the record", 83, 44, 1000},
      {"small text count beyond the record", 108, 16, 0x40000000},
  };
  for (const auto& c : cases) {
    TextReplay replay;
    std::vector<uint8_t> bytes = replay.Record([](MetafileCanvas& canvas) {
      Sans16(canvas);
      canvas.ExtTextOut({10, 50}, u"Wide");
      const int32_t advances[4] = {9, 9, 9, 9};
      canvas.ExtTextOut({10, 50}, u"Wide", 0, nullptr, advances);
      canvas.ExtTextOutA({10, 50}, "Narrow");
      canvas.SmallTextOut({10, 50}, u"Small", platform::kTextNoRect);
      canvas.Rectangle({0, 0, 5, 5});
    });
    // Damage every record of the type.
    const platform::EmfReader reader(bytes);
    std::vector<size_t> offsets;
    for (const platform::EmfRecord& record : reader.Records()) {
      if (record.Type() == c.type && (c.type != 84 || record.U32(72) != 0)) {
        offsets.push_back(record.Offset());
      }
    }
    ASSERT_FALSE(offsets.empty()) << c.name;
    for (const size_t at : offsets) std::memcpy(&bytes[at + c.field], &c.value, 4);
    const Lines lines = replay.PlayBytes(bytes);
    EXPECT_TRUE(InOrder(lines, {"0 195 5 5 re"})) << c.name;
    EXPECT_EQ(Count(lines, "q"), Count(lines, "Q")) << c.name;
  }
}

TEST(MetafileText, ClippedTextTheWriterRefusesLeavesNoClipOpen) {
  TextReplay replay;
  const Lines lines = replay.Play([](MetafileCanvas& c) {
    Sans16(c);
    c.SetWorldTransform({1e38f, 0, 0, 1, 0, 0});
    c.ExtTextOut({1, 1}, u"Far", platform::kTextClipped, &kBox);
    c.SetWorldTransform({});
    c.Rectangle({0, 0, 5, 5});
  });
  EXPECT_TRUE(InOrder(lines, {"0 195 5 5 re"}));
  EXPECT_EQ(Count(lines, "q"), Count(lines, "Q")) << Joined(lines);
}

TEST(MetafileText, AClipInsideASavedStateKeepsTheSpacingOfItsLevel) {
  TextReplay replay;
  const Lines lines = replay.Play([](MetafileCanvas& c) {
    platform::Font font = LogicalFont(u"Liberation Sans", -20);
    font.width = 5;
    SelectFont(c, font);
    c.SetBkMode(platform::BackgroundMode::kTransparent);
    c.ExtTextOut({10, 30}, u"In", platform::kTextClipped, &kBox);
    c.ExtTextOut({10, 30}, u"Out");
  });
  // "Tz" set inside the text's clip is gone after its "Q": the next text writes it again.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.ends_with(" Tz") && l != "100 Tz"; }),
            2)
      << Joined(lines);
}

// Replayed text written to a file: poppler gives back the words, in every script and code page,
// and lists the fonts.
// A quarter turn clockwise on the screen about the logical origin, moved 200 units right; a turn
// of 30 degrees about (100, 100); a shear that moves lower points right by half their depth.
const platform::XForm kQuarterTurn{0, 1, -1, 0, 200, 0};
const platform::XForm kThirty{0.8660254f, 0.5f, -0.5f, 0.8660254f, 100, 100};
const platform::XForm kShear{1, 0, 0.5f, 1, 0, 0};

// Under a turning world transform the text matrix carries the turn: its first column is one em
// along the turned baseline, its second one em up across it (points, y up). The expected numbers
// are worked out by hand from the transforms above and the face's ascent (14.4844 at 16).
TEST(MetafileTextTurned, TextFollowsTurningAndShearingWorldTransforms) {
  using platform::kTextAlignBaseline;
  static const int32_t kTwenties[3] = {20, 20, 20};
  const struct {
    const char* name;
    Draw draw;
    Lines expected;
  } cases[] = {
      {"a quarter turn: the baseline runs down the page, up points right",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(kTextAlignBaseline);
         c.SetWorldTransform(kQuarterTurn);
         c.ExtTextOut({10, 20}, u"Hi");
       },
       // (10, 20) maps to (180, 10): 190 points up.
       {"BT", "0 -16 16 0 180 190 Tm", "/TT1 1 Tf", "(Hi) Tj"}},
      {"30 degrees, top-aligned: the baseline one ascent down the turned vertical",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetWorldTransform(kThirty);
         c.ExtTextOut({0, 0}, u"Hi");
       },
       // The start: (100, 100) + 14.4844 x (-sin 30, cos 30) = (92.7578, 112.5438).
       {"13.8564 -8 8 13.8564 92.7578 87.4562 Tm", "(Hi) Tj"}},
      {"a shear leans the glyphs and keeps the baseline level",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(kTextAlignBaseline);
         c.SetWorldTransform(kShear);
         c.ExtTextOut({10, 20}, u"Hi");
       },
       // (10, 20) shears to (20, 20).
       {"16 0 -8 16 20 180 Tm", "(Hi) Tj"}},
      {"advances are ems along the turned baseline; right alignment walks back along it",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(platform::kTextAlignRight | kTextAlignBaseline);
         c.SetWorldTransform(kQuarterTurn);
         c.ExtTextOut({70, 20}, u"abc", 0, nullptr, kTwenties);
       },
       // 60 units back from x 70 is logical (10, 20), the start of the first case; 20 units are
       // 1.25 em, far from the face's own advances, so the page places every letter.
       {"0 -16 16 0 180 190 Tm", "(a) Tj", "1.25 0 Td", "(b) Tj", "1.25 0 Td", "(c) Tj"}},
      {"opaque and clipped: the rectangle turns into a clipping and filled parallelogram",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetBkColor(platform::MakeColorRef(0, 0, 255));
         c.SetWorldTransform(kQuarterTurn);
         c.ExtTextOut({10, 30}, u"Box", platform::kTextClipped | platform::kTextOpaque, &kBox);
       },
       // kBox {10, 20, 60, 40}: corners (180, 10), (180, 60), (160, 60), (160, 10).
       {"q", "n", "0 0 1 rg", "180 190 m", "180 140 l", "160 140 l", "160 190 l", "h", "W", "f",
        "0 0 0 rg", "BT", "(Box) Tj", "ET", "Q"}},
      {"the opaque background cells turn with the text",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetBkColor(platform::MakeColorRef(0, 0, 255));
         c.SetTextAlign(kTextAlignBaseline);
         c.SetWorldTransform(kQuarterTurn);
         c.ExtTextOut({10, 20}, u"Hi", 0, nullptr, std::span(kTens, 2));
       },
       // From an ascent above the baseline to a descent below it, 20 units long, turned: the
       // baseline at page x 180 runs from y 190 to 170; up is +x.
       {"0 0 1 rg", "n", "194.4844 190 m", "194.4844 170 l", "176.6094 170 l", "176.6094 190 l",
        "h", "f", "0 0 0 rg", "BT", "0 -16 16 0 180 190 Tm"}},
      {"an underline is a bar along the turned baseline",
       [](MetafileCanvas& c) {
         platform::Font font = LogicalFont(u"Liberation Sans", -16);
         font.underline = true;
         SelectFont(c, font);
         c.SetBkMode(platform::BackgroundMode::kTransparent);
         c.SetTextAlign(kTextAlignBaseline);
         c.SetWorldTransform(kQuarterTurn);
         c.ExtTextOut({10, 20}, u"Hi", 0, nullptr, std::span(kTens, 2));
       },
       // From 0.8 to 1.6 units below the baseline (page x 179.2 to 178.4), 20 units long.
       {"(Hi) Tj", "ET", "n", "178.4 190 m", "178.4 170 l", "179.2 170 l", "179.2 190 l", "h",
        "f"}},
      {"escapement adds to the turn: 90 degrees up against a quarter turn down is level",
       [](MetafileCanvas& c) {
         platform::Font font = LogicalFont(u"Liberation Sans", -16);
         font.escapement = 900;
         SelectFont(c, font);
         c.SetTextAlign(kTextAlignBaseline);
         c.SetWorldTransform(kQuarterTurn);
         c.ExtTextOut({10, 20}, u"Hi");
       },
       {"16 0 0 16 180 190 Tm", "(Hi) Tj"}},
      {"turning back to level text writes level text again",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(kTextAlignBaseline);
         c.SetWorldTransform(kQuarterTurn);
         c.ExtTextOut({10, 20}, u"Hi");
         c.ModifyWorldTransform({}, platform::TransformMode::kIdentity);
         c.ExtTextOut({10, 20}, u"Hi");
       },
       {"0 -16 16 0 180 190 Tm", "16 0 0 16 10 180 Tm"}},
      {"a new world scale resizes the font of the next text",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.SetTextAlign(kTextAlignBaseline);
         c.ExtTextOut({10, 20}, u"Hi");
         c.SetWorldTransform({2, 0, 0, 2, 0, 0});
         c.ExtTextOut({10, 20}, u"Hi");
       },
       {"16 0 0 16 10 180 Tm", "32 0 0 32 20 160 Tm"}},
      {"glyph numbers in EXTTEXTOUTA are glyphs, one per byte",
       [](MetafileCanvas& c) {
         Sans16(c);
         c.ExtTextOutA({10, 100}, "\x24\x25", platform::kTextGlyphIndex);
       },
       {"<00240025> Tj"}},
  };
  for (const auto& c : cases) {
    TextReplay replay;
    const Lines lines = replay.Play(c.draw);
    EXPECT_TRUE(InOrder(lines, c.expected)) << c.name;
    EXPECT_EQ(Count(lines, "q"), Count(lines, "Q")) << c.name;
  }
}

TEST(MetafileTextReaders, PopplerReadsBackTheWordsInEveryScript) {
  testsupport::TempDir dir;
  const std::string path = dir.File("text.pdf");
  {
    TextReplay replay;
    replay.Play([](MetafileCanvas& c) {
      c.SetTextAlign(platform::kTextAlignBaseline);
      Sans16(c);
      c.ExtTextOut({10, 20}, u"Latin words");
      c.ExtTextOut({10, 40},
                   u"Caf"
                   u"e\u0301 nai\u0308ve");
      SelectFont(c, LogicalFont(u"Liberation Sans", -16, platform::kGreekCharset));
      c.ExtTextOutA({10, 60}, "\xE1\xEB\xF6\xE1 \xE2\xE7\xF4\xE1");
      SelectFont(c, LogicalFont(u"Liberation Serif", -16, platform::kCyrillicCharset));
      c.ExtTextOutA({10, 80}, "\xCF\xF0\xE8\xE2\xE5\xF2");
      SelectFont(c, LogicalFont(u"WenQuanYi Micro Hei", -16, platform::kGb2312Charset));
      c.ExtTextOutA({10, 100}, "\xD6\xD0\xCE\xC4");
      SelectFont(c, LogicalFont(u"WenQuanYi Micro Hei", -16, platform::kShiftJisCharset));
      c.ExtTextOutA({10, 120}, "\x93\xFA\x96\x7B");
      SelectFont(c, LogicalFont(u"Liberation Sans", -16, platform::kEastEuropeCharset));
      const int32_t advances[6] = {9, 9, 9, 9, 9, 9};
      c.ExtTextOutA({10, 140}, "\xA3\xF3\x64\xBF", 0, nullptr, std::span(advances, 4));
      SelectFont(c, LogicalFont(u"Liberation Sans", -16));
      c.SmallTextOut({10, 160}, u"small", platform::kTextNoRect | platform::kTextSmallChars);
    });
    replay.Document().FinishGeneration();
    testsupport::WriteFile(path, replay.Output());
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(testsupport::QpdfCheck(path).status, 0);
  const auto text = testsupport::Run("pdftotext -raw " + testsupport::ShellQuote(path) + " - 2>&1");
  ASSERT_EQ(text.status, 0) << text.output;
  for (const char* words :
       {"Latin words", "Café naïve", "αλφα βητα", "Привет", "中文", "日本", "Łódż", "small"}) {
    EXPECT_NE(text.output.find(words), std::string::npos) << words << " in\n" << text.output;
  }
  const auto fonts = testsupport::Run("pdffonts " + testsupport::ShellQuote(path) + " 2>&1");
  ASSERT_EQ(fonts.status, 0) << fonts.output;
  for (const char* face : {"Liberation Sans", "Liberation Serif", "WenQuanYi Micro Hei"}) {
    EXPECT_NE(fonts.output.find(face), std::string::npos) << face << " in\n" << fonts.output;
  }
  // Every font is embedded: "yes" under "emb". The row of dashes under the heading marks the
  // columns; "emb" is the fourth.
  std::istringstream rows(fonts.output);
  std::string heading, dashes, row;
  std::getline(rows, heading);
  std::getline(rows, dashes);
  size_t column = 0;
  for (int group = 0; group < 3; ++group) column = dashes.find(' ', dashes.find('-', column));
  column = dashes.find('-', column);
  while (std::getline(rows, row)) EXPECT_EQ(row.substr(column, 3), "yes") << row;
}

TEST(MetafileTextTurned, ATransformThatFlattensTheTextWritesNoText) {
  for (const platform::XForm& flat :
       {platform::XForm{1, 1, 1, 1, 0, 0}, platform::XForm{0, 1, 0, 0, 0, 0}}) {
    TextReplay replay;
    const Lines lines = replay.Play([&](MetafileCanvas& c) {
      Sans16(c);
      c.SetWorldTransform(flat);
      c.ExtTextOut({10, 20}, u"Hi", platform::kTextClipped, &kBox, std::span(kTens, 2));
    });
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.ends_with("Tj"); }),
              0)
        << Joined(lines);
    EXPECT_EQ(Count(lines, "q"), Count(lines, "Q")) << Joined(lines);
  }
}

// The ink of a page drawn by `draw`, as poppler renders it at one pixel per point: true where dark.
std::vector<bool> RenderedInk(const Draw& draw, const testsupport::TempDir& dir,
                              const std::string& name, std::string* text = nullptr) {
  const std::string path = dir.File(name + ".pdf");
  {
    TextReplay replay;
    replay.Page().SetWidth(200);
    replay.Play(draw);
    replay.Document().FinishGeneration();
    testsupport::WriteFile(path, replay.Output());
  }
  if (text != nullptr) {
    *text = testsupport::Run("pdftotext -raw " + testsupport::ShellQuote(path) + " - 2>&1").output;
  }
  const std::filesystem::path out = dir.Path() / name;
  std::filesystem::create_directory(out);
  const std::vector<std::string> pages = testsupport::RenderWithPoppler(path, out.string());
  if (pages.size() != 1) return {};
  const testsupport::Raster raster = testsupport::ReadPnm(pages[0]);
  if (raster.width != 200 || raster.height != 200) return {};
  std::vector<bool> ink(200 * 200);
  for (size_t i = 0; i < ink.size(); ++i) {
    int sum = 0;
    for (int k = 0; k < raster.components; ++k) sum += raster.samples[i * raster.components + k];
    ink[i] = sum < 128 * raster.components;
  }
  return ink;
}

// Turned text is drawn where a rectangle around its cells, drawn under the same world transform,
// is: every inked pixel of "MOON" (a 20-unit font at about its own advances, top-aligned at the
// logical origin) lies inside the rectangle's ink widened by a pixel, the word's ink spans the
// rectangle's length along the turned baseline and more than half its depth across it, and
// poppler reads the word back.
TEST(MetafileTextReaders, TurnedTextLandsInsideTheRectangleTurnedAroundIt) {
  const struct {
    const char* name;
    platform::XForm transform;
  } cases[] = {
      {"quarter", {0, 1, -1, 0, 150, 40}},
      {"thirty", {0.8660254f, 0.5f, -0.5f, 0.8660254f, 60, 40}},
      {"shear", {1, 0, 0.5f, 1, 40, 80}},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    std::string words;
    const std::vector<bool> text = RenderedInk(
        [&](MetafileCanvas& canvas) {
          SelectFont(canvas, LogicalFont(u"Liberation Sans", -20));
          canvas.SetBkMode(platform::BackgroundMode::kTransparent);
          canvas.SetWorldTransform(c.transform);
          const int32_t advances[4] = {17, 16, 16, 14};
          canvas.ExtTextOut({0, 0}, u"MOON", 0, nullptr, advances);
        },
        dir, std::string(c.name) + "-text", &words);
    // The cells: 63 units long, from the ascent (18.1) above the baseline to the descent (4.2)
    // below it.
    const std::vector<bool> box = RenderedInk(
        [&](MetafileCanvas& canvas) {
          canvas.SelectStockObject(platform::StockObject::kNullPen);
          canvas.SelectStockObject(platform::StockObject::kBlackBrush);
          canvas.SetWorldTransform(c.transform);
          canvas.Rectangle({0, 0, 63, 23});
        },
        dir, std::string(c.name) + "-box");
    ASSERT_FALSE(text.empty()) << c.name;
    ASSERT_FALSE(box.empty()) << c.name;
    // Pixel rows run down the page as logical y does here, so the baseline's direction on the
    // raster is the transform's first row, and the direction across it is its second.
    const double alongLength = std::hypot(c.transform.eM11, c.transform.eM12);
    const double ux = c.transform.eM11 / alongLength, uy = c.transform.eM12 / alongLength;
    struct Extent {
      double along[2] = {1e9, -1e9};
      double across[2] = {1e9, -1e9};
      void Add(int x, int y, double ax, double ay) {
        const double a = x * ax + y * ay, b = -x * ay + y * ax;
        along[0] = std::min(along[0], a);
        along[1] = std::max(along[1], a);
        across[0] = std::min(across[0], b);
        across[1] = std::max(across[1], b);
      }
    } textExtent, boxExtent;
    int inked = 0, outside = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (box[y * 200 + x]) boxExtent.Add(x, y, ux, uy);
        if (!text[y * 200 + x]) continue;
        ++inked;
        textExtent.Add(x, y, ux, uy);
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            near = near || (nx >= 0 && nx < 200 && ny >= 0 && ny < 200 && box[ny * 200 + nx]);
          }
        }
        if (!near) ++outside;
      }
    }
    ASSERT_GT(inked, 100) << c.name;
    EXPECT_EQ(outside, 0) << c.name;
    const auto span = [](const double(&range)[2]) { return range[1] - range[0]; };
    EXPECT_GT(span(textExtent.along), 0.85 * span(boxExtent.along)) << c.name;
    EXPECT_GT(span(textExtent.across), 0.5 * span(boxExtent.across)) << c.name;
    EXPECT_NE(words.find("MOON"), std::string::npos) << c.name << ": " << words;
  }
}

}  // namespace
