// The metafile recorder and reader: header values worked out by hand, a recording read back
// through the typed views, the same scene from libEMF read by the same reader, and damaged files
// that must be refused or have their damaged records refused, never read past.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "photoleaf/platform/Dib.h"
#include "photoleaf/platform/EmfReader.h"
#include "photoleaf/platform/Metafile.h"
#include "tests/platform/ErrorText.h"
#include "tests/support/LibEmfDrawing.h"
#include "tests/support/TestSupport.h"

namespace platform {
namespace {

using Type = EmfRecordType;

// Collects the raw type number of each record in walk order, header and end-of-file record
// included, so a whole recording can be compared against one expected list.
std::vector<uint32_t> TypesOf(const EmfReader& reader) {
  std::vector<uint32_t> types;
  for (const EmfRecord& r : reader.Records()) types.push_back(r.Type());
  return types;
}

// Turns an EmfRecordType into the plain number that EmfRecord::Type() returns, so enum values and
// read-back types compare directly.
uint32_t T(Type type) {
  return static_cast<uint32_t>(type);
}

// The scene libEMF draws too (tests/support/LibEmfDrawing.cpp), here on our canvas.
void DrawReferenceScene(MetafileCanvas& canvas) {
  Pen dashed;
  dashed.style = PenStyle::kDash;
  dashed.width = 1;
  dashed.color = MakeColorRef(255, 0, 0);
  // The pen is created and then selected, so both a creation record and a selection record are
  // written for it.
  const ObjectHandle pen = canvas.CreatePen(dashed);
  canvas.SelectObject(pen);
  const ObjectHandle brush = canvas.CreateBrush({.style = BrushStyle::kHatched,
                                                 .color = MakeColorRef(0, 0, 255),
                                                 .hatch = HatchStyle::kCross});
  canvas.SelectObject(brush);
  canvas.Rectangle({10, 20, 110, 70});
  canvas.Ellipse({120, 20, 180, 60});
  const PointL triangle[3] = {{10, 100}, {60, 150}, {10, 150}};
  canvas.Polygon(triangle);
  const PointL line[3] = {{70, 100}, {90, 120}, {110, 100}};
  canvas.Polyline(line);
  const PointL curve[4] = {{120, 100}, {140, 80}, {160, 120}, {180, 100}};
  canvas.PolyBezier(curve);
  // Arc does not touch the current position, so the MoveTo below sets where ArcTo starts drawing
  // its connecting line (70, 185).
  canvas.Arc({10, 160, 60, 210}, {60, 185}, {10, 185});
  canvas.MoveTo(70, 185);
  canvas.ArcTo({70, 160, 120, 210}, {120, 185}, {70, 185});
  const PointL squares[8] = {{10, 220}, {30, 220}, {30, 240}, {10, 240},
                             {40, 220}, {60, 220}, {60, 240}, {40, 240}};
  const uint32_t counts[2] = {4, 4};
  canvas.PolyPolygon(squares, counts);
  canvas.MoveTo(70, 220);
  canvas.LineTo(120, 260);
  // The map-mode and extent changes sit between SaveDC and RestoreDC(-1), so they are recorded but
  // the later path is drawn in the state from before them.
  canvas.SaveDC();
  canvas.SetMapMode(MapMode::kAnisotropic);
  canvas.SetWindowExt(1000, 1000);
  canvas.SetViewportExt(500, 500);
  canvas.RestoreDC(-1);
  // The figure between BeginPath and EndPath is only outlined; FillPath is what draws it with the
  // selected hatched brush.
  canvas.BeginPath();
  canvas.MoveTo(130, 220);
  canvas.LineTo(180, 260);
  canvas.LineTo(130, 260);
  canvas.CloseFigure();
  canvas.EndPath();
  canvas.FillPath();
  // Selects a stock pen before the created pen and brush are deleted, so neither is deleted while
  // selected in the canvas.
  canvas.SelectStockObject(StockObject::kBlackPen);
  canvas.DeleteObject(pen);
  canvas.DeleteObject(brush);
}

// The drawing records of a metafile with the 16-bit point forms folded into the 32-bit ones and
// the state records that producers add on their own left out, for comparing producers.
std::vector<uint32_t> DrawingTypes(const EmfReader& reader) {
  std::vector<uint32_t> types;
  for (const EmfRecord& r : reader.Records()) {
    uint32_t t = r.Type();
    // Subtracting the fixed distance maps each 16-bit point record type in this range onto its
    // 32-bit counterpart, so a producer writing 16-bit points and one writing 32-bit points give
    // the same list.
    if (t >= T(Type::kPolyBezier16) && t <= T(Type::kPolyPolygon16)) t -= 83;
    // An extended pen creation counts as a plain pen creation, because either form may be used for
    // the same dashed pen.
    if (t == T(Type::kExtCreatePen)) t = T(Type::kCreatePen);
    // Header, end of file, selections and mode records are skipped; only the records that create
    // objects or draw are kept for the comparison.
    switch (static_cast<Type>(t)) {
      case Type::kHeader:
      case Type::kEof:
      case Type::kSelectObject:
      case Type::kSetBkMode:
      case Type::kSetMapMode:
      case Type::kSetTextAlign:
      case Type::kSetPolyFillMode:
        continue;
      default:
        types.push_back(t);
    }
  }
  return types;
}

TEST(EmfRecorderTest, HeaderCarriesBoundsFrameDeviceAndCounts) {
  Metafile metafile;
  metafile.SetWidth(793);  // an A4 page (595 x 842 pt) at 96 pixels per inch
  metafile.SetHeight(1123);
  {
    // The canvas lives only inside this block, so it is gone before the bytes are read back below.
    MetafileCanvas canvas(metafile, ReferenceDevice());
    // Two objects are created here, the pen selected and the brush not, and both take handle
    // slots; that is where the header's handle count of 3 comes from.
    canvas.SelectObject(canvas.CreatePen(Pen{}));
    canvas.CreateBrush({});
    canvas.Rectangle({10, 20, 110, 70});
  }
  const EmfReader reader(metafile.Bytes());
  const EmfHeader& h = reader.Header();
  EXPECT_EQ(h.bounds, (RectL{10, 20, 109, 69}));  // inclusive: the box leaves out its far edges
  EXPECT_EQ(metafile.Bounds(), h.bounds);
  EXPECT_FALSE(metafile.IsEmpty());
  // 793 px x 2540 / 96 = 20981.04 and 1123 px = 29712.9 hundredths of a millimetre.
  EXPECT_EQ(h.frame, (RectL{0, 0, 20981, 29713}));
  EXPECT_EQ(h.device, (SizeL{793, 1123}));
  EXPECT_EQ(h.millimeters, (SizeL{210, 297}));
  // Same route as the frame but in micrometres: 793 x 25.4 / 96 = 209.8146 gives 209815 and 1123 x
  // 25.4 / 96 = 297.127 gives 297127; rounded to whole millimetres these are 210 and 297.
  EXPECT_EQ(h.micrometers, (SizeL{209815, 297127}));
  EXPECT_EQ(h.handles, 3);   // slot 0 and two objects
  EXPECT_EQ(h.records, 6u);  // header, pen, select, brush, rectangle, end of file
  EXPECT_EQ(h.bytes, metafile.Bytes().size());
  EXPECT_EQ(h.bytes, 108u + 28 + 12 + 24 + 24 + 20);
  EXPECT_EQ(h.version, 0x10000u);
  EXPECT_EQ(
      TypesOf(reader),
      (std::vector<uint32_t>{T(Type::kHeader), T(Type::kCreatePen), T(Type::kSelectObject),
                             T(Type::kCreateBrushIndirect), T(Type::kRectangle), T(Type::kEof)}));
}

TEST(EmfRecorderTest, NothingDrawnGivesAnEmptyValidMetafile) {
  Metafile metafile;
  EXPECT_TRUE(metafile.IsEmpty());
  const EmfReader before(metafile.Bytes());
  // A metafile with no canvas made on it already reads as a header record plus an end-of-file
  // record.
  EXPECT_EQ(before.Records().size(), 2u);
  { MetafileCanvas canvas(metafile, ReferenceDevice()); }
  const EmfReader reader(metafile.Bytes());
  // With nothing drawn, right and bottom fall below left and top, the form these inclusive bounds
  // take for an empty box.
  EXPECT_EQ(reader.Header().bounds, (RectL{0, 0, -1, -1}));
  EXPECT_TRUE(metafile.IsEmpty());
}

TEST(EmfRecorderTest, BoundsFollowMapModeViewportAndWorldTransform) {
  Metafile metafile;
  {
    MetafileCanvas canvas(metafile, ReferenceDevice());
    canvas.SetMapMode(MapMode::kAnisotropic);
    canvas.SetWindowExt(1000, 1000);
    canvas.SetViewportExt(500, 500);
    canvas.SetViewportOrg(10, 10);
    const PointL points[2] = {{200, 200}, {400, 600}};
    // Window 1000 to viewport 500 halves each coordinate and the viewport origin adds 10: (200,
    // 200) becomes (110, 110) and (400, 600) becomes (210, 310).
    canvas.Polyline(points);  // device (110, 110) to (210, 310)
    canvas.SetMapMode(MapMode::kText);
    canvas.SetViewportOrg(0, 0);
    // In text mode the window and viewport extents no longer scale, so only the world transform
    // does: scale 2 and an x shift of 1000.
    canvas.SetWorldTransform({.eM11 = 2, .eM22 = 2, .eDx = 1000, .eDy = 0});
    // (0, 0) maps to (1000, 0) and (10, 10) to (1020, 20); bounds leave out the far edges, so the
    // box ends at (1019, 19).
    canvas.Rectangle({0, 0, 10, 10});  // device (1000, 0) to (1019, 19)
  }
  // The union of both boxes: left and top are min(110, 1000) and min(110, 0), right and bottom are
  // max(210, 1019) and max(310, 19).
  EXPECT_EQ(metafile.Bounds(), (RectL{110, 0, 1019, 310}));
}

TEST(EmfRecorderTest, EveryRecordReadsBackThroughTheTypedViews) {
  Metafile metafile;
  Bitmap picture(3, 2, PixelFormat::k24Bit);
  picture.SetPixel(0, 0, {255, 0, 0});
  picture.SetPixel(2, 1, {0, 0, 255});
  const Dib dib = MakeDib(picture);
  // Every coordinate here fits in 16 bits, so the polygon is written in its 16-bit form, while
  // 70000 and -70000 in the next list force the 32-bit polyline form.
  const std::vector<PointL> small = {{1, 2}, {3, 4}, {-5, 6}};
  const std::vector<PointL> large = {{1, 70000}, {-70000, 2}};
  const std::vector<PointL> figures = {{0, 0}, {5, 0}, {5, 5}, {10, 10}, {20, 10}};
  const RectL clip{0, 0, 50, 20};
  const std::vector<RectL> rects = {{0, 0, 10, 10}, {20, 0, 30, 10}};
  {
    MetafileCanvas canvas(metafile, ReferenceDevice());
    canvas.Polygon(small);
    canvas.Polyline(large);
    const uint32_t counts[2] = {3, 2};
    canvas.PolyPolygon(figures, counts);
    const uint8_t kinds[3] = {6, 2, 3};
    canvas.PolyDraw(small, kinds);
    canvas.CreatePen({.style = PenStyle::kUserStyle,
                      .width = 4,
                      .color = 0x123456,
                      .cap = LineCap::kFlat,
                      .join = LineJoin::kMiter,
                      .dashes = {3, 1}});
    canvas.CreateFont({.height = -16, .weight = 700, .italic = true, .faceName = u"Arial"});
    const int32_t dx[2] = {7, 8};
    canvas.ExtTextOut({5, 6}, u"H\u00e9", kTextClipped, &clip, dx);
    canvas.SmallTextOut({1, 1}, u"ab", kTextSmallChars | kTextNoRect);
    canvas.ExtTextOutA({2, 3}, "\xcf\xf0", kTextOpaque, &clip, dx);
    canvas.SelectClipRegion(rects);
    canvas.StretchDIBits(0, 0, 30, 20, 0, 0, 3, 2, dib);
    canvas.MaskBlt(0, 0, 3, 2, dib, 0, 0, &dib, 1, 1, kSrcCopy);
    canvas.AlphaBlend(0, 0, 3, 2, dib, 0, 0, 3, 2, 0x00FF0000);
  }
  const EmfReader reader(metafile.Bytes());
  const std::vector<EmfRecord> r(reader.Records().begin(), reader.Records().end());
  // Header, 13 records written in the block (polygon, polyline, poly-polygon, poly-draw, pen,
  // font, three texts, clip region, three pictures) and end of file.
  ASSERT_EQ(r.size(), 15u);
  EXPECT_EQ(r[1].Type(), T(Type::kPolygon16));
  EXPECT_EQ(ReadPoly(r[1]).points, small);
  EXPECT_EQ(r[2].Type(), T(Type::kPolyline));  // does not fit 16 bits
  EXPECT_EQ(ReadPoly(r[2]).points, large);
  const EmfPolyPoly polyPoly = ReadPolyPoly(r[3]);
  EXPECT_EQ(polyPoly.counts, (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(polyPoly.points, figures);
  EXPECT_EQ(ReadPolyDraw(r[4]).types, (std::vector<uint8_t>{6, 2, 3}));
  const EmfPen pen = ReadPen(r[5]);
  EXPECT_TRUE(pen.extended);
  // The pen's user style, flat cap and miter join are combined into one style word together with
  // the geometric flag, which the user-defined dashes need.
  EXPECT_EQ(pen.style, kPenGeometric | 7u | 0x200u | 0x2000u);
  EXPECT_EQ(pen.width, 4);
  EXPECT_EQ(pen.color, 0x123456u);
  EXPECT_EQ(pen.dashes, (std::vector<uint32_t>{3, 1}));
  const EmfFont font = ReadFont(r[6]);
  // Slot 0 is never handed out and the pen above took slot 1, so the font created next gets index
  // 2.
  EXPECT_EQ(font.index, 2u);
  EXPECT_EQ(font.height, -16);
  EXPECT_EQ(font.weight, 700);
  EXPECT_EQ(font.italic, 1);
  EXPECT_EQ(font.faceName, u"Arial");
  EXPECT_EQ(r[6].Size(), 332u);  // the full logical font with its PANOSE part
  const EmfText text = ReadText(r[7]);
  EXPECT_EQ(text.text, u"H\u00e9");
  EXPECT_TRUE(text.wide);
  EXPECT_EQ(text.reference, (PointL{5, 6}));
  EXPECT_EQ(text.rect, clip);
  EXPECT_EQ(text.options, kTextClipped);
  EXPECT_EQ(text.dx, (std::vector<int32_t>{7, 8}));
  const EmfText smallText = ReadText(r[8]);
  EXPECT_EQ(smallText.text, u"ab");
  EXPECT_FALSE(smallText.wide);
  EXPECT_FALSE(smallText.hasRect);
  EXPECT_EQ(r[9].Type(), T(Type::kExtTextOutA));
  const EmfText narrow = ReadText(r[9]);
  // The narrow record's bytes are read back one byte per UTF-16 unit, without any code page, so
  // 0xCF and 0xF0 come back as U+00CF and U+00F0.
  EXPECT_EQ(narrow.text, u"\u00cf\u00f0");  // one code unit per byte
  EXPECT_FALSE(narrow.wide);
  EXPECT_EQ(narrow.reference, (PointL{2, 3}));
  EXPECT_EQ(narrow.rect, clip);
  EXPECT_EQ(narrow.dx, (std::vector<int32_t>{7, 8}));
  const EmfRegionRecord clipRegion = ReadRegionRecord(r[10]);
  EXPECT_TRUE(clipRegion.hasRegion);
  EXPECT_EQ(clipRegion.mode, static_cast<uint32_t>(RegionMode::kCopy));
  EXPECT_EQ(clipRegion.region.rects, rects);
  // The stretch, mask and alpha-blend records all carry the same 3 x 2 picture, so each decodes to
  // the two set pixels plus black where nothing was set.
  for (size_t i : {11u, 12u, 13u}) {
    SCOPED_TRACE(EmfRecordName(r[i].Type()));
    const EmfBlt blt = ReadBlt(r[i]);
    ASSERT_TRUE(blt.source.Present());
    const Bitmap decoded = DecodeDib(blt.source.info, blt.source.bits);
    EXPECT_EQ(decoded.Pixel(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(decoded.Pixel(2, 1), (Rgb{0, 0, 255}));
    EXPECT_EQ(decoded.Pixel(1, 0), (Rgb{0, 0, 0}));
  }
  const EmfBlt stretch = ReadBlt(r[11]);
  EXPECT_EQ(stretch.cxDest, 30);
  EXPECT_EQ(stretch.cySrc, 2);
  EXPECT_EQ(stretch.rop, kSrcCopy);
  const EmfBlt mask = ReadBlt(r[12]);
  EXPECT_TRUE(mask.mask.Present());
  EXPECT_EQ(mask.xMask, 1);
  // For the alpha-blend record, the blend value passed as the last argument is read back through
  // the rop field.
  EXPECT_EQ(ReadBlt(r[13]).rop, 0x00FF0000u);
}

TEST(EmfRecorderTest, ACanvasMadeAgainCarriesTheEarlierDrawingOn) {
  Metafile metafile;
  {
    MetafileCanvas canvas(metafile, ReferenceDevice());
    canvas.SetMapMode(MapMode::kLoMetric);
    canvas.Rectangle({0, 0, 10, -10});
  }
  {
    // A second canvas on the same metafile appends to what is there: the first canvas's drawing is
    // wrapped in SaveDC and RestoreDC, so its low-metric map mode does not carry into the ellipse.
    MetafileCanvas canvas(metafile, ReferenceDevice());
    canvas.Ellipse({100, 100, 120, 120});
  }
  const EmfReader reader(metafile.Bytes());
  EXPECT_EQ(TypesOf(reader),
            (std::vector<uint32_t>{T(Type::kHeader), T(Type::kSaveDC), T(Type::kSetMapMode),
                                   T(Type::kRectangle), T(Type::kRestoreDC), T(Type::kEllipse),
                                   T(Type::kEof)}));
  // The union starts at (0, 0) from the first rectangle and ends at 119 because the ellipse's box
  // leaves out its far edges at 120.
  EXPECT_EQ(reader.Header().bounds, (RectL{0, 0, 119, 119}));
}

TEST(EmfRecorderTest, MisuseIsRefusedAndRecordsNothing) {
  Metafile metafile;
  MetafileCanvas canvas(metafile, ReferenceDevice());
  // Handle 7 was never created on this canvas, so selecting it is refused and the error names the
  // handle.
  EXPECT_EQ(ErrorText([&] { canvas.SelectObject({7}); }),
            "Cannot select object 7: no such object on this canvas");
  const ObjectHandle brush = canvas.CreateBrush({});
  canvas.DeleteObject(brush);
  // The handle was deleted on the line above, so deleting it again is refused like any unknown
  // handle.
  EXPECT_THROW(canvas.DeleteObject(brush), PlatformError);
  // No SaveDC came before, so there is no saved state to go back to.
  EXPECT_THROW(canvas.RestoreDC(-1), PlatformError);
  const PointL points[2] = {{0, 0}, {1, 1}};
  const uint32_t counts[1] = {3};
  // The counts ask for 3 points but only 2 are given.
  EXPECT_THROW(canvas.PolyPolygon(points, counts), PlatformError);
  canvas.Close();
  // After Close the canvas refuses any further drawing.
  EXPECT_THROW(canvas.LineTo(1, 1), PlatformError);
  // Only the brush creation and deletion made it into the file; every refused call left no record
  // behind.
  EXPECT_EQ(EmfReader(metafile.Bytes()).Records().size(), 4u);  // header, create, delete, end
}

// ---- an independent producer --------------------------------------------------------------------

TEST(EmfLibEmfTest, LibEmfsDrawingReadsBackLikeOurs) {
  // libEMF writes its drawing to a file in a temporary directory, whose bytes are then read by the
  // same reader as our recording.
  const testsupport::TempDir dir;
  const std::vector<uint8_t> theirs =
      testsupport::DrawReferenceSceneWithLibEmf(dir.File("libemf.emf"));
  Metafile metafile;
  {
    MetafileCanvas canvas(metafile, ReferenceDevice());
    DrawReferenceScene(canvas);
  }
  const EmfReader theirReader(theirs);
  const EmfReader ourReader(metafile.Bytes());
  EXPECT_EQ(DrawingTypes(theirReader), DrawingTypes(ourReader));
  // Record by record, the geometry both producers wrote agrees.
  const std::vector<EmfRecord> a(theirReader.Records().begin(), theirReader.Records().end());
  const std::vector<EmfRecord> b(ourReader.Records().begin(), ourReader.Records().end());
  // nth counts down only on records of the wanted type, so 0 finds the first such record; a null
  // pointer means the list has none.
  auto find = [](const std::vector<EmfRecord>& list, Type type, int nth) {
    for (const EmfRecord& r : list) {
      uint32_t t = r.Type();
      if (t >= T(Type::kPolyBezier16) && t <= T(Type::kPolyPolygon16)) t -= 83;
      if (t == T(type) && nth-- == 0) return &r;
    }
    return static_cast<const EmfRecord*>(nullptr);
  };
  for (Type type : {Type::kPolygon, Type::kPolyline, Type::kPolyBezier}) {
    const EmfRecord* x = find(a, type, 0);
    const EmfRecord* y = find(b, type, 0);
    ASSERT_TRUE(x != nullptr && y != nullptr) << EmfRecordName(T(type));
    EXPECT_EQ(ReadPoly(*x).points, ReadPoly(*y).points) << EmfRecordName(T(type));
  }
  // find is dereferenced without a check here: the DrawingTypes comparison above has already asked
  // both lists to hold a poly-polygon.
  const EmfPolyPoly theirSquares = ReadPolyPoly(*find(a, Type::kPolyPolygon, 0));
  const EmfPolyPoly ourSquares = ReadPolyPoly(*find(b, Type::kPolyPolygon, 0));
  EXPECT_EQ(theirSquares.counts, ourSquares.counts);
  EXPECT_EQ(theirSquares.points, ourSquares.points);
  // Every record begins with 8 bytes of type and size, so the body fields used here and below are
  // read from byte 8 on.
  EXPECT_EQ(find(a, Type::kSetWindowExtEx, 0)->Size2(8),
            find(b, Type::kSetWindowExtEx, 0)->Size2(8));
  for (Type type : {Type::kRectangle, Type::kEllipse}) {
    const EmfRecord* x = find(a, type, 0);
    const EmfRecord* y = find(b, type, 0);
    ASSERT_TRUE(x != nullptr && y != nullptr) << EmfRecordName(T(type));
    EXPECT_EQ(x->Rect(8), y->Rect(8)) << EmfRecordName(T(type));
  }
  for (Type type : {Type::kArc, Type::kArcTo}) {
    const EmfRecord* x = find(a, type, 0);
    const EmfRecord* y = find(b, type, 0);
    ASSERT_TRUE(x != nullptr && y != nullptr) << EmfRecordName(T(type));
    // Arc and ArcTo are compared byte for byte after the 8-byte type and size, so their boxes and
    // end points must agree exactly.
    EXPECT_EQ(std::vector<uint8_t>(x->Bytes().begin() + 8, x->Bytes().end()),
              std::vector<uint8_t>(y->Bytes().begin() + 8, y->Bytes().end()))
        << EmfRecordName(T(type));
  }
  const EmfRecord* theirPen = find(a, Type::kCreatePen, 0);
  const EmfRecord* ourPen = find(b, Type::kCreatePen, 0);
  ASSERT_TRUE(theirPen != nullptr && ourPen != nullptr);
  EXPECT_EQ(ReadPen(*theirPen).style, ReadPen(*ourPen).style);
  EXPECT_EQ(ReadPen(*theirPen).color, ReadPen(*ourPen).color);
  const EmfRecord* theirBrush = find(a, Type::kCreateBrushIndirect, 0);
  const EmfRecord* ourBrush = find(b, Type::kCreateBrushIndirect, 0);
  ASSERT_TRUE(theirBrush != nullptr && ourBrush != nullptr);
  EXPECT_EQ(ReadBrush(*theirBrush).style, ReadBrush(*ourBrush).style);
  EXPECT_EQ(ReadBrush(*theirBrush).hatch, ReadBrush(*ourBrush).hatch);
  EXPECT_EQ(ReadBrush(*theirBrush).color, ReadBrush(*ourBrush).color);
}

// ---- damaged and hostile files ------------------------------------------------------------------

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  // Writes v little-endian, lowest byte first, over the 4 bytes at position at; the caller must
  // leave room for all 4.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A small recording whose records the table below damages: header (108 bytes), POLYGON16 with
// three points at 108, STRETCHDIBITS at 144, EXTTEXTOUTW, FILLRGN, end of file.
struct Sample {
  std::vector<uint8_t> bytes;
  // Byte offsets of the records the hostile table damages, taken from a walk over the undamaged
  // bytes.
  size_t polygon = 0, stretch = 0, text = 0, region = 0;
};

Sample MakeSample() {
  Metafile metafile;
  {
    MetafileCanvas canvas(metafile, ReferenceDevice());
    const PointL triangle[3] = {{0, 0}, {10, 0}, {10, 10}};
    canvas.Polygon(triangle);
    canvas.StretchDIBits(0, 0, 4, 4, 0, 0, 2, 2, MakeDib(Bitmap(2, 2, PixelFormat::k24Bit)));
    canvas.ExtTextOut({0, 0}, u"abc");
    const RectL rects[1] = {{0, 0, 5, 5}};
    // CreateBrush is evaluated before FillRegion records anything, so the brush creation is record
    // 4 and the region fill record 5.
    canvas.FillRegion(rects, canvas.CreateBrush({}));
  }
  Sample s;
  s.bytes = metafile.Bytes();
  const EmfReader reader(s.bytes);
  s.polygon = reader.Records()[1].Offset();
  s.stretch = reader.Records()[2].Offset();
  s.text = reader.Records()[3].Offset();
  s.region = reader.Records()[5].Offset();
  return s;
}

struct HostileFile {
  const char* name;
  void (*damage)(Sample&);
  // Exactly one of refusal and record is in use: a non-null refusal means the whole file must be
  // refused and record is 0.
  const char* refusal;  // the whole file is refused with this text, or
  // A record index rather than an offset; it must match EmfRecord::Index() of the record refused.
  uint32_t record;      // this record's typed view refuses (0: none)
};

const HostileFile kHostileFiles[] = {
    {"NotAHeader", [](Sample& s) { PutU32(s.bytes, 0, 2); }, "does not start with a header", 0},
    {"NoSignature", [](Sample& s) { PutU32(s.bytes, 40, 0x464D4521); }, "signature", 0},
    {"TruncatedFile", [](Sample& s) { s.bytes.resize(s.bytes.size() - 12); }, "only", 0},
    {"LyingByteCount", [](Sample& s) { PutU32(s.bytes, 48, 1u << 30); }, "announces", 0},
    {"HeaderLargerThanFile", [](Sample& s) { PutU32(s.bytes, 4, 4096); }, "larger than", 0},
    {"RecordSizeNotMultipleOf4", [](Sample& s) { PutU32(s.bytes, s.polygon + 4, 38); },
     "multiple of 4", 0},
    {"RecordSizeBelow8", [](Sample& s) { PutU32(s.bytes, s.polygon + 4, 4); }, "invalid size", 0},
    {"RecordSizePastTheEnd", [](Sample& s) { PutU32(s.bytes, s.polygon + 4, 1u << 20); },
     "past the end", 0},
    {"DescriptionPastTheHeader",
     [](Sample& s) {
       // A description of 100 characters at offset 100 runs past the 108-byte header it must fit
       // in.
       PutU32(s.bytes, 60, 100);
       PutU32(s.bytes, 64, 100);
     },
     "description", 0},
    {"PointCountPastTheRecord", [](Sample& s) { PutU32(s.bytes, s.polygon + 24, 0x40000000); },
     nullptr, 1},
    {"BitsOffsetPastTheRecord", [](Sample& s) { PutU32(s.bytes, s.stretch + 56, 0xFFFFFFF0); },
     nullptr, 2},
    {"BitmapHeaderSizePastTheRecord", [](Sample& s) { PutU32(s.bytes, s.stretch + 52, 4000); },
     nullptr, 2},
    {"TextCountPastTheRecord", [](Sample& s) { PutU32(s.bytes, s.text + 44, 0x7FFFFFFF); }, nullptr,
     3},
    {"TextOffsetPastTheRecord", [](Sample& s) { PutU32(s.bytes, s.text + 48, 0xFFFFFFFC); },
     nullptr, 3},
    {"RegionCountPastItsData", [](Sample& s) { PutU32(s.bytes, s.region + 32 + 8, 1000); }, nullptr,
     5},
    {"RegionSizePastTheRecord", [](Sample& s) { PutU32(s.bytes, s.region + 24, 0xFFFFFFFF); },
     nullptr, 5},
};

// Each row of kHostileFiles becomes one instance of the test below.
class EmfHostileTest : public testing::TestWithParam<HostileFile> {};

// Walks every record through the typed view that suits it and returns the indices refused.
std::vector<uint32_t> RefusedRecords(const EmfReader& reader) {
  // A record that its view refuses is noted and the walk goes on, so one damaged record does not
  // stop the rest from being read.
  std::vector<uint32_t> refused;
  for (const EmfRecord& r : reader.Records()) {
    try {
      switch (static_cast<Type>(r.Type())) {
        case Type::kPolygon16:
          ReadPoly(r);
          break;
        case Type::kStretchDIBits:
          ReadBlt(r);
          break;
        case Type::kExtTextOutW:
          ReadText(r);
          break;
        case Type::kFillRgn:
          ReadRegionRecord(r);
          break;
        default:
          break;
      }
    } catch (const EmfRecordError& e) {
      // The refusal must be the record-level "does not fit" kind; any other exception type escapes
      // the catch and fails the test.
      EXPECT_NE(std::string(e.what()).find("does not fit"), std::string::npos) << e.what();
      refused.push_back(r.Index());
    }
  }
  return refused;
}

TEST_P(EmfHostileTest, IsRefusedOrHasItsRecordSkipped) {
  Sample sample = MakeSample();
  // The undamaged sample must read cleanly first, so any refusal afterwards comes from the damage
  // alone.
  ASSERT_TRUE(RefusedRecords(EmfReader(sample.bytes)).empty());
  GetParam().damage(sample);
  if (GetParam().refusal != nullptr) {
    // The reader is only constructed; for these rows the constructor itself must throw, before any
    // record is handed out.
    const std::string text = ErrorText([&] { EmfReader reader(sample.bytes); });
    EXPECT_NE(text.find("Not a usable enhanced metafile"), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().refusal), std::string::npos) << text;
    return;
  }
  // Exactly the one damaged record is refused; the reader must still walk past it to the records
  // after it.
  EXPECT_EQ(RefusedRecords(EmfReader(sample.bytes)), (std::vector<uint32_t>{GetParam().record}));
}

// Each instance is named after its row, so a failure names the kind of damage.
INSTANTIATE_TEST_SUITE_P(Cases, EmfHostileTest, testing::ValuesIn(kHostileFiles),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EmfReaderTest, RefusesWhatIsNoMetafileAtAll) {
  EXPECT_EQ(ErrorText([] { EmfReader(nullptr, 0); }),
            "Not a usable enhanced metafile: the data is empty");
  const std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  // A buffer starting with 'B', 'M' is refused at its first record, which is not a header.
  EXPECT_EQ(ErrorText([&] { EmfReader reader(bmp); }),
            "Not a usable enhanced metafile: it does not start with a header record");
}

// The record range's iterator must be a forward iterator, so the walk can be repeated and the
// range can construct a std::vector as done in these tests.
static_assert(std::forward_iterator<EmfRecords::Iterator>);

// The records are walked from the bytes, not kept: the walk must give each record where the chain
// puts it, stop at the end-of-file record even when the header announces more, and hand out views
// that stay valid after the reader is gone.
TEST(EmfReaderTest, TheWalkFollowsTheChainAndStopsAtTheEndOfFile) {
  Sample sample = MakeSample();
  const size_t length = sample.bytes.size();
  // A record of size 0 after the end of file, counted in the header's byte count: read, it would
  // refuse the file.
  sample.bytes.resize(length + 8, 0);
  PutU32(sample.bytes, 48, static_cast<uint32_t>(sample.bytes.size()));

  std::vector<EmfRecord> walked;
  {
    const EmfReader reader(sample.bytes);
    const EmfRecords records = reader.Records();
    ASSERT_EQ(records.size(), 7u);  // header, polygon, picture, text, brush, region, end of file
    walked.assign(records.begin(), records.end());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].Offset(), walked[i].Offset()) << i;
    }
    // Indexing one past the last record throws instead of reading beyond the walk.
    EXPECT_THROW(records[records.size()], std::out_of_range);
  }
  ASSERT_EQ(walked.size(), 7u);
  size_t at = 0;
  for (uint32_t i = 0; i < walked.size(); ++i) {
    EXPECT_EQ(walked[i].Index(), i);
    EXPECT_EQ(walked[i].Offset(), at);
    // Each record's bytes point into sample.bytes itself, which is why the views outlive the
    // reader as long as sample.bytes does.
    EXPECT_EQ(walked[i].Bytes().data(), sample.bytes.data() + at);
    at += walked[i].Size();
  }
  // The walk ends at the original length, so the 8 appended bytes were never visited.
  EXPECT_EQ(at, length);
  EXPECT_EQ(walked.front().Type(), T(Type::kHeader));
  EXPECT_EQ(walked.back().Type(), T(Type::kEof));
  EXPECT_EQ(ReadPoly(walked[1]).points.size(), 3u);
}

TEST(EmfReaderTest, RecordErrorsNameTheRecordAndWhere) {
  Sample sample = MakeSample();
  // The point count sits at byte 24, after the 8-byte type and size and a 16-byte bounds box; the
  // record is 40 bytes (28 + 3 points x 4), so 100 points run far past its end.
  PutU32(sample.bytes, sample.polygon + 24, 100);
  const EmfReader reader(sample.bytes);
  EXPECT_EQ(ErrorText([&] { ReadPoly(reader.Records()[1]); }),
            "EMR_POLYGON16 record 1 (offset 108, 40 bytes) does not fit: points of 100 x 4 bytes "
            "from byte 28 run past the record's end");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The bitmaps of picture records go through the bitmap file decoder; what differs is where the
// header, palette and bits come from.
TEST(DibTest, DecodesWhatMakeDibWritesAndRefusesWhatDoesNotFit) {
  // Nine 1-bit pixels take two bytes per row, so the pixel at x = 8 lands in a row's second byte.
  Bitmap picture(9, 2, PixelFormat::k1Bit);
  picture.SetPalette({Rgb{10, 20, 30}, Rgb{200, 210, 220}});
  picture.SetPixel(8, 1, Rgb{200, 210, 220});
  const Dib dib = MakeDib(picture);
  // A 40-byte info header followed by two palette entries of 4 bytes each.
  EXPECT_EQ(dib.info.size(), 40u + 8);  // header and two palette entries
  const Bitmap back = DecodeDib(dib.info, dib.bits);
  EXPECT_EQ(back.Format(), PixelFormat::k1Bit);
  EXPECT_EQ(back.Palette(), picture.Palette());
  EXPECT_EQ(back.Pixel(8, 1), (Rgb{200, 210, 220}));
  EXPECT_EQ(back.Pixel(7, 1), (Rgb{10, 20, 30}));

  const std::span<const uint8_t> info(dib.info);
  const std::span<const uint8_t> bits(dib.bits);
  // The same picture cut short three ways: 20 bytes of header, a full header with no palette, and
  // 3 bytes of bits where two rows padded to 4 bytes need 8.
  EXPECT_NE(ErrorText([&] { DecodeDib(info.first(20), bits); }).find("header is truncated"),
            std::string::npos);
  EXPECT_NE(ErrorText([&] { DecodeDib(info.first(40), bits); }).find("palette is missing"),
            std::string::npos);
  EXPECT_NE(ErrorText([&] { DecodeDib(info, bits.first(3)); }).find("the record holds only 3"),
            std::string::npos);
}

TEST(DibTest, TheAlphaChannelComesFromTheFourthByteOrTheAlphaMask) {
  // Two rows of two pixels, stored bottom-up: alphas 1, 2 in the bottom row, 3, 4 in the top.
  auto dib = [](uint32_t headerSize, uint32_t compression, uint16_t bitsPerPixel) {
    Dib d;
    d.info.assign(headerSize, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(d.info.data() + at, &v, 4); };
    put(0, headerSize);
    put(4, 2);
    put(8, 2);
    // Planes (1) in the low half and the bit count in the high half, which land at bytes 12 and 14
    // when the host is little-endian.
    put(12, 1u | (static_cast<uint32_t>(bitsPerPixel) << 16));
    put(16, compression);
    if (compression != 0) {
      // Colour masks; the alpha mask in the top byte (as the fourth mask or the V4 field).
      if (headerSize == 40) d.info.resize(40 + (compression == 6 ? 16 : 12));
      put(40, 0x00FF0000);
      put(44, 0x0000FF00);
      put(48, 0x000000FF);
      // The alpha mask at byte 52 is either the fourth appended mask or the header's own alpha
      // field.
      if (compression == 6 || headerSize >= 56) put(52, 0xFF000000);
    }
    for (const int a : {1, 2, 3, 4})
      d.bits.insert(d.bits.end(), {0, 0, 0, static_cast<uint8_t>(a)});
    return d;
  };
  // The rows are stored bottom row first, so a decoder that returns the top row first gives 3, 4
  // then 1, 2.
  const std::vector<uint8_t> topFirst{3, 4, 1, 2};
  const struct {
    uint32_t headerSize, compression;
    uint16_t bits;
    std::vector<uint8_t> expected;
  } cases[] = {
      {40, 0, 32, topFirst},   // plain 32 bits: the fourth byte
      {40, 6, 32, topFirst},   // BI_ALPHABITFIELDS: the fourth mask
      {108, 3, 32, topFirst},  // BI_BITFIELDS in a V4 header: its alpha mask
      {40, 3, 32, {}},         // three masks only: no alpha
      {40, 0, 24, {}},
  };
  for (const auto& c : cases) {
    Dib d = dib(c.headerSize, c.compression, c.bits);
    // At 24 bits a row is 2 x 3 = 6 bytes padded to 8, so the 16 bytes built for 32 bits are cut
    // to two such rows.
    if (c.bits == 24) d.bits.resize(16);  // two rows of 6 bytes padded to 8
    EXPECT_EQ(DecodeDibAlpha(d.info, d.bits), c.expected) << c.headerSize << " " << c.compression;
  }
}

}  // namespace
}  // namespace platform
