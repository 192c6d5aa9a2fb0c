// The vocabulary of enhanced metafiles (EMF) shared by the recorder and the reader: record type
// numbers, the small geometric types, colours and the constants that drawing records carry. Values
// follow the published Microsoft EMF format ([MS-EMF]) and the GDI constants it refers to.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct PointL {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PointL&) const = default;
};

struct SizeL {
  int32_t cx = 0;
  int32_t cy = 0;
  bool operator==(const SizeL&) const = default;
};

// A rectangle as EMF stores it: four signed 32-bit values. Whether right and bottom are inside
// depends on the field (bounds rectangles are inclusive, drawing boxes are not).
struct RectL {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const RectL&) const = default;
};

// A 2 x 3 affine transform: x' = eM11 x + eM21 y + eDx, y' = eM12 x + eM22 y + eDy.
struct XForm {
  float eM11 = 1;
  float eM12 = 0;
  float eM21 = 0;
  float eM22 = 1;
  float eDx = 0;
  float eDy = 0;
  bool operator==(const XForm&) const = default;
};

// A Windows COLORREF, 0x00BBGGRR; 0x01000000 | n names entry n of the palette.
using ColorRef = uint32_t;

constexpr ColorRef MakeColorRef(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<ColorRef>(red) | (static_cast<ColorRef>(green) << 8) |
         (static_cast<ColorRef>(blue) << 16);
}

// The record types of the format. Every type the replay acts on has a name here; others keep
// their number and pass through the reader untouched.
enum class EmfRecordType : uint32_t {
  kHeader = 1,
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolylineTo = 6,
  kPolyPolyline = 7,
  kPolyPolygon = 8,
  kSetWindowExtEx = 9,
  kSetWindowOrgEx = 10,
  kSetViewportExtEx = 11,
  kSetViewportOrgEx = 12,
  kSetBrushOrgEx = 13,
  kEof = 14,
  kSetPixelV = 15,
  kSetMapperFlags = 16,
  kSetMapMode = 17,
  kSetBkMode = 18,
  kSetPolyFillMode = 19,
  kSetRop2 = 20,
  kSetStretchBltMode = 21,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kSetBkColor = 25,
  kOffsetClipRgn = 26,
  kMoveToEx = 27,
  kSetMetaRgn = 28,
  kExcludeClipRect = 29,
  kIntersectClipRect = 30,
  kScaleViewportExtEx = 31,
  kScaleWindowExtEx = 32,
  kSaveDC = 33,
  kRestoreDC = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrushIndirect = 39,
  kDeleteObject = 40,
  kAngleArc = 41,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kSelectPalette = 48,
  kCreatePalette = 49,
  kLineTo = 54,
  kArcTo = 55,
  kPolyDraw = 56,
  kSetArcDirection = 57,
  kSetMiterLimit = 58,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kFlattenPath = 65,
  kWidenPath = 66,
  kSelectClipPath = 67,
  kAbortPath = 68,
  kGdiComment = 70,
  kFillRgn = 71,
  kFrameRgn = 72,
  kInvertRgn = 73,
  kPaintRgn = 74,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchBlt = 77,
  kMaskBlt = 78,
  kPlgBlt = 79,
  kSetDIBitsToDevice = 80,
  kStretchDIBits = 81,
  kExtCreateFontIndirectW = 82,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolylineTo16 = 89,
  kPolyPolyline16 = 90,
  kPolyPolygon16 = 91,
  kPolyDraw16 = 92,
  kCreateMonoBrush = 93,
  kCreateDIBPatternBrushPt = 94,
  kExtCreatePen = 95,
  kSetIcmMode = 98,
  kSmallTextOut = 108,
  kAlphaBlend = 114,
  kSetLayout = 115,
  kTransparentBlt = 116,
  kSetTextJustification = 120,
};

// The format's name of a record type ("EMR_POLYGON16"), or "EMR_<number>" for one without a name
// here; used in messages.
std::string_view EmfRecordName(uint32_t type);

// The signature " EMF" that an enhanced metafile header carries at byte 40.
inline constexpr uint32_t kEmfSignature = 0x464D4520;

// Map modes (SETMAPMODE).
enum class MapMode : uint32_t {
  kText = 1,
  kLoMetric = 2,
  kHiMetric = 3,
  kLoEnglish = 4,
  kHiEnglish = 5,
  kTwips = 6,
  kIsotropic = 7,
  kAnisotropic = 8,
};

// How MODIFYWORLDTRANSFORM combines its transform with the current one.
enum class TransformMode : uint32_t {
  kIdentity = 1,
  kLeftMultiply = 2,
  kRightMultiply = 3,
  kSet = 4,
};

// Stock objects, selected by index | 0x80000000.
enum class StockObject : uint32_t {
  kWhiteBrush = 0,
  kLightGrayBrush = 1,
  kGrayBrush = 2,
  kDarkGrayBrush = 3,
  kBlackBrush = 4,
  kNullBrush = 5,
  kWhitePen = 6,
  kBlackPen = 7,
  kNullPen = 8,
  kOemFixedFont = 10,
  kAnsiFixedFont = 11,
  kAnsiVarFont = 12,
  kSystemFont = 13,
  kDeviceDefaultFont = 14,
  kDefaultPalette = 15,
  kSystemFixedFont = 16,
  kDefaultGuiFont = 17,
};
inline constexpr uint32_t kStockObjectFlag = 0x80000000;

// Pen styles (the low four bits), end caps, joins and the geometric flag.
enum class PenStyle : uint32_t {
  kSolid = 0,
  kDash = 1,
  kDot = 2,
  kDashDot = 3,
  kDashDotDot = 4,
  kNull = 5,
  kInsideFrame = 6,
  kUserStyle = 7,
};
enum class LineCap : uint32_t { kRound = 0x000, kSquare = 0x100, kFlat = 0x200 };
enum class LineJoin : uint32_t { kRound = 0x0000, kBevel = 0x1000, kMiter = 0x2000 };
inline constexpr uint32_t kPenGeometric = 0x10000;

enum class BrushStyle : uint32_t { kSolid = 0, kNull = 1, kHatched = 2 };
enum class HatchStyle : uint32_t {
  kHorizontal = 0,
  kVertical = 1,
  kForwardDiagonal = 2,
  kBackwardDiagonal = 3,
  kCross = 4,
  kDiagonalCross = 5,
};

enum class BackgroundMode : uint32_t { kTransparent = 1, kOpaque = 2 };
enum class PolyFillMode : uint32_t { kAlternate = 1, kWinding = 2 };
enum class ArcDirection : uint32_t { kCounterClockwise = 1, kClockwise = 2 };

// Region combine modes (EXTSELECTCLIPRGN).
enum class RegionMode : uint32_t { kAnd = 1, kOr = 2, kXor = 3, kDiff = 4, kCopy = 5 };

// Text alignment bits (SETTEXTALIGN).
inline constexpr uint32_t kTextAlignUpdateCP = 0x01;
inline constexpr uint32_t kTextAlignRight = 0x02;
inline constexpr uint32_t kTextAlignCenter = 0x06;
inline constexpr uint32_t kTextAlignBottom = 0x08;
inline constexpr uint32_t kTextAlignBaseline = 0x18;

// EXTTEXTOUT and SMALLTEXTOUT option bits.
inline constexpr uint32_t kTextOpaque = 0x0002;
inline constexpr uint32_t kTextClipped = 0x0004;
inline constexpr uint32_t kTextGlyphIndex = 0x0010;
inline constexpr uint32_t kTextNoRect = 0x0100;
inline constexpr uint32_t kTextSmallChars = 0x0200;

// Raster operations the picture records name most often.
inline constexpr uint32_t kSrcCopy = 0x00CC0020;
inline constexpr uint32_t kSrcAnd = 0x008800C6;
inline constexpr uint32_t kSrcPaint = 0x00EE0086;
inline constexpr uint32_t kPatCopy = 0x00F00021;
inline constexpr uint32_t kBlackness = 0x00000042;
inline constexpr uint32_t kWhiteness = 0x00FF0062;

// Graphics modes; the advanced one enables world transforms.
enum class GraphicsMode : uint32_t { kCompatible = 1, kAdvanced = 2 };

}  // namespace platform
