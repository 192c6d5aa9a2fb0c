// Replay of enhanced-metafile records into page operators. See MetafileParser.h.
#include "MetafileParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <new>
#include <string_view>

#include "Format.h"
#include "Resources.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Images.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/Dib.h"
#include "photoleaf/platform/PlatformError.h"

namespace pdf {

namespace {

using platform::ColorRef;
using platform::EmfRecord;
using platform::EmfRecordType;
using platform::PointL;
using platform::RectL;
using platform::XForm;

constexpr double kPi = 3.14159265358979323846;

constexpr uint32_t Type(EmfRecordType type) {
  return static_cast<uint32_t>(type);
}

// The 20 fixed entries of the system's default palette, as COLORREF values.
constexpr ColorRef kDefaultPalette[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000,
                                          0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
                                          0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00,
                                          0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Records after which the text colour may stay in the fill colour: they change no drawing.
bool KeepsTextMode(uint32_t type) {
  switch (type) {
    case 18:
    case 22:
    case 24:
    case 25:
    case 27:
    case 33:
    case 34:
    case 37:
    case 38:
    case 39:
    case 40:
    case 76:
    case 82:
    case 83:
    case 84:
    case 108:
      return true;
    default:
      return false;
  }
}

bool IsTextRecord(uint32_t type) {
  return type == 83 || type == 84 || type == 108;
}

// a x b in the order GDI combines world transforms: a applied first.
XForm Multiply(const XForm& a, const XForm& b) {
  XForm r;
  r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
  r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
  r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
  r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
  r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
  r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
  return r;
}

platform::Rgb ColourOf(ColorRef color) {
  return {static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
          static_cast<uint8_t>((color >> 16) & 0xFF)};
}

// What fillColor_ holds while a pattern fills: no colour any record can name.
constexpr ColorRef kPatternInFill = 0xFF000000;

int32_t RoundToInt(double value) {
  return static_cast<int32_t>(std::lround(value));
}

}  // namespace

TEMWParser::TEMWParser(TPDFPage& page) : page_(page) {
  const TPDFDocument& document = page.Document();
  const platform::ReferenceDevice& device = document.ReferenceDC();
  scaleX_ = static_cast<double>(document.Resolution()) / device.PixelsPerInchX();
  scaleY_ = static_cast<double>(document.Resolution()) / device.PixelsPerInchY();
}

void TEMWParser::SetMetafile(std::span<const uint8_t> bytes) {
  reader_ = std::make_unique<platform::EmfReader>(bytes);
  const platform::EmfHeader& h = reader_->Header();
  densityX_ = Density(h.device.cx, h.millimeters.cx, h.micrometers.cx);
  densityY_ = Density(h.device.cy, h.millimeters.cy, h.micrometers.cy);
}

double TEMWParser::Density(int32_t pixels, int32_t millimeters, int32_t micrometers) {
  double density = 96;
  double step = 0;  // how far the rounding of the size can move the density
  if (micrometers > 0 && pixels > 0) {
    density = pixels * 25400.0 / micrometers;
    step = density / micrometers;
  } else if (millimeters > 0 && pixels > 0) {
    density = pixels * 25.4 / millimeters;
    step = density / millimeters;
  }
  const double whole = std::nearbyint(density);
  return std::fabs(density - whole) <= step ? whole : density;
}

void TEMWParser::GetExtent(int& width, int& height) const {
  width = 0;
  height = 0;
  if (!reader_) return;
  const RectL& bounds = reader_->Header().bounds;
  width = static_cast<int>(std::nearbyint(bounds.right * scaleX_)) + 1;
  height = static_cast<int>(std::nearbyint(bounds.bottom * scaleY_)) + 1;
}

void TEMWParser::Reset() {
  dc_ = DcState{};
  saved_.clear();
  windowScaled_ = viewportScaled_ = false;
  worldM11_ = worldM22_ = 1;
  turnedText_ = false;
  position_ = {};
  inPath_ = textMode_ = false;
  fillColor_ = penColor_ = brushColor_ = 0;
  penStyle_ = 0;
  lineWidth_ = 0;
  lineCap_ = 1;
  lineJoin_ = 0;
  brushHatch_ = -1;
  brushPicture_.reset();
  brushMono_ = false;
  fillPattern_.clear();
  nullBrush_ = false;
  currentFont_ = dc_.font;
  stateDirty_ = true;
  clipActive_ = clipIsRect_ = false;
  pathStart_ = SIZE_MAX;
  backdropPainted_ = false;
  recordCount_ = 0;
  handles_.assign(reader_ ? reader_->Header().handles : 0, Object{});
}

void TEMWParser::Play() {
  if (!reader_) return;
  Reset();
  page_.EndText();
  ResetTextState();
  playStart_ = page_.ContentSize();
  page_.SetLineCap(1);
  for (const EmfRecord& record : reader_->Records()) {
    ++recordCount_;
    try {
      Handle(record);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // A record that does not fit, or whose numbers the page cannot write, is left out; what it
      // wrote before failing stays and the drawing goes on with the next record.
    }
  }
  // A clip left open would otherwise reach into the content the page draws itself.
  if (clipActive_) {
    page_.GStateRestore();
    clipActive_ = false;
  }
  handles_.clear();
  saved_.clear();
  ResetTextState();
}

// ---- coordinates -------------------------------------------------------------------------------

// Logical units to device pixels as GDI maps them: the world transform's scale and offset (its
// rotation and shear are not kept), then the window and viewport, then pixels to document units.
double TEMWParser::TransformX(double x) const {
  const double page = x * worldM11_ + dc_.transform.eDx;
  return ((page - dc_.windowOrg.x) * MapScaleX() + dc_.viewportOrg.x) * scaleX_;
}

double TEMWParser::TransformY(double y) const {
  const double page = y * worldM22_ + dc_.transform.eDy;
  return ((page - dc_.windowOrg.y) * MapScaleY() + dc_.viewportOrg.y) * scaleY_;
}

namespace {

// Logical units per inch of the fixed map modes; 0 for the others.
double UnitsPerInch(uint32_t mapMode) {
  switch (mapMode) {
    case 2:
      return 254;  // 0.1 mm
    case 3:
      return 2540;  // 0.01 mm
    case 4:
      return 100;  // 0.01 inch
    case 5:
      return 1000;  // 0.001 inch
    case 6:
      return 1440;  // twips
    default:
      return 0;
  }
}

}  // namespace

// Device pixels per logical unit. The fixed modes count y upward.
double TEMWParser::MapScaleX() const {
  if (dc_.mapMode == 7 || dc_.mapMode == 8) {
    return static_cast<double>(dc_.viewportExt.cx) / dc_.windowExt.cx;
  }
  const double units = UnitsPerInch(dc_.mapMode);
  return units > 0 ? densityX_ / units : 1;
}

double TEMWParser::MapScaleY() const {
  if (dc_.mapMode == 7 || dc_.mapMode == 8) {
    return static_cast<double>(dc_.viewportExt.cy) / dc_.windowExt.cy;
  }
  const double units = UnitsPerInch(dc_.mapMode);
  return units > 0 ? -densityY_ / units : 1;
}

double TEMWParser::RatioX() const {
  return std::fabs(MapScaleX());
}

double TEMWParser::RatioY() const {
  return std::fabs(MapScaleY());
}

void TEMWParser::ReadTransform() {
  // The page font's size follows the world transform's scale, so a new scale (or turn) asks for
  // the font to be chosen again before the next text.
  if (worldM11_ != dc_.transform.eM11 || worldM22_ != dc_.transform.eM22 || Turned() ||
      turnedText_) {
    stateDirty_ = true;
  }
  worldM11_ = dc_.transform.eM11;
  worldM22_ = dc_.transform.eM22;
  turnedText_ = Turned();
}

TPDFPoint TEMWParser::Map(double x, double y) const {
  const XForm& t = dc_.transform;
  const double pageX = x * t.eM11 + y * t.eM21 + t.eDx;
  const double pageY = x * t.eM12 + y * t.eM22 + t.eDy;
  return {((pageX - dc_.windowOrg.x) * MapScaleX() + dc_.viewportOrg.x) * scaleX_,
          ((pageY - dc_.windowOrg.y) * MapScaleY() + dc_.viewportOrg.y) * scaleY_};
}

double TEMWParser::WorldScale() const {
  if (!Turned()) return worldM11_;
  const XForm& t = dc_.transform;
  // A turned pen keeps its width; a sheared or unevenly scaled one takes the mean enlargement.
  return std::sqrt(
      std::fabs(static_cast<double>(t.eM11) * t.eM22 - static_cast<double>(t.eM12) * t.eM21));
}

TPDFPoint TEMWParser::TextAxis(double x, double y) const {
  const double sx = MapScaleX(), sy = MapScaleY();
  const double fx = sx < 0 ? -x : x, fy = sy < 0 ? -y : y;
  const XForm& t = dc_.transform;
  return {(fx * t.eM11 + fy * t.eM21) * sx * scaleX_, (fx * t.eM12 + fy * t.eM22) * sy * scaleY_};
}

void TEMWParser::MapMoveTo(double x, double y) {
  const TPDFPoint p = Map(x, y);
  page_.MoveTo(p.x, p.y);
}

void TEMWParser::MapLineTo(double x, double y) {
  const TPDFPoint p = Map(x, y);
  page_.LineTo(p.x, p.y);
}

void TEMWParser::MappedArc(double cx, double cy, double rx, double ry, double start, double sweep,
                           bool move) {
  auto point = [&](double t) { return TPDFPoint{cx + rx * std::cos(t), cy - ry * std::sin(t)}; };
  auto tangent = [&](double t) { return TPDFPoint{-rx * std::sin(t), -ry * std::cos(t)}; };
  if (!(std::fabs(sweep) <= 2 * kPi + 1e-9)) throw TPDFException(pdfResources::kNumberOutOfRange);
  const TPDFPoint first = point(start);
  move ? MapMoveTo(first.x, first.y) : MapLineTo(first.x, first.y);
  if (sweep == 0) return;
  const int segments =
      std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / segments;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < segments; ++i) {
    const double a = start + i * step, b = a + step;
    const TPDFPoint pa = point(a), pb = point(b), ta = tangent(a), tb = tangent(b);
    const TPDFPoint c1 = Map(pa.x + k * ta.x, pa.y + k * ta.y);
    const TPDFPoint c2 = Map(pb.x - k * tb.x, pb.y - k * tb.y);
    const TPDFPoint end = Map(pb.x, pb.y);
    page_.CurveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
  }
}

// ---- colours and painting ----------------------------------------------------------------------

ColorRef TEMWParser::Resolve(ColorRef color) {
  if (color >= 0x01000000 && color <= 0x01000013) return kDefaultPalette[color - 0x01000000];
  // Kept apart, so that no colour compares equal to a fill that holds a pattern.
  if (color == kPatternInFill) return color;
  return color & 0xFFFFFF;
}

void TEMWParser::WriteFill(ColorRef color) {
  fillPattern_.clear();
  color = Resolve(color);
  page_.SetRGBFillColor((color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                        ((color >> 16) & 0xFF) / 255.0);
}

void TEMWParser::WriteStroke(ColorRef color) {
  color = Resolve(color);
  page_.SetRGBStrokeColor((color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                          ((color >> 16) & 0xFF) / 255.0);
}

void TEMWParser::UseBrushColor(bool force) {
  if (PatternBrush()) {
    const std::string pattern = brushPicture_ ? PicturePattern() : HatchPattern();
    if (!force && pattern == fillPattern_) return;
    page_.SetFillPattern(pattern);
    fillPattern_ = pattern;
    fillColor_ = kPatternInFill;
    return;
  }
  if (!force && fillPattern_.empty() && Resolve(brushColor_) == Resolve(fillColor_)) return;
  fillColor_ = brushColor_;
  WriteFill(brushColor_);
}

// Pattern space of the brushes: one unit per device pixel, y downward, from the brush origin
// (the page's top-left corner unless the drawing moves it).
TImageMatrix TEMWParser::BrushMatrix() const {
  const double pixelX = scaleX_ / page_.Scale();
  const double pixelY = scaleY_ / page_.Scale();
  return {pixelX,
          0,
          0,
          -pixelY,
          dc_.brushOrg.x * pixelX,
          page_.ExactHeight() - dc_.brushOrg.y * pixelY};
}

// GDI paints a hatched brush as an 8 x 8 pixel cell tied to the device's origin: one-pixel lines
// in the brush colour over the background colour when the background mode is opaque, and over
// what lies beneath when it is transparent. The cell is drawn in device pixels, y downward from
// the top of the page, and stays put however the drawing is mapped, as on the screen.
std::string TEMWParser::HatchPattern() {
  constexpr double kCell = 8;
  auto colour = [](ColorRef c) {
    c = Resolve(c);
    return FormatReal((c & 0xFF) / 255.0) + " " + FormatReal(((c >> 8) & 0xFF) / 255.0) + " " +
           FormatReal(((c >> 16) & 0xFF) / 255.0);
  };
  TTilingPattern pattern;
  pattern.xStep = pattern.yStep = kCell;
  std::vector<std::string>& lines = pattern.content;
  if (dc_.bkOpaque) {
    lines.push_back(colour(dc_.bkColor) + " rg");
    lines.push_back("0 0 8 8 re");
    lines.push_back("f");
  }
  lines.push_back(colour(brushColor_) + " RG");
  lines.push_back("1 w");
  lines.push_back("0 J");
  const auto style = static_cast<platform::HatchStyle>(brushHatch_);
  using HS = platform::HatchStyle;
  if (style == HS::kHorizontal || style == HS::kCross) lines.push_back("0 3.5 m 8 3.5 l");
  if (style == HS::kVertical || style == HS::kCross) lines.push_back("3.5 0 m 3.5 8 l");
  // A diagonal leaves the cell at its corners; the neighbouring cells' diagonals are drawn as
  // well so that the corners where four cells meet are covered.
  for (const int offset : {-8, 0, 8}) {
    const std::string from = std::to_string(offset), to = std::to_string(offset + 8);
    if (style == HS::kForwardDiagonal || style == HS::kDiagonalCross) {
      lines.push_back(from + " 0 m " + to + " 8 l");  // "\" on the page: y runs downward here
    }
    if (style == HS::kBackwardDiagonal || style == HS::kDiagonalCross) {
      lines.push_back(from + " 8 m " + to + " 0 l");
    }
  }
  lines.push_back("S");
  pattern.matrix = BrushMatrix();
  return page_.UsePattern(pattern);
}

void TEMWParser::UsePenColor() {
  WriteStroke(penColor_);
}

void TEMWParser::TextModeOff() {
  if (!textMode_) return;
  textMode_ = false;
  UseBrushColor(false);
}

void TEMWParser::PaintFilled() {
  if (nullBrush_) {
    PaintStroked();
  } else if (penStyle_ == 5) {
    dc_.evenOdd ? page_.EoFill() : page_.Fill();
  } else {
    dc_.evenOdd ? page_.EoFillAndStroke() : page_.FillAndStroke();
  }
}

void TEMWParser::PaintStroked() {
  penStyle_ == 5 ? page_.NewPath() : page_.Stroke();
}

void TEMWParser::PaintShape() {
  if (lineWidth_ != 0 && penStyle_ != 5) {
    nullBrush_ ? page_.Stroke() : page_.FillAndStroke();
  } else {
    nullBrush_ ? page_.NewPath() : page_.Fill();
  }
}

// ---- objects -----------------------------------------------------------------------------------

void TEMWParser::ApplyPen(const PenObject& pen) {
  if (pen.color != penColor_) {
    penColor_ = pen.color;
    UsePenColor();
  }
  const double width =
      pen.width == 0 ? RatioX() * WorldScale() : RatioX() * pen.width * WorldScale();
  // GDI draws cosmetic pens wider than one pixel solid whatever their style; geometric ones keep
  // their dashes at any width.
  const uint32_t style = pen.width > 1 && !pen.geometric ? 0 : pen.style;
  if (pen.geometric) {
    // A geometric pen's dashes depend on more than its style: marked apart from the cosmetic
    // styles, so that a cosmetic pen after it writes its own pattern again.
    penStyle_ = style == 5 ? 5 : style | kGeometricStyle;
    if (style != 5) page_.SetDash(GeometricDash(pen, scaleX_ * width));
  } else if (style != penStyle_) {
    penStyle_ = style;
    switch (style) {
      case 1:
        page_.SetDash("[4 4] 0");
        break;
      case 2:
        page_.SetDash("[1 1] 0");
        break;
      case 3:
        page_.SetDash("[4 1 1 1] 0");
        break;
      case 4:
        page_.SetDash("[4 1 1 1 1 1] 0");
        break;
      case 5:
        break;
      default:
        page_.NoDash();
        break;
    }
  }
  if (width != lineWidth_) {
    lineWidth_ = width;
    page_.SetLineWidth(scaleX_ * lineWidth_);
  }
  // Cosmetic pens draw with the round caps and mitred joins Play starts with.
  if (pen.geometric) {
    UseCapAndJoin(pen.cap, pen.join);
  } else {
    UseCapAndJoin(1, 0);
  }
}

// The dash pattern of a geometric pen `width` document units wide, in the page's units: the
// standard styles measured in pen widths (dash three, dot and gap one), a user style in logical
// units. A pattern of nothing but zeros draws solid.
std::string TEMWParser::GeometricDash(const PenObject& pen, double width) const {
  std::vector<double> lengths;
  double unit = std::fabs(width);
  switch (pen.style) {
    case 1:
      lengths = {3, 1};
      break;
    case 2:
      lengths = {1, 1};
      break;
    case 3:
      lengths = {3, 1, 1, 1};
      break;
    case 4:
      lengths = {3, 1, 1, 1, 1, 1};
      break;
    case 7:
      lengths.assign(pen.dashes.begin(), pen.dashes.end());
      unit = std::fabs(RatioX() * WorldScale() * scaleX_);
      break;
    default:
      break;
  }
  std::string pattern = "[";
  bool drawn = false;
  for (const double length : lengths) {
    const std::string text = FormatReal(length * unit / page_.Scale());
    drawn = drawn || text != "0";
    pattern += (pattern.size() > 1 ? " " : "") + text;
  }
  return drawn ? pattern + "] 0" : "[] 0";
}

void TEMWParser::UseCapAndJoin(int cap, int join) {
  if (cap != lineCap_) {
    page_.SetLineCap(cap);
    lineCap_ = cap;
  }
  if (join != lineJoin_) {
    page_.SetLineJoin(join);
    lineJoin_ = join;
  }
}

namespace {

// Pattern brushes larger than this many pixels are drawn in their mean colour: their picture goes
// into the page content with every fill pattern that uses it.
constexpr int64_t kLargestBrushPicture = 64 * 64;

}  // namespace

void TEMWParser::CreatePatternBrush(const EmfRecord& record) {
  const platform::EmfPatternBrush brush = platform::ReadPatternBrush(record);
  if (brush.index == 0 || brush.index >= handles_.size()) return;
  if (!brush.dib.Present()) record.Fail("the pattern brush has no bitmap");
  auto picture =
      std::make_shared<const platform::Bitmap>(platform::DecodeDib(brush.dib.info, brush.dib.bits));
  const bool mono = record.Type() == Type(EmfRecordType::kCreateMonoBrush) &&
                    picture->Format() == platform::PixelFormat::k1Bit;
  const int64_t pixels = int64_t{picture->Width()} * picture->Height();
  if (pixels > kLargestBrushPicture) {
    uint64_t r = 0, g = 0, b = 0;
    for (int y = 0; y < picture->Height(); ++y) {
      for (int x = 0; x < picture->Width(); ++x) {
        const platform::Rgb c = picture->Pixel(x, y);
        r += c.r;
        g += c.g;
        b += c.b;
      }
    }
    const auto mean = [&](uint64_t sum) {
      return static_cast<uint8_t>(sum / static_cast<uint64_t>(pixels));
    };
    CreateObject(brush.index, BrushObject{0, platform::MakeColorRef(mean(r), mean(g), mean(b))});
    return;
  }
  CreateObject(brush.index, BrushObject{6, 0, 0, std::move(picture), mono});
}

// A pattern brush tiles its picture from the device's origin, one picture pixel per device pixel.
// A one-bit picture of a mono brush takes the text colour for its clear bits and the background
// colour for its set ones; every other picture keeps its own colours. The picture is an inline
// image of the pattern's one cell.
std::string TEMWParser::PicturePattern() {
  const platform::Bitmap& picture = *brushPicture_;
  const int width = picture.Width(), height = picture.Height();
  TTilingPattern pattern;
  pattern.xStep = width;
  pattern.yStep = height;
  std::vector<std::string>& lines = pattern.content;
  lines.push_back("q");
  lines.push_back(std::to_string(width) + " 0 0 -" + std::to_string(height) + " 0 " +
                  std::to_string(height) + " cm");
  lines.push_back("BI /W " + std::to_string(width) + " /H " + std::to_string(height) +
                  " /CS /RGB /BPC 8 /F /AHx ID");
  const platform::Rgb clear = ColourOf(Resolve(dc_.textColor));
  const platform::Rgb set = ColourOf(Resolve(dc_.bkColor));
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int y = 0; y < height; ++y) {
    std::string row;
    row.reserve(static_cast<size_t>(width) * 6);
    for (int x = 0; x < width; ++x) {
      platform::Rgb c = picture.Pixel(x, y);
      if (brushMono_) c = (picture.Row(y)[x / 8] >> (7 - x % 8)) & 1 ? set : clear;
      for (const uint8_t v : {c.r, c.g, c.b}) {
        row += kHex[v >> 4];
        row += kHex[v & 0x0F];
      }
    }
    lines.push_back(std::move(row));
  }
  lines.push_back(">");
  lines.push_back("EI");
  lines.push_back("Q");
  pattern.matrix = BrushMatrix();
  return page_.UsePattern(pattern);
}

namespace {

// The hatch of a brush, or -1 for one that paints solid.
int HatchOf(uint32_t style, uint32_t hatch) {
  return style == static_cast<uint32_t>(platform::BrushStyle::kHatched) && hatch <= 5
             ? static_cast<int>(hatch)
             : -1;
}

}  // namespace

void TEMWParser::ApplyBrush(const BrushObject& brush) {
  nullBrush_ = false;
  const int hatch = HatchOf(brush.style, brush.hatch);
  if (brush.color != brushColor_ || hatch != brushHatch_ || brush.picture != brushPicture_ ||
      brush.mono != brushMono_) {
    brushColor_ = brush.color;
    brushHatch_ = hatch;
    brushPicture_ = brush.picture;
    brushMono_ = brush.mono;
    if (!textMode_) UseBrushColor(false);
  }
  if (brush.style == 1) nullBrush_ = true;
}

void TEMWParser::ApplyFont(const platform::EmfFont& font) {
  const platform::EmfFont& f = currentFont_;
  if (font.faceName != f.faceName || font.weight != f.weight || font.italic != f.italic ||
      font.underline != f.underline || font.strikeOut != f.strikeOut || font.charSet != f.charSet ||
      font.height != f.height) {
    stateDirty_ = true;
  }
  currentFont_ = font;
}

void TEMWParser::SelectStock(uint32_t index) {
  static constexpr ColorRef kBrushes[] = {0xFFFFFF, 0xAAAAAA, 0x808080, 0x666666, 0x000000};
  if (index <= 5) {
    brushColor_ = index == 5 ? 0xFFFFFF : kBrushes[index];
    brushHatch_ = -1;
    brushPicture_.reset();
    nullBrush_ = index == 5;
    dc_.brush = {index == 5 ? 1u : 0u, brushColor_};
    if (!textMode_) UseBrushColor(false);
  } else if (index == 6 || index == 7) {
    penColor_ = index == 6 ? 0xFFFFFF : 0;
    WriteStroke(penColor_);
    // A stock pen is solid: after the null pen it draws again.
    if (penStyle_ != 0) {
      penStyle_ = 0;
      page_.NoDash();
    }
    lineWidth_ = RatioX() * WorldScale();
    page_.SetLineWidth(scaleX_ * lineWidth_);
    UseCapAndJoin(1, 0);
    dc_.pen = PenObject();
    dc_.pen.color = penColor_;
  } else if (index == 8) {
    penStyle_ = 5;
    dc_.pen.style = 5;
  } else if (index >= 10 && index <= 13) {
    platform::EmfFont font;
    font.faceName = u"Arial";
    currentFont_ = font;
    dc_.font = font;
    stateDirty_ = true;
  }
}

void TEMWParser::SelectObject(uint32_t index) {
  if (index & platform::kStockObjectFlag) {
    SelectStock(index & ~platform::kStockObjectFlag);
    return;
  }
  // Slot 0 stands for the metafile itself and holds no drawing object.
  if (index == 0 || index >= handles_.size()) return;
  const Object& object = handles_[index];
  if (const auto* pen = std::get_if<PenObject>(&object)) {
    dc_.pen = *pen;
    ApplyPen(*pen);
  } else if (const auto* brush = std::get_if<BrushObject>(&object)) {
    dc_.brush = *brush;
    ApplyBrush(*brush);
  } else if (const auto* font = std::get_if<FontObject>(&object)) {
    dc_.font = font->font;
    ApplyFont(font->font);
  }
}

void TEMWParser::CreateObject(uint32_t index, Object object) {
  if (index == 0 || index >= handles_.size()) return;
  handles_[index] = std::move(object);
}

// ---- state -------------------------------------------------------------------------------------

void TEMWParser::OpenClip() {
  if (clipActive_) CloseClip();
  dashAtClip_ = page_.DashPattern();
  capAtClip_ = lineCap_;
  joinAtClip_ = lineJoin_;
  page_.GStateSave();
  clipActive_ = true;
}

void TEMWParser::CloseClip() {
  page_.GStateRestore();
  clipActive_ = false;
  // "Q" brings back the line style and colours of the "q"; write again what the drawing that
  // follows expects, so that it does not take the values from before the clip.
  page_.SetLineWidth(scaleX_ * lineWidth_);
  UsePenColor();
  UseBrushColor(true);
  if (page_.DashPattern() != dashAtClip_) page_.AppendOperator(page_.DashPattern() + " d");
  if (lineCap_ != capAtClip_) page_.SetLineCap(lineCap_);
  if (lineJoin_ != joinAtClip_) page_.SetLineJoin(lineJoin_);
  stateDirty_ = true;
}

void TEMWParser::RestoreDC(int32_t level) {
  const auto depth = static_cast<int64_t>(saved_.size());
  int64_t keep;  // saved levels left after the restore
  if (level < 0) {
    keep = depth + level;
  } else {
    keep = static_cast<int64_t>(level) - 1;
  }
  // A level that names no save is refused, as by GDI, and changes nothing.
  if (level == 0 || keep < 0 || keep >= depth) return;
  dc_ = saved_[static_cast<size_t>(keep)];
  saved_.resize(static_cast<size_t>(keep));
  if (clipActive_) {
    TextModeOff();
    CloseClip();
  }
  ReadTransform();
  if (textMode_) WriteFill(dc_.textColor);
  ApplyPen(dc_.pen);
  const int hatch = HatchOf(dc_.brush.style, dc_.brush.hatch);
  if (dc_.brush.color != brushColor_ || hatch != brushHatch_ ||
      dc_.brush.picture != brushPicture_ || dc_.brush.mono != brushMono_) {
    brushColor_ = dc_.brush.color;
    brushHatch_ = hatch;
    brushPicture_ = dc_.brush.picture;
    brushMono_ = dc_.brush.mono;
    if (!textMode_) UseBrushColor(false);
  } else if (PatternBrush() && !textMode_) {
    UseBrushColor(false);  // the background under the hatch may be another
  }
  // The brush of the restored level decides, solid or null alike.
  nullBrush_ = dc_.brush.style == 1;
  ApplyFont(dc_.font);
}

// ---- dispatch ----------------------------------------------------------------------------------

void TEMWParser::Handle(const EmfRecord& record) {
  const uint32_t type = record.Type();
  if (inPath_ && IsTextRecord(type)) return;
  if (textMode_ && !KeepsTextMode(type)) TextModeOff();
  if (IsTextRecord(type)) textMode_ = true;

  switch (static_cast<EmfRecordType>(type)) {
    case EmfRecordType::kPolyBezier:
    case EmfRecordType::kPolygon:
    case EmfRecordType::kPolyline:
    case EmfRecordType::kPolyBezierTo:
    case EmfRecordType::kPolylineTo:
      Poly(record, type);
      break;
    case EmfRecordType::kPolyBezier16:
    case EmfRecordType::kPolygon16:
    case EmfRecordType::kPolyline16:
    case EmfRecordType::kPolyBezierTo16:
    case EmfRecordType::kPolylineTo16:
      Poly(record, type - 83);
      break;
    case EmfRecordType::kPolyPolyline:
    case EmfRecordType::kPolyPolyline16:
      PolyPoly(record, false);
      break;
    case EmfRecordType::kPolyPolygon:
    case EmfRecordType::kPolyPolygon16:
      PolyPoly(record, true);
      break;
    case EmfRecordType::kPolyDraw:
      PolyDraw(record, false);
      break;
    case EmfRecordType::kPolyDraw16:
      PolyDraw(record, true);
      break;
    case EmfRecordType::kSetWindowExtEx: {
      const platform::SizeL ext = record.Size2(8);
      dc_.windowExt = ext;
      break;
    }
    case EmfRecordType::kSetWindowOrgEx:
      dc_.windowOrg = record.Point(8);
      break;
    case EmfRecordType::kSetViewportExtEx:
      dc_.viewportExt = record.Size2(8);
      break;
    case EmfRecordType::kSetViewportOrgEx:
      dc_.viewportOrg = record.Point(8);
      break;
    case EmfRecordType::kSetPixelV:
      SetPixel(record);
      break;
    case EmfRecordType::kSetBrushOrgEx:
      dc_.brushOrg = record.Point(8);
      if (PatternBrush() && !textMode_) UseBrushColor(false);
      break;
    case EmfRecordType::kSetMapMode:
      dc_.mapMode = record.U32(8);
      stateDirty_ = true;
      break;
    case EmfRecordType::kSetBkMode:
      dc_.bkOpaque = record.U32(8) != 1;
      // A hatched brush shows the background between its lines, or leaves it out.
      if (PatternBrush() && !textMode_) UseBrushColor(false);
      break;
    case EmfRecordType::kSetPolyFillMode:
      dc_.evenOdd = record.U32(8) == 1;
      break;
    case EmfRecordType::kSetTextAlign:
      SetTextAlign(record.U32(8));
      break;
    case EmfRecordType::kSetTextColor:
      dc_.textColor = record.U32(8);
      if (textMode_) {
        fillColor_ = dc_.textColor;
        WriteFill(dc_.textColor);
      } else if (brushMono_ && brushPicture_) {
        UseBrushColor(false);  // a one-bit pattern brush draws its clear bits in the text colour
      }
      break;
    case EmfRecordType::kSetBkColor:
      dc_.bkColor = record.U32(8);
      if (PatternBrush() && !textMode_) UseBrushColor(false);
      break;
    case EmfRecordType::kMoveToEx:
      position_ = record.Point(8);
      if (inPath_) {
        TextModeOff();
        MapMoveTo(position_.x, position_.y);
      }
      break;
    case EmfRecordType::kIntersectClipRect:
      IntersectClip(record);
      break;
    case EmfRecordType::kScaleViewportExtEx:
    case EmfRecordType::kScaleWindowExtEx: {
      const bool window = type == Type(EmfRecordType::kScaleWindowExtEx);
      const int32_t xNum = record.I32(8), xDenom = record.I32(12);
      const int32_t yNum = record.I32(16), yDenom = record.I32(20);
      (window ? windowScaled_ : viewportScaled_) = true;
      // As GDI: the extents change only in the modes that use them, and a zero divisor fails.
      if (xDenom == 0 || yDenom == 0) break;
      if (dc_.mapMode != 7 && dc_.mapMode != 8) break;
      platform::SizeL& ext = window ? dc_.windowExt : dc_.viewportExt;
      ext.cx = static_cast<int32_t>(int64_t{ext.cx} * xNum / xDenom);
      ext.cy = static_cast<int32_t>(int64_t{ext.cy} * yNum / yDenom);
      break;
    }
    case EmfRecordType::kSaveDC:
      saved_.push_back(dc_);
      break;
    case EmfRecordType::kRestoreDC:
      RestoreDC(record.I32(8));
      break;
    case EmfRecordType::kSetWorldTransform:
      dc_.transform = record.Transform(8);
      ReadTransform();
      break;
    case EmfRecordType::kModifyWorldTransform: {
      const XForm transform = record.Transform(8);
      switch (record.U32(32)) {
        case 1:
          dc_.transform = XForm{};
          break;
        case 2:
          dc_.transform = Multiply(transform, dc_.transform);
          break;
        case 3:
          dc_.transform = Multiply(dc_.transform, transform);
          break;
        case 4:
          dc_.transform = transform;
          break;
        default:
          return;
      }
      ReadTransform();
      break;
    }
    case EmfRecordType::kSelectObject:
      SelectObject(record.U32(8));
      break;
    case EmfRecordType::kCreatePen:
    case EmfRecordType::kExtCreatePen: {
      const platform::EmfPen pen = platform::ReadPen(record);
      PenObject object;
      object.style = pen.style & 0x0F;
      object.width = pen.width;
      object.color = pen.color;
      // PS_GEOMETRIC; its end cap (round, square, flat) and join (round, bevel, miter) bits.
      if (pen.extended && (pen.style & 0xF0000) == 0x10000) {
        static constexpr int kCaps[] = {1, 2, 0};
        static constexpr int kJoins[] = {1, 2, 0};
        object.geometric = true;
        object.cap = kCaps[std::min<uint32_t>((pen.style >> 8) & 0x0F, 2)];
        object.join = kJoins[std::min<uint32_t>((pen.style >> 12) & 0x0F, 2)];
        object.dashes = pen.dashes;
      }
      CreateObject(pen.index, std::move(object));
      break;
    }
    case EmfRecordType::kCreateBrushIndirect: {
      const platform::EmfBrush brush = platform::ReadBrush(record);
      CreateObject(brush.index, BrushObject{brush.style, brush.color, brush.hatch});
      break;
    }
    case EmfRecordType::kCreateMonoBrush:
    case EmfRecordType::kCreateDIBPatternBrushPt:
      CreatePatternBrush(record);
      break;
    case EmfRecordType::kExtCreateFontIndirectW: {
      platform::EmfFont font = platform::ReadFont(record);
      const uint32_t index = font.index;
      CreateObject(index, FontObject{std::move(font)});
      break;
    }
    case EmfRecordType::kDeleteObject: {
      const uint32_t index = record.U32(8);
      if (index != 0 && index < handles_.size()) handles_[index] = Object{};
      break;
    }
    case EmfRecordType::kAngleArc:
      AngleArc(record);
      break;
    case EmfRecordType::kEllipse:
    case EmfRecordType::kRectangle:
    case EmfRecordType::kRoundRect:
    case EmfRecordType::kArc:
    case EmfRecordType::kChord:
    case EmfRecordType::kPie:
      Shape(record, type);
      break;
    case EmfRecordType::kLineTo: {
      const PointL point = record.Point(8);
      if (!inPath_) MapMoveTo(position_.x, position_.y);
      MapLineTo(point.x, point.y);
      position_ = point;
      if (!inPath_) PaintStroked();
      break;
    }
    case EmfRecordType::kArcTo:
      ArcTo(record);
      break;
    case EmfRecordType::kSetArcDirection:
      dc_.arcCounterClockwise = record.U32(8) == 1;
      break;
    case EmfRecordType::kBeginPath:
      inPath_ = true;
      pathStart_ = page_.ContentSize();
      page_.NewPath();
      MapMoveTo(position_.x, position_.y);
      break;
    case EmfRecordType::kEndPath:
      inPath_ = false;
      break;
    case EmfRecordType::kAbortPath:
      pathStart_ = SIZE_MAX;
      page_.NewPath();
      inPath_ = false;
      break;
    case EmfRecordType::kCloseFigure:
      page_.ClosePath();
      break;
    case EmfRecordType::kFillPath:
      inPath_ = false;
      pathStart_ = SIZE_MAX;
      if (!nullBrush_) dc_.evenOdd ? page_.EoFill() : page_.Fill();
      page_.NewPath();
      break;
    case EmfRecordType::kStrokeAndFillPath:
      inPath_ = false;
      pathStart_ = SIZE_MAX;
      PaintFilled();
      page_.NewPath();
      break;
    case EmfRecordType::kStrokePath:
      inPath_ = false;
      pathStart_ = SIZE_MAX;
      PaintStroked();
      page_.NewPath();
      break;
    case EmfRecordType::kSelectClipPath:
      ClipToPath();
      break;
    case EmfRecordType::kFillRgn:
      FillRegion(record);
      break;
    case EmfRecordType::kExtSelectClipRgn:
      ClipRegion(record);
      break;
    case EmfRecordType::kBitBlt:
    case EmfRecordType::kStretchBlt:
    case EmfRecordType::kMaskBlt:
    case EmfRecordType::kSetDIBitsToDevice:
    case EmfRecordType::kStretchDIBits:
    case EmfRecordType::kAlphaBlend:
    case EmfRecordType::kTransparentBlt:
      Picture(record, type);
      break;
    case EmfRecordType::kExtTextOutA:
    case EmfRecordType::kExtTextOutW:
    case EmfRecordType::kSmallTextOut:
      Text(record);
      break;
    default:
      break;  // the records that change nothing on the page
  }
}

// ---- lines and curves --------------------------------------------------------------------------

void TEMWParser::Poly(const EmfRecord& record, uint32_t type) {
  const platform::EmfPoly poly = platform::ReadPoly(record);
  const auto& p = poly.points;
  // Each point through the whole transform; only then are its two coordinates taken apart.
  auto x = [&](size_t i) { return Map(p[i]).x; };
  auto y = [&](size_t i) { return Map(p[i]).y; };
  switch (static_cast<EmfRecordType>(type)) {
    case EmfRecordType::kPolyBezier:
      if (p.size() < 4) return;
      page_.MoveTo(x(0), y(0));
      for (size_t i = 1; i + 2 < p.size(); i += 3) {
        page_.CurveTo(x(i), y(i), x(i + 1), y(i + 1), x(i + 2), y(i + 2));
      }
      if (!inPath_) PaintStroked();
      break;
    case EmfRecordType::kPolygon:
    case EmfRecordType::kPolyline:
      if (p.empty()) return;
      if (!inPath_) page_.NewPath();
      page_.MoveTo(x(0), y(0));
      for (size_t i = 1; i < p.size(); ++i) page_.LineTo(x(i), y(i));
      if (inPath_) break;
      if (type == Type(EmfRecordType::kPolygon)) {
        page_.ClosePath();
        PaintFilled();
      } else {
        PaintStroked();
      }
      break;
    case EmfRecordType::kPolyBezierTo:
      if (p.size() < 3) return;
      if (!inPath_) MapMoveTo(position_.x, position_.y);
      for (size_t i = 0; i + 2 < p.size(); i += 3) {
        page_.CurveTo(x(i), y(i), x(i + 1), y(i + 1), x(i + 2), y(i + 2));
        position_ = p[i + 2];
      }
      if (!inPath_) PaintStroked();
      break;
    case EmfRecordType::kPolylineTo:
      if (p.empty()) return;
      if (!inPath_) {
        page_.NewPath();
        MapMoveTo(position_.x, position_.y);
      }
      for (size_t i = 0; i < p.size(); ++i) page_.LineTo(x(i), y(i));
      if (!inPath_) PaintStroked();
      position_ = p.back();
      break;
    default:
      break;
  }
}

void TEMWParser::PolyPoly(const EmfRecord& record, bool polygon) {
  const platform::EmfPolyPoly poly = platform::ReadPolyPoly(record);
  if (!inPath_) page_.NewPath();
  size_t at = 0;
  for (const uint32_t count : poly.counts) {
    if (count == 0) continue;
    const auto& p = poly.points;
    MapMoveTo(p[at].x, p[at].y);
    for (size_t i = 1; i < count; ++i) MapLineTo(p[at + i].x, p[at + i].y);
    if (polygon) MapLineTo(p[at].x, p[at].y);
    at += count;
  }
  if (!inPath_) polygon ? PaintFilled() : PaintStroked();
}

void TEMWParser::PolyDraw(const EmfRecord& record, bool small) {
  const platform::EmfPolyDraw draw = platform::ReadPolyDraw(record);
  const auto& p = draw.points;
  if (small) {
    page_.SetLineCap(2);
    page_.SetLineJoin(2);
    lineJoin_ = 2;
  }
  if (!inPath_) page_.NewPath();
  MapMoveTo(position_.x, position_.y);
  PointL start = position_;
  bool lastWasMove = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const uint8_t kind = draw.types[i];
    uint8_t last = kind;
    if (kind == 6) {
      if (small && lastWasMove) {
        MapLineTo(p[i].x, p[i].y);
      } else {
        MapMoveTo(p[i].x, p[i].y);
      }
      position_ = start = p[i];
      lastWasMove = true;
      continue;
    }
    lastWasMove = false;
    if (kind & 2) {
      MapLineTo(p[i].x, p[i].y);
      position_ = p[i];
    } else if ((kind & 4) && i + 2 < p.size()) {
      const TPDFPoint c1 = Map(p[i]), c2 = Map(p[i + 1]), end = Map(p[i + 2]);
      page_.CurveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
      i += 2;
      position_ = p[i];
      last = draw.types[i];
    } else {
      continue;
    }
    if (last & 1) {
      MapLineTo(start.x, start.y);
      position_ = start;
    }
  }
  if (!inPath_) PaintStroked();
  if (small) page_.SetLineCap(lineCap_);
}

void TEMWParser::SetPixel(const EmfRecord& record) {
  const PointL point = record.Point(8);
  const ColorRef color = record.U32(16);
  const TPDFPoint mapped = Map(point);
  const double x = mapped.x, y = mapped.y;
  page_.NewPath();
  const bool otherColor = Resolve(color) != Resolve(penColor_);
  if (otherColor) WriteStroke(color);
  if (lineWidth_ != 1) page_.SetLineWidth(1);
  page_.MoveTo(x, y);
  page_.LineTo(x + 0.01, y + 0.01);
  PaintStroked();
  if (lineWidth_ != 1) page_.SetLineWidth(scaleX_ * lineWidth_);
  if (otherColor) UsePenColor();
}

// ---- shapes ------------------------------------------------------------------------------------

void TEMWParser::Shape(const EmfRecord& record, uint32_t type) {
  if (Turned()) {
    TurnedShape(record, type);
    return;
  }
  const RectL box = record.Rect(8);
  const double x1 = TransformX(box.left), y1 = TransformY(box.top);
  const double x2 = TransformX(box.right), y2 = TransformY(box.bottom);
  switch (static_cast<EmfRecordType>(type)) {
    case EmfRecordType::kEllipse:
      page_.Ellipse(x1, y1, x2, y2);
      if (!inPath_) PaintShape();
      break;
    case EmfRecordType::kRectangle:
      if (box.left == box.right || box.top == box.bottom) {
        page_.NewPath();
        return;
      }
      page_.Rectangle(x1, y1, x2, y2);
      if (!inPath_) PaintShape();
      break;
    case EmfRecordType::kRoundRect: {
      const platform::SizeL corner = record.Size2(24);
      // The corner is a size: it scales with the mapping but does not move with the origins.
      const double cx = TransformX(corner.cx) - TransformX(0);
      const double cy = TransformY(corner.cy) - TransformY(0);
      auto whole = [](double v) {
        const double r = std::nearbyint(v);
        if (!(std::fabs(r) < 2e9)) throw TPDFException(pdfResources::kNumberOutOfRange);
        return static_cast<int>(r);
      };
      page_.RoundRect(whole(x1), whole(y1), whole(x2), whole(y2), whole(cx), whole(cy));
      if (!inPath_) PaintShape();
      break;
    }
    case EmfRecordType::kArc:
    case EmfRecordType::kChord:
    case EmfRecordType::kPie: {
      PointL start = record.Point(24);
      PointL end = record.Point(32);
      if (type == Type(EmfRecordType::kPie)) {
        page_.Pie(x1, y1, x2, y2, TransformX(start.x), TransformY(start.y), TransformX(end.x),
                  TransformY(end.y));
        if (!inPath_) PaintFilled();
        break;
      }
      if (!dc_.arcCounterClockwise) std::swap(start, end);
      const TPDFPoint from = page_.Arc(x1, y1, x2, y2, TransformX(start.x), TransformY(start.y),
                                       TransformX(end.x), TransformY(end.y));
      if (type == Type(EmfRecordType::kChord)) {
        page_.LineTo(from.x, from.y);
        if (!inPath_) PaintFilled();
      } else if (!inPath_) {
        PaintStroked();
      }
      break;
    }
    default:
      break;
  }
}

// Under a world transform that turns or shears, a box is no longer a box on the page: the shapes
// are built in logical units and every point is mapped, so that rectangles turn and ellipses
// become turned ellipses.
void TEMWParser::TurnedShape(const EmfRecord& record, uint32_t type) {
  const RectL box = record.Rect(8);
  const double left = std::min(box.left, box.right), right = std::max(box.left, box.right);
  const double top = std::min(box.top, box.bottom), bottom = std::max(box.top, box.bottom);
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double rx = (right - left) / 2, ry = (bottom - top) / 2;
  switch (static_cast<EmfRecordType>(type)) {
    case EmfRecordType::kRectangle:
      if (box.left == box.right || box.top == box.bottom) {
        page_.NewPath();
        return;
      }
      MapMoveTo(left, top);
      MapLineTo(right, top);
      MapLineTo(right, bottom);
      MapLineTo(left, bottom);
      page_.ClosePath();
      if (!inPath_) PaintShape();
      return;
    case EmfRecordType::kEllipse:
      MappedArc(cx, cy, rx, ry, 0, 2 * kPi, true);
      page_.ClosePath();
      if (!inPath_) PaintShape();
      return;
    case EmfRecordType::kRoundRect: {
      const platform::SizeL corner = record.Size2(24);
      const double ex = std::min(std::fabs(static_cast<double>(corner.cx)), right - left) / 2;
      const double ey = std::min(std::fabs(static_cast<double>(corner.cy)), bottom - top) / 2;
      MappedArc(right - ex, top + ey, ex, ey, kPi / 2, -kPi / 2, true);
      MappedArc(right - ex, bottom - ey, ex, ey, 0, -kPi / 2, false);
      MappedArc(left + ex, bottom - ey, ex, ey, -kPi / 2, -kPi / 2, false);
      MappedArc(left + ex, top + ey, ex, ey, kPi, -kPi / 2, false);
      page_.ClosePath();
      if (!inPath_) PaintShape();
      return;
    }
    case EmfRecordType::kArc:
    case EmfRecordType::kChord:
    case EmfRecordType::kPie: {
      PointL start = record.Point(24);
      PointL end = record.Point(32);
      if (!dc_.arcCounterClockwise && type != Type(EmfRecordType::kPie)) std::swap(start, end);
      auto angle = [&](PointL point) {
        return std::atan2(-rx * (point.y - cy), ry * (point.x - cx));
      };
      const double from = angle(start);
      double sweep = angle(end) - from;
      while (sweep <= 0) sweep += 2 * kPi;  // equal directions: the whole ellipse
      if (!inPath_) page_.NewPath();
      MappedArc(cx, cy, rx, ry, from, sweep, true);
      if (type == Type(EmfRecordType::kChord)) {
        page_.ClosePath();
        if (!inPath_) PaintFilled();
      } else if (type == Type(EmfRecordType::kPie)) {
        MapLineTo(cx, cy);
        page_.ClosePath();
        if (!inPath_) PaintFilled();
      } else if (!inPath_) {
        PaintStroked();
      }
      return;
    }
    default:
      return;
  }
}

void TEMWParser::AngleArc(const EmfRecord& record) {
  const PointL centre = record.Point(8);
  const double r = record.U32(16);
  const double a = record.F32(20);
  const double s = record.F32(24);
  if (!std::isfinite(a) || !std::isfinite(s)) record.Fail("angle is not a number");
  const double cx = centre.x, cy = centre.y;
  const double radA = a * kPi / 180, radE = (a + s) * kPi / 180;
  if (Turned()) {
    MapMoveTo(position_.x, position_.y);
    const double sweep = std::fabs(s) >= 360 ? (s < 0 ? -2 * kPi : 2 * kPi) : radE - radA;
    MappedArc(cx, cy, r, r, radA, sweep, false);
    position_ = {RoundToInt(cx + r * std::cos(radE)), RoundToInt(cy - r * std::sin(radE))};
    if (!inPath_) PaintStroked();
    return;
  }
  page_.MoveTo(TransformX(position_.x), TransformY(position_.y));
  page_.LineTo(TransformX(cx + r * std::cos(radA)), TransformY(cy - r * std::sin(radA)));
  const double x1 = TransformX(cx - r), y1 = TransformY(cy - r);
  const double x2 = TransformX(cx + r), y2 = TransformY(cy + r);
  if (std::fabs(s) >= 360) {
    page_.Ellipse(x1, y1, x2, y2);
  } else {
    page_.ArcByAngles(x1, y1, x2, y2, a, a + s);
  }
  position_ = {RoundToInt(cx + r * std::cos(radE)), RoundToInt(cy - r * std::sin(radE))};
  if (!inPath_) PaintStroked();
}

void TEMWParser::ArcTo(const EmfRecord& record) {
  const RectL box = record.Rect(8);
  PointL start = record.Point(24);
  PointL end = record.Point(32);
  page_.MoveTo(TransformX(position_.x), TransformY(position_.y));
  if (!dc_.arcCounterClockwise) std::swap(start, end);
  const double cx = (static_cast<double>(box.left) + box.right) / 2;
  const double cy = (static_cast<double>(box.top) + box.bottom) / 2;
  const double p = std::fabs(static_cast<double>(box.left) - box.right) / 2;
  const double q = std::fabs(static_cast<double>(box.top) - box.bottom) / 2;
  auto angle = [&](PointL point) { return std::atan2(-p * (point.y - cy), q * (point.x - cx)); };
  const double ts = angle(start), te = angle(end);
  if (Turned()) {
    // Undo the exchange: the arc runs from the start clockwise or counter-clockwise.
    double sweep = te - ts;
    if (dc_.arcCounterClockwise) {
      while (sweep <= 0) sweep += 2 * kPi;
    } else {
      sweep = ts - te;
      while (sweep >= 0) sweep -= 2 * kPi;
    }
    const double from = dc_.arcCounterClockwise ? ts : te;
    MapMoveTo(position_.x, position_.y);
    MappedArc(cx, cy, p, q, from, sweep, false);
    const double to = from + sweep;
    position_ = {RoundToInt(cx + p * std::cos(to)), RoundToInt(cy - q * std::sin(to))};
    if (!inPath_) PaintStroked();
    return;
  }
  page_.LineTo(TransformX(cx + p * std::cos(ts)), TransformY(cy - q * std::sin(ts)));
  page_.Arc(TransformX(box.left), TransformY(box.top), TransformX(box.right),
            TransformY(box.bottom), TransformX(start.x), TransformY(start.y), TransformX(end.x),
            TransformY(end.y));
  position_ = {RoundToInt(cx + p * std::cos(te)), RoundToInt(cy - q * std::sin(te))};
  if (!inPath_) PaintStroked();
}

// ---- regions and clipping ----------------------------------------------------------------------

void TEMWParser::FillRegion(const EmfRecord& record) {
  const platform::EmfRegionRecord region = platform::ReadRegionRecord(record);
  if (!region.hasRegion) return;
  page_.NewPath();
  for (const RectL& r : region.region.rects) {
    page_.Rectangle(DeviceX(r.left), DeviceY(r.top), DeviceX(r.right), DeviceY(r.bottom));
  }
  if (!nullBrush_) page_.Fill();
  page_.NewPath();
}

void TEMWParser::IntersectClip(const EmfRecord& record) {
  const RectL box = record.Rect(8);
  if (Turned()) {
    OpenClip();
    page_.NewPath();
    MapMoveTo(box.left, box.top);
    MapLineTo(box.right, box.top);
    MapLineTo(box.right, box.bottom);
    MapLineTo(box.left, box.bottom);
    page_.ClosePath();
    clipIsRect_ = false;
    page_.Clip();
    page_.NewPath();
    return;
  }
  const double x1 = TransformX(box.left), y1 = TransformY(box.top);
  const double x2 = TransformX(box.right), y2 = TransformY(box.bottom);
  OpenClip();
  page_.NewPath();
  page_.Rectangle(x1, y1, x2, y2);
  clipIsRect_ = true;
  clipRect_[0] = x1;
  clipRect_[1] = y1;
  clipRect_[2] = x2;
  clipRect_[3] = y2;
  page_.Clip();
  page_.NewPath();
}

void TEMWParser::ClipToPath() {
  // The path was written as it was built, but the "q" that keeps the clip must come before it:
  // PDF allows no "q" or "Q" inside a path. The path's lines are taken out, the clip opened (and
  // an earlier one closed), and the lines put back.
  std::string path;
  if (pathStart_ <= page_.ContentSize()) {
    page_.EndText();
    path = page_.TakeContentFrom(pathStart_);
  }
  pathStart_ = SIZE_MAX;
  OpenClip();
  page_.RequireNotWritten();
  page_.AppendContent(path);
  page_.Clip();
  clipIsRect_ = false;
  page_.NewPath();
  inPath_ = false;
}

void TEMWParser::ClipRegion(const EmfRecord& record) {
  if (windowScaled_ || viewportScaled_) return;
  const platform::EmfRegionRecord region = platform::ReadRegionRecord(record);
  if (clipActive_) CloseClip();
  if (!region.hasRegion) return;
  OpenClip();
  page_.NewPath();
  clipIsRect_ = false;
  for (const RectL& r : region.region.rects) {
    page_.Rectangle(DeviceX(r.left), DeviceY(r.top), DeviceX(r.right), DeviceY(r.bottom));
  }
  page_.Clip();
  page_.NewPath();
}

// ---- pictures ----------------------------------------------------------------------------------

namespace {

// The size of a destination drawn either way round.
int Magnitude(int32_t value) {
  if (value == INT32_MIN)
    throw platform::PlatformError("The picture record's size is out of range");
  return value < 0 ? -value : value;
}

// Pictures up to this many pixels are made whatever their source.
constexpr int64_t kLargestPlainPicture = int64_t{1} << 22;

// The raster operations a BITBLT is drawn for.
bool KnownRasterOperation(uint32_t rop) {
  switch (rop) {
    case 0x000042:
    case 0x1100A6:
    case 0x330008:
    case 0x440328:
    case 0x550009:
    case 0x5A0049:
    case 0x660046:
    case 0x8800C6:
    case 0xBB0226:
    case 0xC000CA:
    case 0xCC0020:
    case 0xEE0086:
    case 0xF00021:
    case 0xFB0A09:
    case 0xFF0062:
      return true;
    default:
      return false;
  }
}

// How a raster operation is drawn. The page is not a bitmap: what lies beneath is unknown when
// the content is written, so an operation that mixes the source (or the brush) with the
// destination is drawn as the source under the PDF blend mode that computes the same mix for
// black-and-white pixels and for a white or black destination: AND is Multiply, OR is Screen,
// XOR is Exclusion, inverting the destination is Difference with white. For colours in between
// these are the nearest continuous counterparts of the bitwise operations. The two operations
// that would need the inverted destination under the source (SRCERASE, NOTSRCERASE) have no such
// counterpart; they are drawn as over a black destination, the source and the inverted source.
struct RasterPlan {
  enum class Kind { kNothing, kSource, kFillBlack, kFillWhite, kFillBrush };
  enum class Source { kAsIs, kInverted, kAndBrush, kBrushOrInverted };
  Kind kind = Kind::kSource;
  Source source = Source::kAsIs;
  const char* blend = "Normal";
};

// By the operation's index, its third byte: the lower two only encode the operation for drivers.
RasterPlan PlanRasterOperation(uint32_t rop) {
  using K = RasterPlan::Kind;
  using S = RasterPlan::Source;
  switch (rop & 0xFF0000) {
    case 0x000000:  // BLACKNESS
      return {K::kFillBlack, S::kAsIs, "Normal"};
    case 0xFF0000:  // WHITENESS
      return {K::kFillWhite, S::kAsIs, "Normal"};
    case 0xF00000:  // PATCOPY
      return {K::kFillBrush, S::kAsIs, "Normal"};
    case 0x5A0000:  // PATINVERT: brush XOR destination
      return {K::kFillBrush, S::kAsIs, "Exclusion"};
    case 0x550000:  // DSTINVERT
      return {K::kFillWhite, S::kAsIs, "Difference"};
    case 0xAA0000:  // the destination left as it is
      return {K::kNothing, S::kAsIs, "Normal"};
    case 0x330000:  // NOTSRCCOPY
    case 0x110000:  // NOTSRCERASE, as over black
      return {K::kSource, S::kInverted, "Normal"};
    case 0x880000:  // SRCAND
      return {K::kSource, S::kAsIs, "Multiply"};
    case 0xEE0000:  // SRCPAINT
      return {K::kSource, S::kAsIs, "Screen"};
    case 0x660000:  // SRCINVERT
      return {K::kSource, S::kAsIs, "Exclusion"};
    case 0xBB0000:  // MERGEPAINT: inverted source OR destination
      return {K::kSource, S::kInverted, "Screen"};
    case 0xC00000:  // MERGECOPY: source AND brush
      return {K::kSource, S::kAndBrush, "Normal"};
    case 0xFB0000:  // PATPAINT: brush OR inverted source OR destination
      return {K::kSource, S::kBrushOrInverted, "Screen"};
    default:  // SRCCOPY, SRCERASE (as over black) and the operations without a counterpart
      return {K::kSource, S::kAsIs, "Normal"};
  }
}

// The colour of a source pixel after the plan's source operation; `brush` is the brush colour.
platform::Rgb Operate(platform::Rgb c, RasterPlan::Source source, platform::Rgb brush) {
  auto each = [&](auto f) {
    return platform::Rgb{f(c.r, brush.r), f(c.g, brush.g), f(c.b, brush.b)};
  };
  switch (source) {
    case RasterPlan::Source::kInverted:
      return each([](int s, int) { return static_cast<uint8_t>(255 - s); });
    case RasterPlan::Source::kAndBrush:
      return each([](int s, int p) { return static_cast<uint8_t>((s * p + 127) / 255); });
    case RasterPlan::Source::kBrushOrInverted:
      // Screen of the brush and the inverted source: 1 - (1 - p) s.
      return each(
          [](int s, int p) { return static_cast<uint8_t>(255 - ((255 - p) * s + 127) / 255); });
    default:
      return c;
  }
}

// The part of `source` of `width` x `height` pixels from (xSrc, ySrc), measured from its top-left
// corner, through the plan's source operation. Pixels outside the source stay white. A one-bit
// source stays one bit deep: the operation changes its two palette colours.
platform::Bitmap Crop(const platform::Bitmap& source, int64_t xSrc, int64_t ySrc, int width,
                      int height, RasterPlan::Source operation = RasterPlan::Source::kAsIs,
                      platform::Rgb brush = {}) {
  // Only the source's pixels carry anything; a destination far larger than the source (a record
  // that lies about its size) would only make a huge white picture, slowly.
  const int64_t pixels = int64_t{width} * height;
  const int64_t sourcePixels = int64_t{source.Width()} * source.Height();
  if (pixels > kLargestPlainPicture && pixels > 4 * sourcePixels) {
    throw platform::PlatformError("The picture record's size is far beyond its bitmap");
  }
  const bool oneBit = source.Format() == platform::PixelFormat::k1Bit;
  platform::Bitmap out(width, height,
                       oneBit ? platform::PixelFormat::k1Bit : platform::PixelFormat::k24Bit);
  if (oneBit) out.SetPalette(source.Palette());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      platform::Rgb colour{255, 255, 255};
      const int64_t sx = xSrc + x, sy = ySrc + y;
      if (sx >= 0 && sy >= 0 && sx < source.Width() && sy < source.Height()) {
        colour = source.Pixel(static_cast<int>(sx), static_cast<int>(sy));
      } else if (oneBit) {
        colour = source.Palette()[1] == platform::Rgb{255, 255, 255} ? source.Palette()[1]
                                                                     : source.Palette()[0];
      }
      out.SetPixel(x, y, colour);
    }
  }
  if (oneBit) {
    out.SetPalette(
        {Operate(out.Palette()[0], operation, brush), Operate(out.Palette()[1], operation, brush)});
  } else if (operation != RasterPlan::Source::kAsIs) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        out.SetPixel(x, y, Operate(out.Pixel(x, y), operation, brush));
    }
  }
  return out;
}

// The same part of an alpha plane of `sourceWidth` x `sourceHeight`; opaque outside it.
std::vector<uint8_t> CropAlpha(const std::vector<uint8_t>& alpha, int sourceWidth, int sourceHeight,
                               int64_t xSrc, int64_t ySrc, int width, int height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height), 255);
  for (int y = 0; y < height; ++y) {
    const int64_t sy = ySrc + y;
    if (sy < 0 || sy >= sourceHeight) continue;
    for (int x = 0; x < width; ++x) {
      const int64_t sx = xSrc + x;
      if (sx < 0 || sx >= sourceWidth) continue;
      out[static_cast<size_t>(y) * width + x] = alpha[static_cast<size_t>(sy * sourceWidth + sx)];
    }
  }
  return out;
}

}  // namespace

void TEMWParser::PlacePicture(const platform::Bitmap& bitmap, double x, double y, double w,
                              double h, const PictureEffects& effects) {
  TPDFDocument& document = page_.Document();
  const TImageCompression compression = bitmap.Format() == platform::PixelFormat::k1Bit
                                            ? icCCITTG4
                                            : (document.EMFImageAsJpeg() ? icJPEG : icFlate);
  int mask = -1;
  if (effects.stencil) {
    // Set bits of the stencil are the pixels left out.
    mask = document.AddImageFromBitmap(*effects.stencil, icCCITTG4, -1, true, 0xFFFFFF);
  } else if (effects.transparent >= 0) {
    mask = document.AddImageFromBitmap(bitmap, icCCITTG4, -1, true, effects.transparent);
  }
  const int index = document.AddImageFromBitmap(bitmap, compression, mask, false, -1);
  if (!effects.alpha.empty()) {
    TPDFImages& images = document.Images();
    images.AddSoftMask(bitmap.Width(), bitmap.Height(), effects.alpha);
    images[index].SetSoftMask(images.Count() - 1);
  }
  const TGraphicsState state{effects.opacity, 1, effects.blend};
  const bool ownState = state != TGraphicsState{};
  if (state.blendMode != "Normal") PaintBackdrop();
  if (ownState) {
    page_.GStateSave();
    page_.SetGraphicsState(page_.UseGraphicsState(state));
  }
  if (pictureCorners_) {
    // The picture's unit square: (0, 0) at its bottom-left corner, (0, 1) at its top-left.
    const auto& [topLeft, topRight, bottomLeft] = *pictureCorners_;
    const double x0 = page_.XToPoints(bottomLeft.x), y0 = page_.YToPoints(bottomLeft.y);
    const double xr = page_.XToPoints(topRight.x), yr = page_.YToPoints(topRight.y);
    const double xt = page_.XToPoints(topLeft.x), yt = page_.YToPoints(topLeft.y);
    page_.PlaceImageMatrix(index, {xr - xt, yr - yt, xt - x0, yt - y0, x0, y0});
  } else {
    page_.DrawImage(index, x, y, w, h, 0);
  }
  if (ownState) page_.GStateRestore();
}

// A blend mode mixes with what was painted before; the paper beneath the drawing is not part of
// that, so a source ORed or XORed onto a spot nothing was drawn on would show unchanged, where GDI
// mixes it with the white of a fresh surface. Before the first blend the drawing's area is painted
// white, at the start of the replay, beneath everything else.
void TEMWParser::PaintBackdrop() {
  if (backdropPainted_) return;
  backdropPainted_ = true;
  const RectL& b = reader_->Header().bounds;
  if (b.right < b.left || b.bottom < b.top) return;
  const double x = page_.XToPoints(DeviceX(b.left));
  const double top = page_.YToPoints(DeviceY(b.top));
  const double w = DeviceX(static_cast<double>(b.right) - b.left + 1) / page_.Scale();
  const double h = DeviceY(static_cast<double>(b.bottom) - b.top + 1) / page_.Scale();
  const std::string backdrop = "q\r\n1 g\r\n" + FormatReal(x) + " " + FormatReal(top - h) + " " +
                               FormatReal(w) + " " + FormatReal(h) + " re\r\nf\r\nQ\r\n";
  // What the replay has drawn so far is taken out and put back after the backdrop.
  const size_t at = std::min(playStart_, page_.ContentSize());
  page_.RequireNotWritten();
  const std::string drawn = page_.TakeContentFrom(at);
  page_.AppendContent(backdrop);
  page_.AppendContent(drawn);
  if (pathStart_ != SIZE_MAX && pathStart_ >= at) pathStart_ += backdrop.size();
}

void TEMWParser::DestinationPath(const platform::EmfBlt& blt) {
  const double x1 = blt.xDest, y1 = blt.yDest;
  const double x2 = x1 + blt.cxDest, y2 = y1 + blt.cyDest;
  if (Turned()) {
    MapMoveTo(x1, y1);
    MapLineTo(x2, y1);
    MapLineTo(x2, y2);
    MapLineTo(x1, y2);
    page_.ClosePath();
    return;
  }
  page_.Rectangle(TransformX(x1), TransformY(y1), TransformX(x2), TransformY(y2));
}

void TEMWParser::FillDestination(const platform::EmfBlt& blt, bool brush) {
  if (brush) UseBrushColor(stateDirty_);
  DestinationPath(blt);
  page_.Fill();
}

// The destination rectangle painted in black, white or the brush, under the plan's blend mode.
// Black and white are written inside their own "q" ... "Q", so the fill colour the replay keeps
// track of stays what it was.
void TEMWParser::FillRaster(const platform::EmfBlt& blt, const char* blend, RasterFill fill) {
  const bool normal = std::string_view(blend) == "Normal";
  if (fill == RasterFill::kBrush && normal) {
    FillDestination(blt, true);
    return;
  }
  const ColorRef savedColor = fillColor_;
  const std::string savedPattern = fillPattern_;
  if (!normal) PaintBackdrop();
  page_.GStateSave();
  if (!normal) page_.SetGraphicsState(page_.UseGraphicsState({1, 1, blend}));
  if (fill == RasterFill::kBrush) {
    UseBrushColor(true);
  } else {
    const double level = fill == RasterFill::kBlack ? 0 : 1;
    page_.SetRGBFillColor(level, level, level);
  }
  DestinationPath(blt);
  page_.Fill();
  page_.GStateRestore();
  fillColor_ = savedColor;
  fillPattern_ = savedPattern;
}

void TEMWParser::Picture(const EmfRecord& record, uint32_t type) {
  const platform::EmfBlt blt = platform::ReadBlt(record);
  const RectL& b = blt.bounds;
  const double boundsX = DeviceX(b.left), boundsY = DeviceY(b.top);
  const double boundsW = DeviceX(static_cast<double>(b.right) - b.left + 1);
  const double boundsH = DeviceY(static_cast<double>(b.bottom) - b.top + 1);
  auto decoded = [&] { return platform::DecodeDib(blt.source.info, blt.source.bits); };
  const platform::Rgb brush = ColourOf(Resolve(brushColor_));

  // Under a turning world transform the bounds only enclose the turned picture; it is placed
  // by the three mapped corners of its destination instead.
  pictureCorners_.reset();
  if (Turned()) {
    double cx = blt.cxDest, cy = blt.cyDest;
    if (type == Type(EmfRecordType::kSetDIBitsToDevice)) {
      cx = blt.cxSrc;
      cy = blt.cySrc;
    }
    const double x = blt.xDest, y = blt.yDest;
    pictureCorners_ = std::array<TPDFPoint, 3>{Map(x, y), Map(x + cx, y), Map(x, y + cy)};
  }
  struct ForgetCorners {
    std::optional<std::array<TPDFPoint, 3>>& corners;
    ~ForgetCorners() { corners.reset(); }
  } forget{pictureCorners_};

  // The text colour may be in the fill colour; the pictures that fill want the brush's.
  const bool resumeText = textMode_ && (type == 76 || type == 116 || type == 78);
  if (resumeText) TextModeOff();

  // Draws the plan of a raster operation: a fill, or `source` (already through the plan's
  // source operation) under its blend mode.
  auto drawPlan = [&](const RasterPlan& plan, auto makeSource, double x, double y, double w,
                      double h) {
    switch (plan.kind) {
      case RasterPlan::Kind::kNothing:
        return;
      case RasterPlan::Kind::kFillBlack:
        FillRaster(blt, plan.blend, RasterFill::kBlack);
        return;
      case RasterPlan::Kind::kFillWhite:
        FillRaster(blt, plan.blend, RasterFill::kWhite);
        return;
      case RasterPlan::Kind::kFillBrush:
        FillRaster(blt, plan.blend, RasterFill::kBrush);
        return;
      case RasterPlan::Kind::kSource: {
        PictureEffects effects;
        effects.blend = plan.blend;
        PlacePicture(makeSource(), x, y, w, h, effects);
        return;
      }
    }
  };

  switch (static_cast<EmfRecordType>(type)) {
    case EmfRecordType::kBitBlt: {
      if (blt.cxDest == 0 || blt.cyDest == 0) break;
      if (!KnownRasterOperation(blt.rop)) break;
      const RasterPlan plan = PlanRasterOperation(blt.rop);
      if (!blt.source.Present() && plan.kind == RasterPlan::Kind::kSource) {
        FillDestination(blt, true);
        break;
      }
      drawPlan(
          plan,
          [&] {
            return Crop(decoded(), blt.xSrc, blt.ySrc, Magnitude(blt.cxDest), Magnitude(blt.cyDest),
                        plan.source, brush);
          },
          boundsX, boundsY, boundsW, boundsH);
      break;
    }
    case EmfRecordType::kTransparentBlt: {
      if (blt.cxDest == 0 || blt.cyDest == 0) break;
      if (!blt.source.Present()) {
        FillDestination(blt, true);
        break;
      }
      // The source rectangle is stretched onto the destination; the pixels of the transparent
      // colour are left out through a stencil mask, which stays exact whatever the picture's
      // compression.
      const int width = blt.cxSrc > 0 ? blt.cxSrc : Magnitude(blt.cxDest);
      const int height = blt.cySrc > 0 ? blt.cySrc : Magnitude(blt.cyDest);
      const platform::Bitmap picture = Crop(decoded(), blt.xSrc, blt.ySrc, width, height);
      PictureEffects effects;
      effects.transparent = static_cast<int>(Resolve(blt.transparent));
      PlacePicture(picture, boundsX, boundsY, boundsW, boundsH, effects);
      break;
    }
    case EmfRecordType::kMaskBlt: {
      if (!blt.source.Present()) break;
      // The operation's index byte applies where the mask is set, the top byte names the one
      // where it is clear. When one of the two leaves the destination alone, the mask is a
      // stencil for the other; in any other pairing the mask is not applied.
      const uint32_t fore = (blt.rop >> 16) & 0xFF, back = blt.rop >> 24;
      const bool masked = blt.mask.Present() && fore != back && (fore == 0xAA || back == 0xAA);
      const bool paintWhereSet = back == 0xAA;
      const RasterPlan plan = PlanRasterOperation((masked && !paintWhereSet ? back : fore) << 16);
      if (plan.kind != RasterPlan::Kind::kSource) {
        drawPlan(
            plan, [] { return platform::Bitmap(); }, 0, 0, 0, 0);
        break;
      }
      const int width = Magnitude(blt.cxDest), height = Magnitude(blt.cyDest);
      const platform::Bitmap picture =
          Crop(decoded(), blt.xSrc, blt.ySrc, width, height, plan.source, brush);
      PictureEffects effects;
      effects.blend = plan.blend;
      if (masked) {
        const platform::Bitmap mask = platform::DecodeDib(blt.mask.info, blt.mask.bits);
        platform::Bitmap stencil(width, height, platform::PixelFormat::k24Bit);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const int64_t mx = int64_t{blt.xMask} + x, my = int64_t{blt.yMask} + y;
            bool set = false;
            if (mx >= 0 && my >= 0 && mx < mask.Width() && my < mask.Height()) {
              const platform::Rgb c = mask.Pixel(static_cast<int>(mx), static_cast<int>(my));
              set = c.r + c.g + c.b >= 3 * 128;
            }
            // White stencil pixels are left out.
            if (set != paintWhereSet) stencil.SetPixel(x, y, {255, 255, 255});
          }
        }
        effects.stencil = std::move(stencil);
      }
      PlacePicture(picture, boundsX, boundsY, boundsW, boundsH, effects);
      break;
    }
    case EmfRecordType::kStretchBlt: {
      const RasterPlan plan = PlanRasterOperation(blt.rop);
      if (!blt.source.Present()) {
        if (blt.cxDest == 0 || blt.cyDest == 0) {
          page_.NewPath();
        } else if (plan.kind == RasterPlan::Kind::kSource) {
          FillDestination(blt, false);
        } else {
          drawPlan(
              plan, [] { return platform::Bitmap(); }, 0, 0, 0, 0);
        }
        break;
      }
      drawPlan(
          plan,
          [&] {
            const platform::Bitmap source = decoded();
            // The source rectangle, or the whole picture when the record gives none.
            if (blt.cxSrc > 0 && blt.cySrc > 0) {
              return Crop(source, blt.xSrc, blt.ySrc, blt.cxSrc, blt.cySrc, plan.source, brush);
            }
            return Crop(source, 0, 0, source.Width(), source.Height(), plan.source, brush);
          },
          boundsX, boundsY, boundsW, boundsH);
      break;
    }
    case EmfRecordType::kSetDIBitsToDevice: {
      const platform::Bitmap source = decoded();
      // The source origin counts from the picture's lower-left corner.
      const int64_t ySrc = int64_t{source.Height()} - blt.ySrc - blt.cySrc;
      PlacePicture(Crop(source, blt.xSrc, ySrc, blt.cxSrc, blt.cySrc), boundsX, boundsY,
                   RatioX() * scaleX_ * worldM11_ * blt.cxSrc,
                   RatioY() * scaleY_ * worldM22_ * blt.cySrc, {});
      break;
    }
    case EmfRecordType::kStretchDIBits: {
      // The destination rectangle says where the picture goes; the bounds are only a note of
      // the area touched, and some writers put logical units there.
      const double x1 = TransformX(blt.xDest), y1 = TransformY(blt.yDest);
      const double x2 = TransformX(static_cast<double>(blt.xDest) + blt.cxDest);
      const double y2 = TransformY(static_cast<double>(blt.yDest) + blt.cyDest);
      const double x = std::min(x1, x2), y = std::min(y1, y2);
      const double w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
      // A turned picture is placed by its corners, which these sizes do not describe.
      if (!Turned() && (w < 0.01 || h < 0.01)) break;
      const RasterPlan plan =
          PlanRasterOperation(blt.rop == 0xB8074A ? platform::kSrcCopy : blt.rop);
      drawPlan(
          plan,
          [&] {
            const platform::Bitmap source = decoded();
            const platform::BmpInfo info =
                platform::ReadDibHeader(blt.source.info, blt.source.bits);
            // A bottom-up picture counts its source origin from the lower-left corner.
            const int64_t ySrc =
                info.topDown ? blt.ySrc : int64_t{source.Height()} - blt.ySrc - blt.cySrc;
            return Crop(source, blt.xSrc, ySrc, blt.cxSrc, blt.cySrc, plan.source, brush);
          },
          x, y, w, h);
      break;
    }
    case EmfRecordType::kAlphaBlend:
      AlphaBlend(blt);
      break;
    default:
      break;
  }
  if (resumeText) textMode_ = true;
}

// ALPHABLEND's blend function: operation, flags, the constant alpha applied to every pixel, and
// whether the source's own alpha channel counts (AC_SRC_ALPHA). GDI takes such a source as
// premultiplied: a pixel covers the destination by alpha and adds its colour as stored. PDF wants
// the colour unpremultiplied, with the alpha as a soft mask and the constant alpha as the fill
// opacity of the drawing.
void TEMWParser::AlphaBlend(const platform::EmfBlt& blt) {
  const RectL& b = blt.bounds;
  if (blt.cxSrc < 1 || blt.cySrc < 1 || !blt.source.Present()) {
    if (blt.cxDest == 0 || blt.cyDest == 0) {
      page_.NewPath();
    } else {
      FillDestination(blt, false);
    }
    return;
  }
  const uint32_t constantAlpha = (blt.rop >> 16) & 0xFF;
  const bool sourceAlpha = ((blt.rop >> 24) & 0x01) != 0;
  if (constantAlpha == 0) return;  // nothing shows
  const platform::Bitmap source = platform::DecodeDib(blt.source.info, blt.source.bits);
  platform::Bitmap picture = Crop(source, blt.xSrc, blt.ySrc, blt.cxSrc, blt.cySrc);
  PictureEffects effects;
  effects.opacity = constantAlpha / 255.0;
  if (sourceAlpha && picture.Format() == platform::PixelFormat::k24Bit) {
    const std::vector<uint8_t> plane = platform::DecodeDibAlpha(blt.source.info, blt.source.bits);
    std::vector<uint8_t> alpha = plane.empty()
                                     ? plane
                                     : CropAlpha(plane, source.Width(), source.Height(), blt.xSrc,
                                                 blt.ySrc, blt.cxSrc, blt.cySrc);
    const bool allClear = std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 0; });
    const bool allOpaque =
        std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 255; });
    // A picture whose alpha is zero throughout was made without an alpha channel (many programs
    // leave the fourth byte empty); it is drawn opaque rather than not at all.
    if (!allClear && !allOpaque) {
      for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
          const int a = alpha[static_cast<size_t>(y) * picture.Width() + x];
          if (a == 0 || a == 255) continue;
          const platform::Rgb c = picture.Pixel(x, y);
          auto unmultiply = [a](int v) {
            return static_cast<uint8_t>(std::min(255, (v * 255 + a / 2) / a));
          };
          picture.SetPixel(x, y, {unmultiply(c.r), unmultiply(c.g), unmultiply(c.b)});
        }
      }
      effects.alpha = std::move(alpha);
    }
  }
  PlacePicture(picture, DeviceX(b.left), DeviceY(b.top),
               DeviceX(static_cast<double>(b.right) - b.left),
               DeviceY(static_cast<double>(b.bottom) - b.top), effects);
}

}  // namespace pdf
