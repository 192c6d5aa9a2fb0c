// Replaying recorded drawing into page content: records made with the recording canvas go in,
// the operator lines the page receives come out; the joined content of a page with a canvas; and
// a replayed drawing rendered by poppler to see it upright and its arcs turning the GDI way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/MetafileParser.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Images.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/Dib.h"
#include "photoleaf/platform/EmfReader.h"
#include "photoleaf/platform/Metafile.h"
#include "tests/pdf/ReplayFixture.h"
#include "tests/support/LibEmfDrawing.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/TestSupport.h"

namespace {

using pdf::TEMWParser;
using pdf::TPDFDocument;
using pdf::TPDFPage;
using platform::MetafileCanvas;
using platform::PointL;
using Lines = std::vector<std::string>;

// 72 pixels per inch on both the device and the document, so one pixel is one point and the
// numbers in the lines are the recorded ones, y turned over on a page 200 points high.
const platform::ReferenceDevice kDevice(72, 72);

// The replay of these tests: the 72-per-inch device and the machine's fonts.
class Replay : public replaytest::Replay {
 public:
  Replay() : replaytest::Replay(kDevice) {}
};

platform::ObjectHandle SelectPen(MetafileCanvas& canvas, platform::PenStyle style, int width,
                                 platform::ColorRef color) {
  platform::Pen pen;
  pen.style = style;
  pen.width = width;
  pen.color = color;
  const platform::ObjectHandle handle = canvas.CreatePen(pen);
  canvas.SelectObject(handle);
  return handle;
}

const PointL kTriangle[3] = {{10, 10}, {60, 60}, {10, 60}};

TEST(MetafileParserLines, RecordsBecomeTheseOperators) {
  using platform::PenStyle;
  const struct {
    const char* name;
    std::function<void(MetafileCanvas&)> draw;
    Lines expected;
  } cases[] = {
      {"polygon outside a path: even-odd fill and stroke",
       [](MetafileCanvas& c) { c.Polygon(kTriangle); },
       {"1 J", "n", "10 190 m", "60 140 l", "10 140 l", "h", "B*"}},
      {"null pen: the polygon is only filled",
       [](MetafileCanvas& c) {
         c.SelectStockObject(platform::StockObject::kNullPen);
         c.Polygon(kTriangle);
       },
       {"1 J", "n", "10 190 m", "60 140 l", "10 140 l", "h", "f*"}},
      {"null pen and a solid brush: a rectangle is filled, never stroked",
       [](MetafileCanvas& c) {
         c.SelectStockObject(platform::StockObject::kNullPen);
         c.Rectangle({10, 20, 30, 50});
       },
       {"1 J", "10 150 20 30 re", "f"}},
      {"a thin dashed pen writes its dash",
       [](MetafileCanvas& c) { SelectPen(c, PenStyle::kDash, 1, 0); },
       {"1 J", "[4 4] 0 d", "1 w"}},
      {"anisotropic mapping: window 1000 on viewport 500 halves x",
       [](MetafileCanvas& c) {
         c.SetMapMode(platform::MapMode::kAnisotropic);
         c.SetWindowExt(1000, 1000);
         c.SetViewportExt(500, 500);
         c.MoveTo(200, 0);
         c.LineTo(200, 100);
       },
       {"1 J", "100 200 m", "100 150 l", "S"}},
      {"a rectangle with no width writes only n",
       [](MetafileCanvas& c) {
         c.Rectangle({10, 10, 10, 50});
       },
       {"1 J", "n"}},
      {"a bezier of 3 points writes nothing, one of 7 points m and two c",
       [](MetafileCanvas& c) {
         const PointL three[3] = {{0, 0}, {1, 1}, {2, 2}};
         c.PolyBezier(three);
         const PointL seven[7] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
         c.PolyBezier(seven);
       },
       {"1 J", "0 200 m", "1 199 2 198 3 197 c", "4 196 5 195 6 194 c", "S"}},
      {"a polygon inside a path only builds it; FILLPATH fills and ends it",
       [](MetafileCanvas& c) {
         c.BeginPath();
         c.Polygon(kTriangle);
         c.EndPath();
         c.FillPath();
       },
       {"1 J", "n", "0 200 m", "10 190 m", "60 140 l", "10 140 l", "f*", "n"}},
      {"a chord's closing line ends where its arc starts",
       [](MetafileCanvas& c) {
         c.Chord({0, 0, 100, 50}, {100, 25}, {0, 25});
       },
       {"1 J", "0.4999 174.9999 m", "0.4999 188.5309 22.6618 199.4999 49.9999 199.4999 c",
        "77.338 199.4999 99.4999 188.5309 99.4999 174.9999 c", "0.5 175 l", "B*"}},
      {"a clockwise arc runs below",
       [](MetafileCanvas& c) {
         c.SetArcDirection(platform::ArcDirection::kClockwise);
         c.Arc({0, 0, 100, 50}, {100, 25}, {0, 25});
       },
       {"1 J", "99.4999 174.9999 m", "99.4999 161.4689 77.338 150.4999 49.9999 150.4999 c",
        "22.6618 150.4999 0.4999 161.4689 0.4999 174.9999 c", "S"}},
      {"ARCTO draws from the current position and moves it to the arc's end",
       [](MetafileCanvas& c) {
         c.MoveTo(0, 0);
         c.ArcTo({0, 0, 100, 100}, {100, 50}, {0, 50});
         c.LineTo(0, 0);
       },
       {"1 J", "0 200 m", "100 150 l", "0.4999 149.9999 m",
        "0.4999 177.338 22.6618 199.4999 49.9999 199.4999 c",
        "77.338 199.4999 99.4999 177.338 99.4999 149.9999 c", "S", "0 150 m", "0 200 l", "S"}},
      {"POLYDRAW: move, line, line closing the figure, line",
       [](MetafileCanvas& c) {
         const PointL points[4] = {{10, 10}, {20, 10}, {20, 20}, {30, 30}};
         const uint8_t types[4] = {6, 2, 3, 2};
         c.PolyDraw(points, types);
       },
       {"1 J", "2 J", "2 j", "n", "0 200 m", "10 190 m", "20 190 l", "20 180 l", "10 190 l",
        "30 170 l", "S", "1 J"}},
      {"a pixel: a short stroke in its colour, then the pen again",
       [](MetafileCanvas& c) {
         c.SetPixel({5, 5}, 0xFF);
       },
       {"1 J", "n", "1 0 0 RG", "1 w", "5 195 m", "5.01 194.99 l", "S", "0 w", "0 0 0 RG"}},
      {"a clip region and its removal",
       [](MetafileCanvas& c) {
         const platform::RectL rects[2] = {{0, 0, 10, 10}, {20, 20, 30, 30}};
         c.SelectClipRegion(rects);
         c.SelectClipRegion({});
       },
       {"1 J", "q", "n", "0 190 10 10 re", "20 170 10 10 re", "W", "n", "Q", "0 w", "0 0 0 RG",
        "0 0 0 rg"}},
      {"a clip path: its q comes before the path, never inside it",
       [](MetafileCanvas& c) {
         c.BeginPath();
         c.Rectangle({0, 0, 10, 10});
         c.EndPath();
         c.SelectClipPath();
         c.Rectangle({0, 0, 20, 20});
       },
       {"1 J", "q", "n", "0 200 m", "0 190 10 10 re", "W", "n", "0 180 20 20 re", "f", "Q"}},
      {"world transform scale and offset, then identity again",
       [](MetafileCanvas& c) {
         c.SetWorldTransform({2, 0, 0, 3, 10, 20});
         c.Rectangle({0, 0, 10, 10});
         c.ModifyWorldTransform({}, platform::TransformMode::kIdentity);
         c.Rectangle({0, 0, 10, 10});
       },
       {"1 J", "10 150 20 30 re", "f", "0 190 10 10 re", "f"}},
      {"window and viewport origins apply in MM_TEXT too",
       [](MetafileCanvas& c) {
         c.SetViewportOrg(100, 50);
         c.SetWindowOrg(7, 7);
         c.Rectangle({0, 0, 10, 10});
       },
       {"1 J", "93 147 10 10 re", "f"}},
      {"MM_LOENGLISH: hundredths of an inch, y upward",
       [](MetafileCanvas& c) {
         c.SetMapMode(platform::MapMode::kLoEnglish);
         c.Rectangle({0, -100, 100, -200});
       },
       {"1 J", "0 56 72 72 re", "f"}},
      {"a viewport extent scaled by a half",
       [](MetafileCanvas& c) {
         c.SetMapMode(platform::MapMode::kAnisotropic);
         c.SetWindowExt(1000, 1000);
         c.SetViewportExt(1000, 1000);
         c.ScaleViewportExt(1, 2, 1, 2);
         c.MoveTo(0, 0);
         c.LineTo(100, 100);
       },
       {"1 J", "0 200 m", "50 150 l", "S"}},
      {"poly-polylines and poly-polygons",
       [](MetafileCanvas& c) {
         const PointL points[6] = {{0, 0}, {10, 0}, {10, 10}, {20, 20}, {30, 20}, {30, 30}};
         const uint32_t counts[2] = {3, 3};
         c.PolyPolyline(points, counts);
         c.PolyPolygon(points, counts);
       },
       {"1 J", "n", "0 200 m", "10 200 l", "10 190 l", "20 180 m", "30 180 l", "30 170 l", "S", "n",
        "0 200 m", "10 200 l", "10 190 l", "0 200 l", "20 180 m", "30 180 l", "30 170 l",
        "20 180 l", "B*"}},
      {"the current position carries through POLYLINETO, POLYBEZIERTO and LINETO",
       [](MetafileCanvas& c) {
         c.MoveTo(5, 5);
         const PointL points[3] = {{10, 0}, {10, 10}, {0, 10}};
         c.PolylineTo(points);
         c.PolyBezierTo(points);
         c.LineTo(1, 1);
       },
       {"1 J", "n", "5 195 m", "10 200 l", "10 190 l", "0 190 l", "S", "0 190 m",
        "10 200 10 190 0 190 c", "S", "0 190 m", "1 199 l", "S"}},
      {"restore brings back the saved pen",
       [](MetafileCanvas& c) {
         SelectPen(c, PenStyle::kSolid, 2, 0x0000FF);
         c.SaveDC();
         SelectPen(c, PenStyle::kSolid, 4, 0xFF0000);
         c.RestoreDC(-1);
       },
       // The level saved at the start holds the device's white brush. Wide pens are geometric,
       // with round joins.
       {"1 J", "1 0 0 RG", "2 w", "1 j", "0 0 1 RG", "4 w", "1 0 0 RG", "2 w", "1 1 1 rg"}},
      {"two clip rectangles: the second replaces the first, state written again after Q",
       [](MetafileCanvas& c) {
         c.IntersectClipRect({0, 0, 100, 100});
         c.IntersectClipRect({10, 10, 50, 50});
       },
       {"1 J", "q", "n", "0 100 100 100 re", "W", "n", "Q", "0 w", "0 0 0 RG", "0 0 0 rg", "q", "n",
        "10 150 40 40 re", "W", "n", "Q"}},
      {"a dash set inside a clip is written again after its Q",
       [](MetafileCanvas& c) {
         c.IntersectClipRect({0, 0, 100, 100});
         SelectPen(c, PenStyle::kDot, 1, 0);
         c.IntersectClipRect({10, 10, 50, 50});
       },
       {"1 J", "q", "n", "0 100 100 100 re", "W", "n", "[1 1] 0 d", "1 w", "Q", "1 w", "0 0 0 RG",
        "0 0 0 rg", "[1 1] 0 d", "q", "n", "10 150 40 40 re", "W", "n", "Q"}},
  };
  for (const auto& c : cases) {
    Replay replay;
    EXPECT_EQ(replay.Play(c.draw), c.expected) << c.name;
  }
}

TEST(MetafileParserLines, PaletteIndexColoursAndStockBrushes) {
  Replay replay;
  const Lines lines = replay.Play([](MetafileCanvas& c) {
    SelectPen(c, platform::PenStyle::kSolid, 1, 0x0100000D);  // palette entry 13: red
    c.SelectStockObject(platform::StockObject::kGrayBrush);
  });
  EXPECT_EQ(lines, (Lines{"1 J", "1 0 0 RG", "1 w", "0.502 0.502 0.502 rg"}));
}

// Finds the first record of a type in recorded bytes.
platform::Pen GeometricPen(platform::PenStyle style, int width, platform::LineCap cap,
                           platform::LineJoin join, std::vector<uint32_t> dashes = {}) {
  platform::Pen pen;
  pen.style = style;
  pen.width = width;
  pen.cap = cap;
  pen.join = join;
  pen.dashes = std::move(dashes);
  return pen;
}

// Geometric pens (EXTCREATEPEN) are drawn by GDI with their dashes at any width, the standard
// dashes measured in pen widths, and with their own end caps and joins.
TEST(MetafileParserLines, GeometricPensKeepTheirDashesCapsAndJoins) {
  using platform::LineCap;
  using platform::LineJoin;
  const struct {
    const char* name;
    std::vector<platform::Pen> pens;
    Lines expected;
  } cases[] = {
      {"a dash three wide: dashes of three widths, gaps of one",
       {GeometricPen(platform::PenStyle::kDash, 3, LineCap::kRound, LineJoin::kRound)},
       {"1 J", "[9 3] 0 d", "3 w", "1 j"}},
      {"dots and dash-dots two wide",
       {GeometricPen(platform::PenStyle::kDot, 2, LineCap::kRound, LineJoin::kRound),
        GeometricPen(platform::PenStyle::kDashDotDot, 2, LineCap::kRound, LineJoin::kRound)},
       {"1 J", "[2 2] 0 d", "2 w", "1 j", "[6 2 2 2 2 2] 0 d"}},
      {"a user style in logical units, flat caps, mitred joins",
       {GeometricPen(platform::PenStyle::kUserStyle, 4, LineCap::kFlat, LineJoin::kMiter, {16, 8})},
       {"1 J", "[16 8] 0 d", "4 w", "0 J"}},
      {"square caps, bevelled joins",
       {GeometricPen(platform::PenStyle::kSolid, 4, LineCap::kSquare, LineJoin::kBevel)},
       {"1 J", "4 w", "2 J", "2 j"}},
      {"a user style of zeros draws solid",
       {GeometricPen(platform::PenStyle::kUserStyle, 4, LineCap::kFlat, LineJoin::kMiter, {0, 0})},
       {"1 J", "4 w", "0 J"}},
      {"a cosmetic pen after one: its own dash, round caps, mitred joins again",
       {GeometricPen(platform::PenStyle::kDash, 2, LineCap::kFlat, LineJoin::kBevel),
        GeometricPen(platform::PenStyle::kDash, 1, LineCap::kRound, LineJoin::kRound)},
       {"1 J", "[6 2] 0 d", "2 w", "0 J", "2 j", "[4 4] 0 d", "1 w", "1 J", "0 j"}},
  };
  for (const auto& c : cases) {
    Replay replay;
    EXPECT_EQ(replay.Play([&](MetafileCanvas& canvas) {
      for (const platform::Pen& pen : c.pens) canvas.SelectObject(canvas.CreatePen(pen));
    }),
              c.expected)
        << c.name;
  }
}

size_t RecordOffset(const std::vector<uint8_t>& bytes, platform::EmfRecordType type) {
  const platform::EmfReader reader(bytes);
  for (const auto& record : reader.Records()) {
    if (record.Type() == static_cast<uint32_t>(type)) return record.Offset();
  }
  ADD_FAILURE() << "no such record";
  return 0;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

// A cosmetic pen (CREATEPEN) wider than one pixel is drawn solid by GDI, whatever its style.
TEST(MetafileParserLines, AWideCosmeticPenCountsAsSolid) {
  Replay replay;
  replay.Play([](MetafileCanvas& c) { SelectPen(c, platform::PenStyle::kDash, 1, 0x0000FF); });
  const size_t at = RecordOffset(replay.Bytes(), platform::EmfRecordType::kCreatePen);
  PutU32(replay.Bytes(), at + 16, 3);  // the pen's width
  EXPECT_EQ(replay.PlayBytes(), (Lines{"1 J", "1 0 0 RG", "3 w"}));
}

TEST(MetafileParserFaults, ARecordThatDoesNotFitIsSkippedAndTheRestDrawn) {
  Replay replay;
  replay.Play([](MetafileCanvas& c) {
    c.Polygon(kTriangle);
    c.MoveTo(0, 0);
    c.LineTo(5, 5);
  });
  // The polygon claims far more points than it holds.
  const size_t polygon = RecordOffset(replay.Bytes(), platform::EmfRecordType::kPolygon16);
  PutU32(replay.Bytes(), polygon + 24, 0x40000000);
  EXPECT_EQ(replay.PlayBytes(), (Lines{"1 J", "0 200 m", "5 195 l", "S"}));
}

TEST(MetafileParserFaults, ObjectIndicesOutsideTheTableAreIgnored) {
  Replay replay;
  replay.Play([](MetafileCanvas& c) {
    const auto pen = SelectPen(c, platform::PenStyle::kSolid, 2, 0x0000FF);
    c.SelectObject(pen);
  });
  // Point the creation and the selection past the table, then at slot 0.
  for (const uint32_t index : {0x7FFFu, 0u}) {
    const platform::EmfReader reader(replay.Bytes());
    std::vector<size_t> at;
    for (const auto& record : reader.Records()) {
      const uint32_t type = record.Type();
      if (type == 37 || type == 38) at.push_back(record.Offset() + 8);
    }
    ASSERT_GE(at.size(), 2u);
    for (const size_t offset : at) PutU32(replay.Bytes(), offset, index);
    EXPECT_EQ(replay.PlayBytes(), Lines{"1 J"}) << index;
  }
}

// A picture of `width` x `height` whose top row is red and the rest blue, or a one-bit one.
platform::Dib PictureDib(int width, int height, bool oneBit) {
  platform::Bitmap bitmap(width, height,
                          oneBit ? platform::PixelFormat::k1Bit : platform::PixelFormat::k24Bit);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bitmap.SetPixel(x, y, y == 0 ? platform::Rgb{255, 0, 0} : platform::Rgb{0, 0, 255});
    }
  }
  return platform::MakeDib(bitmap);
}

TEST(MetafileParserPictures, BitmapsAreStoredByTheirDepthAndPlacedAtTheirBounds) {
  const struct {
    bool oneBit;
    bool asJpeg;
    pdf::TImageCompression expected;
  } cases[] = {
      {true, false, pdf::icCCITTG4}, {false, false, pdf::icFlate}, {false, true, pdf::icJPEG}};
  for (const auto& c : cases) {
    Replay replay;
    replay.Document().SetEMFImageAsJpeg(c.asJpeg);
    const platform::Dib dib = PictureDib(4, 4, c.oneBit);
    const Lines lines = replay.Play(
        [&](MetafileCanvas& canvas) { canvas.StretchDIBits(10, 20, 8, 8, 0, 0, 4, 4, dib); });
    ASSERT_EQ(replay.Document().Images().Count(), 1);
    EXPECT_EQ(replay.Document().Images()[0].Compression(), c.expected);
    EXPECT_EQ(replay.Document().Images()[0].Width(), 4);
    // Bounds 10..17 x 20..27: eight points from (10, 20) down.
    EXPECT_EQ(lines, (Lines{"1 J", "q", "1 0 0 1 10 172 cm", "8 0 0 8 0 0 cm", "/Im0 Do", "Q"}));
  }
}

// GDI draws a STRETCHDIBITS where its destination rectangle says; the bounds before it are only a
// note, and some writers fill them with logical units.
TEST(MetafileParserPictures, AStretchedPictureGoesToItsDestinationWhateverItsBounds) {
  Replay replay;
  const platform::Dib dib = PictureDib(4, 4, false);
  replay.Play([&](MetafileCanvas& c) { c.StretchDIBits(10, 20, 8, 8, 0, 0, 4, 4, dib); });
  const size_t at = RecordOffset(replay.Bytes(), platform::EmfRecordType::kStretchDIBits);
  const int32_t bounds[] = {421, 580, 3806, 3118};
  for (size_t i = 0; i < 4; ++i)
    PutU32(replay.Bytes(), at + 8 + 4 * i, static_cast<uint32_t>(bounds[i]));
  // Played a second time, so the picture is registered a second time.
  EXPECT_EQ(replay.PlayBytes(),
            (Lines{"1 J", "q", "1 0 0 1 10 172 cm", "8 0 0 8 0 0 cm", "/Im1 Do", "Q"}));
}

TEST(MetafileParserPictures, BlitsThatDrawNothingOrOnlyTheBrush) {
  Replay replay;
  const platform::Dib dib = PictureDib(2, 2, false);
  const Lines lines = replay.Play([&](MetafileCanvas& c) {
    c.BitBlt(0, 0, 2, 2, &dib, 0, 0, 0xAA0029);  // leaves the destination as it is
    c.SelectStockObject(platform::StockObject::kGrayBrush);
    c.BitBlt(10, 10, 5, 5, nullptr, 0, 0, platform::kPatCopy);
  });
  EXPECT_EQ(replay.Document().Images().Count(), 0);
  // The blit writes the brush colour again, whatever was written before.
  EXPECT_EQ(lines,
            (Lines{"1 J", "0.502 0.502 0.502 rg", "0.502 0.502 0.502 rg", "10 185 5 5 re", "f"}));
}

TEST(MetafileParserPictures, ABlitFarLargerThanItsSourceIsSkipped) {
  Replay replay;
  const platform::Dib dib = PictureDib(2, 2, false);
  const Lines lines = replay.Play([&](MetafileCanvas& c) {
    c.BitBlt(0, 0, 100000, 100000, &dib, 0, 0);
    c.MoveTo(0, 0);
    c.LineTo(5, 5);
  });
  EXPECT_EQ(replay.Document().Images().Count(), 0);
  EXPECT_EQ(lines, (Lines{"1 J", "0 200 m", "5 195 l", "S"}));
}

TEST(MetafileParserPictures, ABrokenBitmapLeavesTheRestOfThePage) {
  Replay replay;
  const platform::Dib dib = PictureDib(2, 2, false);
  replay.Play([&](MetafileCanvas& c) {
    c.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, dib);
    c.MoveTo(0, 0);
    c.LineTo(5, 5);
  });
  ASSERT_EQ(replay.Document().Images().Count(), 1);
  // A header that claims a width of a million pixels.
  const size_t at = RecordOffset(replay.Bytes(), platform::EmfRecordType::kStretchDIBits);
  uint32_t infoOffset = 0;
  std::memcpy(&infoOffset, replay.Bytes().data() + at + 48, 4);
  PutU32(replay.Bytes(), at + infoOffset + 4, 1000000);
  EXPECT_EQ(replay.PlayBytes(), (Lines{"1 J", "0 200 m", "5 195 l", "S"}));
  EXPECT_EQ(replay.Document().Images().Count(), 1);
}

TEST(MetafileParser, ExtentComesFromTheBounds) {
  Replay replay;
  replay.Play([](MetafileCanvas& c) { c.Rectangle({0, 0, 40, 30}); });
  TEMWParser parser(replay.Page());
  int width = 0, height = 0;
  parser.GetExtent(width, height);
  EXPECT_EQ(0, width);
  parser.SetMetafile(replay.Bytes());
  parser.GetExtent(width, height);
  EXPECT_EQ(40, width);
  EXPECT_EQ(30, height);
}

TEST(MetafileParser, ConvertCanvasPutsTheDrawingBeneathThePagesOwnContent) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetReferenceDC(&kDevice);
  doc.SetOutputStream(&out);
  doc.StartGeneration();
  TPDFPage& page = *doc.CurrentPage();
  page.Canvas()->Rectangle({10, 10, 20, 20});
  page.Rectangle(1, 1, 2, 2);
  page.Stroke();
  page.ConvertCanvas();
  const double top = page.Height();
  const Lines expected = {
      "q", "1 J", "10 " + std::to_string(static_cast<int>(top) - 20) + " 10 10 re", "f", "Q",
      "",  "q",   "1 " + std::to_string(static_cast<int>(top) - 2) + " 1 1 re",     "S"};
  EXPECT_EQ(page.Content(), expected);
  EXPECT_EQ(page.Canvas(), nullptr);
  doc.FinishGeneration();
}

// A long content is compressed while the page grows, all but its last part; that must not show.
// Here the page's own drawing is long enough to be compressed before the canvas drawing is put
// beneath it, and a clip path is taken back from a part already compressed: the lines read back
// and the stream written are those of the same drawing with compression off.
TEST(MetafileParser, LongContentReadsAndWritesAsWithCompressionOff) {
  struct Result {
    Lines lines;
    std::string stream;
  };
  const auto draw = [](pdf::TCompressionType compression) {
    TPDFDocument doc;
    std::ostringstream out;
    doc.SetReferenceDC(&kDevice);
    doc.SetOutputStream(&out);
    doc.SetCompression(compression);
    doc.StartGeneration();
    TPDFPage& page = *doc.CurrentPage();
    for (int i = 0; i < 60000; ++i) page.Rectangle(i % 100, i % 90, i % 100 + 5, i % 90 + 7);
    page.Stroke();
    MetafileCanvas& canvas = *page.Canvas();
    canvas.BeginPath();
    canvas.MoveTo(0, 0);
    for (int i = 0; i < 40000; ++i) canvas.LineTo(i % 200, (i * 7) % 200);
    canvas.EndPath();
    canvas.SelectClipPath();
    for (int i = 0; i < 20000; ++i)
      canvas.Rectangle({i % 150, i % 170, i % 150 + 30, i % 170 + 20});
    page.ConvertCanvas();
    Result result{page.Content(), ""};
    doc.FinishGeneration();
    const std::string pdf = out.str();
    const size_t contents = pdf.find("/Contents [");
    EXPECT_NE(contents, std::string::npos);
    const int number = std::stoi(pdf.substr(contents + 11));
    result.stream = testsupport::StreamData(pdf, number);
    if (compression == pdf::ctFlate) result.stream = testsupport::Inflate(result.stream);
    return result;
  };
  const Result plain = draw(pdf::ctNone);
  const Result packed = draw(pdf::ctFlate);
  ASSERT_GT(plain.stream.size(), 1'500'000u);
  ASSERT_EQ(packed.lines.size(), plain.lines.size());
  EXPECT_TRUE(packed.lines == plain.lines);
  EXPECT_TRUE(packed.stream == plain.stream);
  // The clip path went behind its "q": the "q", "n", the moves of the path's start and of the
  // drawing, its 40000 lines, then "W".
  const auto q = std::find(plain.lines.begin() + 1, plain.lines.end(), "q");
  const auto w = std::find(plain.lines.begin(), plain.lines.end(), "W");
  ASSERT_NE(w, plain.lines.end());
  EXPECT_EQ(w - q, 40004);
}

TEST(MetafileParserReaders, ReplayedDrawingIsUprightAndArcsTurnCounterClockwise) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetReferenceDC(&kDevice);
  doc.SetOutputStream(&out);
  doc.StartGeneration();
  TPDFPage& page = *doc.CurrentPage();
  MetafileCanvas& canvas = *page.Canvas();
  canvas.SelectStockObject(platform::StockObject::kNullPen);
  canvas.CreateBrush({});
  const auto red = canvas.CreateBrush({.color = platform::MakeColorRef(255, 0, 0)});
  canvas.SelectObject(red);
  canvas.Rectangle({0, 0, 100, 50});  // top-left corner of the page
  SelectPen(canvas, platform::PenStyle::kSolid, 6, 0);
  // From the right end to the left end, counter-clockwise on screen: the upper half.
  canvas.Arc({200, 200, 400, 400}, {400, 300}, {200, 300});
  // A picture whose top row is red: 4 x 4 pixels shown 80 x 80 points.
  const platform::Dib dib = PictureDib(4, 4, false);
  canvas.StretchDIBits(200, 0, 80, 80, 0, 0, 4, 4, dib);
  doc.FinishGeneration();

  testsupport::TempDir dir;
  const std::string path = dir.File("replay.pdf");
  testsupport::WriteFile(path, out.str());
  EXPECT_EQ(testsupport::QpdfCheck(path).status, 0);
  const auto pages = testsupport::RenderWithPoppler(path, dir.Path().string(), 72);
  ASSERT_EQ(pages.size(), 1u);
  const testsupport::Raster r = testsupport::ReadPnm(pages[0]);
  auto at = [&](int x, int y) { return &r.samples[(static_cast<size_t>(y) * r.width + x) * 3]; };
  EXPECT_GT(at(20, 20)[0], 200);  // red at the top
  EXPECT_LT(at(20, 20)[1], 60);
  EXPECT_GT(at(20, r.height - 20)[1], 200);  // white at the bottom
  EXPECT_LT(at(300, 201)[0], 80);            // the arc's top
  EXPECT_GT(at(300, 399)[0], 200);           // nothing at its bottom
  EXPECT_GT(at(240, 5)[0], 200);             // the picture's top row at the top
  EXPECT_LT(at(240, 5)[2], 60);
  EXPECT_GT(at(240, 70)[2], 200);
  EXPECT_LT(at(240, 70)[0], 60);
}

TEST(MetafileParserReaders, AMetafileFromAnotherProducerReplaysIntoAFileReadersAccept) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> bytes =
      testsupport::DrawReferenceSceneWithLibEmf(dir.File("scene.emf"));
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.StartGeneration();
  TEMWParser parser(*doc.CurrentPage());
  parser.SetMetafile(bytes);
  parser.Play();
  EXPECT_GT(parser.RecordCount(), 10);
  EXPECT_GT(doc.CurrentPage()->Content().size(), 30u);
  doc.FinishGeneration();

  const std::string path = dir.File("scene.pdf");
  testsupport::WriteFile(path, out.str());
  const auto check = testsupport::QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << check.output;
  const auto mupdf =
      testsupport::Run("mutool draw -q -r 36 -o " + testsupport::ShellQuote(dir.File("m.png")) +
                       " " + testsupport::ShellQuote(path) + " 2>&1");
  EXPECT_EQ(mupdf.status, 0);
  EXPECT_EQ(testsupport::MupdfComplaints(mupdf.output), "");
  const auto poppler = testsupport::Run("pdftoppm -r 36 " + testsupport::ShellQuote(path) + " " +
                                        testsupport::ShellQuote(dir.File("p")) + " 2>&1");
  EXPECT_EQ(poppler.status, 0);
  EXPECT_EQ(poppler.output, "");
}

// ---- hatched brushes, alpha, raster operations, rotated world transforms ----------------------

// The drawing replayed onto a page of 200 x 200 points, checked by qpdf and mupdf and rendered by
// poppler at 72 pixels per inch: one point, and one pixel of the drawing, per rendered pixel.
class Rendered {
 public:
  // With `recorded` bytes the page plays those instead of what `draw` records.
  explicit Rendered(const std::function<void(MetafileCanvas&)>& draw,
                    const std::function<void(TPDFDocument&)>& setup = {},
                    const std::vector<uint8_t>& recorded = {}) {
    TPDFDocument doc;
    std::ostringstream out;
    doc.SetReferenceDC(&kDevice);
    doc.SetOutputStream(&out);
    if (setup) setup(doc);
    doc.StartGeneration();
    doc.CurrentPage()->SetWidth(200);
    doc.CurrentPage()->SetHeight(200);
    if (recorded.empty()) {
      draw(*doc.CurrentPage()->Canvas());
    } else {
      TEMWParser parser(*doc.CurrentPage());
      parser.SetMetafile(recorded);
      parser.Play();
    }
    doc.FinishGeneration();
    const std::string path = dir_.File("page.pdf");
    testsupport::WriteFile(path, out.str());
    pdf_ = out.str();
    const auto check = testsupport::QpdfCheck(path);
    EXPECT_EQ(check.status, 0) << check.output;
    const auto mupdf =
        testsupport::Run("mutool draw -q -r 36 -o " + testsupport::ShellQuote(dir_.File("m.png")) +
                         " " + testsupport::ShellQuote(path) + " 2>&1");
    EXPECT_EQ(testsupport::MupdfComplaints(mupdf.output), "");
    const auto pages = testsupport::RenderWithPoppler(path, dir_.Path().string(), 72);
    if (pages.size() == 1) raster_ = testsupport::ReadPnm(pages[0]);
    EXPECT_EQ(raster_.width, 200);
  }
  // Red, green and blue of the pixel, or zeros outside the picture.
  std::array<int, 3> At(int x, int y) const {
    if (x < 0 || y < 0 || x >= raster_.width || y >= raster_.height) return {0, 0, 0};
    const unsigned char* p = &raster_.samples[(static_cast<size_t>(y) * raster_.width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  const std::string& Pdf() const { return pdf_; }

 private:
  testsupport::TempDir dir_;
  testsupport::Raster raster_;
  std::string pdf_;
};

// Whether two colours agree within the rounding of anti-aliasing and compression.
bool Near(std::array<int, 3> actual, std::array<int, 3> expected, int tolerance = 40) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(actual[i] - expected[i]) > tolerance) return false;
  }
  return true;
}

std::string Show(std::array<int, 3> c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

platform::ObjectHandle SelectHatch(MetafileCanvas& canvas, platform::HatchStyle hatch,
                                   platform::ColorRef color) {
  const auto brush =
      canvas.CreateBrush({.style = platform::BrushStyle::kHatched, .color = color, .hatch = hatch});
  canvas.SelectObject(brush);
  return brush;
}

TEST(MetafileParserHatch, AHatchedBrushFillsThroughAPatternThatFollowsTheBackground) {
  Replay replay;
  const Lines lines = replay.Play([](MetafileCanvas& c) {
    SelectHatch(c, platform::HatchStyle::kCross, 0x0000FF);
    c.Rectangle({10, 20, 30, 50});
    c.SetBkMode(platform::BackgroundMode::kTransparent);
    c.Rectangle({10, 20, 30, 50});
    c.SelectStockObject(platform::StockObject::kBlackBrush);
    c.Rectangle({10, 20, 30, 50});
  });
  EXPECT_EQ(lines,
            (Lines{"1 J", "/Pattern cs /P0 scn", "10 150 20 30 re", "f", "/Pattern cs /P1 scn",
                   "10 150 20 30 re", "f", "0 0 0 rg", "10 150 20 30 re", "f"}));
  EXPECT_EQ(replay.Page().PatternCount(), 2);
}

// An 8 x 8 picture of 4 x 4 blocks: red where the block's column and row add up to an even
// number, the other colour elsewhere; one bit deep (red on palette entry 0) or 24 bits.
platform::Dib Checkerboard(bool oneBit) {
  platform::Bitmap bitmap(8, 8,
                          oneBit ? platform::PixelFormat::k1Bit : platform::PixelFormat::k24Bit);
  if (oneBit) bitmap.SetPalette({platform::Rgb{255, 0, 0}, platform::Rgb{0, 0, 255}});
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool red = (x / 4 + y / 4) % 2 == 0;
      bitmap.SetPixel(x, y, red ? platform::Rgb{255, 0, 0} : platform::Rgb{0, 0, 255});
    }
  }
  return platform::MakeDib(bitmap);
}

TEST(MetafileParserHatch, PatternBrushesTileTheirPictureFromThePagesCorner) {
  const struct {
    const char* name;
    bool mono;  // recorded as CREATEMONOBRUSH: the text colour for clear bits, background for set
    std::array<int, 3> even, odd;
  } cases[] = {
      {"a picture in its own colours", false, {255, 0, 0}, {0, 0, 255}},
      {"a one-bit picture in the text and background colours", true, {0, 255, 0}, {255, 255, 0}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = Replay().Record([&](MetafileCanvas& canvas) {
      canvas.SelectStockObject(platform::StockObject::kNullPen);
      canvas.SetTextColor(platform::MakeColorRef(0, 255, 0));
      canvas.SetBkColor(platform::MakeColorRef(255, 255, 0));
      canvas.SelectObject(canvas.CreatePatternBrush(Checkerboard(c.mono)));
      canvas.Rectangle({0, 0, 80, 80});
    });
    if (c.mono) {
      PutU32(bytes, RecordOffset(bytes, platform::EmfRecordType::kCreateDIBPatternBrushPt),
             static_cast<uint32_t>(platform::EmfRecordType::kCreateMonoBrush));
    }
    const Rendered page(nullptr, nullptr, bytes);
    int wrong = 0;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 80; ++x) {
        if (x % 4 == 0 || x % 4 == 3 || y % 4 == 0 || y % 4 == 3) continue;  // block edges
        const bool even = (x / 4 + y / 4) % 2 == 0;
        wrong += !Near(page.At(x, y), even ? c.even : c.odd);
      }
    }
    EXPECT_EQ(wrong, 0) << c.name << ": " << Show(page.At(1, 1)) << " " << Show(page.At(5, 1));
  }
}

TEST(MetafileParserHatch, TheBrushOriginMovesTheTiles) {
  const Rendered page([](MetafileCanvas& c) {
    c.SelectStockObject(platform::StockObject::kNullPen);
    SelectHatch(c, platform::HatchStyle::kVertical, 0);
    c.Rectangle({0, 0, 80, 40});
    c.SaveDC();
    c.SetBrushOrg(4, 0);
    c.Rectangle({0, 40, 80, 80});
    c.RestoreDC(-1);
    c.Rectangle({0, 80, 80, 120});
  });
  for (const int y : {20, 100}) {
    EXPECT_LT(page.At(11, y)[0], 100) << y;
    EXPECT_GT(page.At(15, y)[0], 200) << y;
  }
  EXPECT_LT(page.At(15, 60)[0], 100);  // the lines four pixels to the right
  EXPECT_GT(page.At(11, 60)[0], 200);
}

TEST(MetafileParserHatch, APatternIsEncryptedWithTheDocument) {
  testsupport::TempDir dir;
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetReferenceDC(&kDevice);
  doc.SetOutputStream(&out);
  doc.SetProtectionEnabled(true);
  doc.SetUserPassword("hatch");
  doc.StartGeneration();
  MetafileCanvas& canvas = *doc.CurrentPage()->Canvas();
  canvas.SetBkColor(platform::MakeColorRef(255, 255, 0));
  SelectHatch(canvas, platform::HatchStyle::kCross, 0);
  canvas.Rectangle({0, 0, 80, 80});
  doc.FinishGeneration();
  const std::string path = dir.File("hatch.pdf");
  testsupport::WriteFile(path, out.str());
  EXPECT_EQ(testsupport::QpdfCheck(path, "hatch").status, 0);
  const auto pages = testsupport::RenderWithPoppler(path, dir.Path().string(), 72, "hatch");
  ASSERT_EQ(pages.size(), 1u);
  const testsupport::Raster r = testsupport::ReadPnm(pages[0]);
  const unsigned char* background = &r.samples[(static_cast<size_t>(10) * r.width + 10) * 3];
  const unsigned char* line = &r.samples[(static_cast<size_t>(11) * r.width + 10) * 3];
  EXPECT_GT(background[0], 200);  // yellow between the lines
  EXPECT_LT(background[2], 60);
  EXPECT_LT(line[0], 100);  // a line
}

TEST(MetafileParserHatch, EachHatchStyleDrawsItsLinesEightPixelsApart) {
  using HS = platform::HatchStyle;
  // Which pixels of an 8 x 8 cell (x, y from the page's top-left) carry a line.
  const struct {
    HS style;
    std::function<bool(int, int)> onLine;
  } cases[] = {
      {HS::kHorizontal, [](int, int y) { return y == 3; }},
      {HS::kVertical, [](int x, int) { return x == 3; }},
      {HS::kCross, [](int x, int y) { return x == 3 || y == 3; }},
      {HS::kForwardDiagonal, [](int x, int y) { return x == y; }},
      {HS::kBackwardDiagonal, [](int x, int y) { return x + y == 7; }},
      {HS::kDiagonalCross, [](int x, int y) { return x == y || x + y == 7; }},
  };
  for (const auto& c : cases) {
    // Opaque yellow background on the left half; a transparent one over blue on the right.
    const Rendered page([&](MetafileCanvas& canvas) {
      canvas.SelectStockObject(platform::StockObject::kNullPen);
      canvas.SetBkColor(platform::MakeColorRef(255, 255, 0));
      SelectHatch(canvas, c.style, 0);
      canvas.Rectangle({0, 0, 96, 96});
      const auto blue = canvas.CreateBrush({.color = platform::MakeColorRef(0, 0, 255)});
      canvas.SelectObject(blue);
      canvas.Rectangle({104, 0, 200, 96});
      SelectHatch(canvas, c.style, 0);
      canvas.SetBkMode(platform::BackgroundMode::kTransparent);
      canvas.Rectangle({104, 0, 200, 96});
    });
    int wrong = 0;
    for (int y = 8; y < 88; ++y) {
      for (int x = 8; x < 88; ++x) {
        const bool line = c.onLine(x % 8, y % 8);
        // Diagonal lines are anti-aliased across two pixels; only clear cases are counted.
        const bool nearLine = c.onLine((x + 1) % 8, y % 8) || c.onLine((x + 7) % 8, y % 8);
        if (line) {
          wrong += page.At(x, y)[2] > 150 || page.At(x + 104, y)[2] > 150;
        } else if (!nearLine) {
          wrong += !Near(page.At(x, y), {255, 255, 0}) || !Near(page.At(x + 104, y), {0, 0, 255});
        }
      }
    }
    EXPECT_EQ(wrong, 0) << static_cast<int>(c.style) << " " << Show(page.At(8, 8)) << " "
                        << Show(page.At(11, 11)) << " " << Show(page.At(112, 8));
  }
}

// A 32-bit DIB, one row, pixels given as blue, green, red, alpha (as stored).
platform::Dib Dib32(const std::vector<std::array<uint8_t, 4>>& pixels) {
  platform::Dib dib;
  dib.info.assign(40, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(dib.info.data() + at, &v, 4); };
  put(0, 40);
  put(4, static_cast<uint32_t>(pixels.size()));
  put(8, 1);
  put(12, 1 | (32u << 16));  // planes, bits per pixel
  for (const auto& p : pixels) dib.bits.insert(dib.bits.end(), p.begin(), p.end());
  return dib;
}

platform::Dib SolidDib(int size, platform::Rgb colour) {
  platform::Bitmap bitmap(size, size, platform::PixelFormat::k24Bit);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) bitmap.SetPixel(x, y, colour);
  }
  return platform::MakeDib(bitmap);
}

void BlueBackground(MetafileCanvas& c) {
  c.SelectStockObject(platform::StockObject::kNullPen);
  c.SelectObject(c.CreateBrush({.color = platform::MakeColorRef(0, 0, 255)}));
  c.Rectangle({0, 0, 200, 200});
}

TEST(MetafileParserAlpha, PerPixelAndConstantAlphaBlendWithWhatLiesBeneath) {
  constexpr uint32_t kSourceAlpha = 1u << 24;
  // Premultiplied: half-covering red is stored as 128, 0, 0 with alpha 128.
  const platform::Dib perPixel = Dib32({{0, 0, 128, 128}, {0, 255, 0, 255}});
  const platform::Dib opaque = SolidDib(1, {255, 0, 0});
  const platform::Dib keyed = PictureDib(2, 2, false);  // red top row, blue bottom row
  const Rendered page([&](MetafileCanvas& c) {
    BlueBackground(c);
    c.AlphaBlend(0, 0, 100, 50, perPixel, 0, 0, 2, 1, kSourceAlpha | (255u << 16));
    c.AlphaBlend(100, 0, 100, 50, opaque, 0, 0, 1, 1, 128u << 16);
    // Alpha zero throughout: a picture made without an alpha channel, drawn opaque.
    c.AlphaBlend(0, 60, 50, 40, Dib32({{0, 255, 0, 0}}), 0, 0, 1, 1, kSourceAlpha | (255u << 16));
    // The constant alpha 0 shows nothing.
    c.AlphaBlend(100, 60, 50, 40, opaque, 0, 0, 1, 1, 0);
    // Blue is the transparent colour: only the red top row shows, stretched to 100 x 50.
    c.SelectObject(c.CreateBrush({.color = platform::MakeColorRef(255, 255, 255)}));
    c.Rectangle({0, 120, 200, 200});
    c.TransparentBlt(0, 120, 100, 80, keyed, 0, 0, 2, 2, platform::MakeColorRef(0, 0, 255));
  });
  const struct {
    int x, y;
    std::array<int, 3> expected;
  } checks[] = {{25, 25, {128, 0, 127}},   {75, 25, {0, 255, 0}},  {150, 25, {128, 0, 127}},
                {25, 80, {0, 255, 0}},     {125, 80, {0, 0, 255}}, {50, 140, {255, 0, 0}},
                {50, 180, {255, 255, 255}}};
  for (const auto& c : checks) {
    EXPECT_TRUE(Near(page.At(c.x, c.y), c.expected, 12))
        << c.x << "," << c.y << ": " << Show(page.At(c.x, c.y));
  }
  EXPECT_NE(page.Pdf().find("/SMask "), std::string::npos);
  EXPECT_NE(page.Pdf().find("/ca 0.502"), std::string::npos);
  // Transparency came with PDF 1.4; the header says 1.3, so the catalog names the later version.
  EXPECT_NE(page.Pdf().find("/Version /1.4"), std::string::npos);
}

TEST(MetafileParserRaster, OperationsMixTheSourceWithWhiteAndBlackDestinations) {
  const platform::Rgb red{255, 0, 0};
  const std::array<int, 3> kRed{255, 0, 0}, kCyan{0, 255, 255}, kBlack{0, 0, 0},
      kWhite{255, 255, 255}, kGreen{0, 255, 0};
  const struct {
    const char* name;
    uint32_t rop;
    std::array<int, 3> overWhite, overBlack;
  } cases[] = {
      {"SRCCOPY", 0xCC0020, kRed, kRed},
      {"SRCAND", 0x8800C6, kRed, kBlack},
      {"SRCPAINT", 0xEE0086, kWhite, kRed},
      {"SRCINVERT", 0x660046, kCyan, kRed},
      {"NOTSRCCOPY", 0x330008, kCyan, kCyan},
      {"DSTINVERT", 0x550009, kBlack, kWhite},
      {"BLACKNESS", 0x000042, kBlack, kBlack},
      {"WHITENESS", 0xFF0062, kWhite, kWhite},
      {"PATCOPY (green brush)", 0xF00021, kGreen, kGreen},
      {"MERGECOPY (source AND green)", 0xC000CA, kBlack, kBlack},
      {"MERGEPAINT", 0xBB0226, kWhite, kCyan},
  };
  const platform::Dib source = SolidDib(40, red);
  for (const auto& c : cases) {
    for (const bool stretch : {false, true}) {
      const Rendered page([&](MetafileCanvas& canvas) {
        canvas.SelectStockObject(platform::StockObject::kNullPen);
        canvas.SelectStockObject(platform::StockObject::kBlackBrush);
        canvas.Rectangle({100, 0, 200, 200});
        canvas.SelectObject(canvas.CreateBrush({.color = platform::MakeColorRef(0, 255, 0)}));
        for (const int x : {20, 120}) {
          if (stretch) {
            canvas.StretchDIBits(x, 20, 60, 60, 0, 0, 40, 40, source, c.rop);
          } else {
            canvas.BitBlt(x, 20, 40, 40, &source, 0, 0, c.rop);
          }
        }
      });
      EXPECT_TRUE(Near(page.At(35, 35), c.overWhite))
          << c.name << stretch << " over white: " << Show(page.At(35, 35));
      EXPECT_TRUE(Near(page.At(135, 35), c.overBlack))
          << c.name << stretch << " over black: " << Show(page.At(135, 35));
      EXPECT_TRUE(Near(page.At(35, 150), kWhite) && Near(page.At(135, 150), kBlack)) << c.name;
    }
  }
}

TEST(MetafileParserRaster, MaskBltDrawsTheSourceOnlyWhereTheMaskIsSet) {
  // The mask's left half is set (white), its right half clear.
  platform::Bitmap maskBits(40, 40, platform::PixelFormat::k1Bit);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 20; ++x) maskBits.SetPixel(x, y, {255, 255, 255});
  }
  const platform::Dib mask = platform::MakeDib(maskBits);
  const platform::Dib source = SolidDib(40, {255, 0, 0});
  const Rendered page([&](MetafileCanvas& c) {
    BlueBackground(c);
    c.MaskBlt(0, 0, 40, 40, source, 0, 0, &mask, 0, 0, 0xAACC0020);
    // The other pairing: the destination where the mask is set, the source where it is clear.
    c.MaskBlt(0, 50, 40, 40, source, 0, 0, &mask, 0, 0, 0xCCAA0029);
    // Without a mask the source covers everything.
    c.MaskBlt(0, 100, 40, 40, source, 0, 0, nullptr, 0, 0, 0xAACC0020);
  });
  EXPECT_TRUE(Near(page.At(10, 20), {255, 0, 0}, 12)) << Show(page.At(10, 20));
  EXPECT_TRUE(Near(page.At(30, 20), {0, 0, 255}, 12)) << Show(page.At(30, 20));
  EXPECT_TRUE(Near(page.At(30, 120), {255, 0, 0}, 12)) << Show(page.At(30, 120));
  EXPECT_TRUE(Near(page.At(10, 70), {0, 0, 255}, 12)) << Show(page.At(10, 70));
  EXPECT_TRUE(Near(page.At(30, 70), {255, 0, 0}, 12)) << Show(page.At(30, 70));
}

// A quarter turn on the screen about (100, 100): (x, y) goes to (200 - y, x).
const platform::XForm kQuarterTurn{0, 1, -1, 0, 200, 0};

TEST(MetafileParserTurned, ShapesAndLinesFollowARotatingWorldTransform) {
  const struct {
    const char* name;
    std::function<void(MetafileCanvas&)> draw;
    Lines expected;
  } cases[] = {
      {"a rectangle turns into a polygon",
       [](MetafileCanvas& c) {
         c.SetWorldTransform(kQuarterTurn);
         c.Rectangle({0, 0, 20, 10});
       },
       {"1 J", "200 200 m", "200 180 l", "190 180 l", "190 200 l", "h", "f"}},
      {"lines and the current position",
       [](MetafileCanvas& c) {
         c.SetWorldTransform(kQuarterTurn);
         c.MoveTo(0, 0);
         c.LineTo(10, 0);
       },
       {"1 J", "200 200 m", "200 190 l", "S"}},
      {"a pen keeps its width when turned",
       [](MetafileCanvas& c) {
         c.SetWorldTransform(kQuarterTurn);
         SelectPen(c, platform::PenStyle::kSolid, 3, 0);
       },
       // The recorder writes a wide pen as a geometric one, with its round join.
       {"1 J", "3 w", "1 j"}},
      {"a clip rectangle turns",
       [](MetafileCanvas& c) {
         c.SetWorldTransform(kQuarterTurn);
         c.IntersectClipRect({0, 0, 20, 10});
       },
       {"1 J", "q", "n", "200 200 m", "200 180 l", "190 180 l", "190 200 l", "h", "W", "n", "Q"}},
      {"a picture is placed by its turned corners",
       [](MetafileCanvas& c) {
         c.SetWorldTransform(kQuarterTurn);
         c.StretchDIBits(20, 20, 40, 40, 0, 0, 4, 4, PictureDib(4, 4, false));
       },
       // The top edge runs down the page along x = 180; the left edge along y = 180 (points).
       {"1 J", "q", "0 -40 40 0 140 180 cm", "/Im0 Do", "Q"}},
  };
  for (const auto& c : cases) {
    Replay replay;
    EXPECT_EQ(replay.Play(c.draw), c.expected) << c.name;
  }
}

TEST(MetafileParserTurned, TurnedEllipsesArcsAndPicturesRenderTurned) {
  const Rendered page([](MetafileCanvas& c) {
    c.SelectStockObject(platform::StockObject::kNullPen);
    c.SelectStockObject(platform::StockObject::kBlackBrush);
    c.SetWorldTransform(kQuarterTurn);
    c.Ellipse({60, 90, 140, 110});  // 80 wide and 20 high, turned to 20 wide and 80 high
    // A picture whose top row is red: the row turns to the right-hand edge.
    c.StretchDIBits(20, 20, 40, 40, 0, 0, 4, 4, PictureDib(4, 4, false));
    // A pie of the upper half of a circle about (100, 170): turned, the half right of (30, 100).
    c.Pie({80, 150, 120, 190}, {120, 170}, {80, 170});
  });
  const struct {
    int x, y;
    std::array<int, 3> expected;
  } checks[] = {
      {100, 66, {0, 0, 0}},        {100, 134, {0, 0, 0}},      {66, 100, {255, 255, 255}},
      {134, 100, {255, 255, 255}}, {177, 40, {255, 0, 0}},     {150, 40, {0, 0, 255}},
      {40, 100, {0, 0, 0}},        {20, 100, {255, 255, 255}},
  };
  for (const auto& c : checks) {
    EXPECT_TRUE(Near(page.At(c.x, c.y), c.expected))
        << c.x << "," << c.y << ": " << Show(page.At(c.x, c.y));
  }
}

}  // namespace
