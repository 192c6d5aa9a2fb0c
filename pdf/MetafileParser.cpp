// Replay of enhanced-metafile records into page operators. See MetafileParser.h.
#include "MetafileParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <new>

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
  position_ = {};
  inPath_ = textMode_ = false;
  fillColor_ = penColor_ = brushColor_ = 0;
  penStyle_ = 0;
  lineWidth_ = 0;
  lineCap_ = 1;
  lineJoin_ = 0;
  nullBrush_ = false;
  currentFont_ = dc_.font;
  stateDirty_ = true;
  clipActive_ = clipIsRect_ = false;
  pathStart_ = SIZE_MAX;
  recordCount_ = 0;
  handles_.assign(reader_ ? reader_->Header().handles : 0, Object{});
}

void TEMWParser::Play() {
  if (!reader_) return;
  Reset();
  ResetTextState();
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
  worldM11_ = dc_.transform.eM11;
  worldM22_ = dc_.transform.eM22;
}

// ---- colours and painting ----------------------------------------------------------------------

ColorRef TEMWParser::Resolve(ColorRef color) {
  if (color >= 0x01000000 && color <= 0x01000013) return kDefaultPalette[color - 0x01000000];
  return color & 0xFFFFFF;
}

void TEMWParser::WriteFill(ColorRef color) {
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
  if (!force && Resolve(brushColor_) == Resolve(fillColor_)) return;
  fillColor_ = brushColor_;
  WriteFill(brushColor_);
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
  const double width = pen.width == 0 ? RatioX() * worldM11_ : RatioX() * pen.width * worldM11_;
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
      unit = std::fabs(RatioX() * worldM11_ * scaleX_);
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

void TEMWParser::ApplyBrush(const BrushObject& brush) {
  nullBrush_ = false;
  if (brush.color != brushColor_) {
    brushColor_ = brush.color;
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
    lineWidth_ = RatioX() * worldM11_;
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
  if (dc_.brush.color != brushColor_) {
    brushColor_ = dc_.brush.color;
    if (!textMode_) UseBrushColor(false);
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
    case EmfRecordType::kSetMapMode:
      dc_.mapMode = record.U32(8);
      stateDirty_ = true;
      break;
    case EmfRecordType::kSetBkMode:
      dc_.bkOpaque = record.U32(8) != 1;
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
      }
      break;
    case EmfRecordType::kSetBkColor:
      dc_.bkColor = record.U32(8);
      break;
    case EmfRecordType::kMoveToEx:
      position_ = record.Point(8);
      if (inPath_) {
        TextModeOff();
        page_.MoveTo(TransformX(position_.x), TransformY(position_.y));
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
      CreateObject(brush.index, BrushObject{brush.style, brush.color});
      break;
    }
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
      if (!inPath_) page_.MoveTo(TransformX(position_.x), TransformY(position_.y));
      page_.LineTo(TransformX(point.x), TransformY(point.y));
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
      page_.MoveTo(TransformX(position_.x), TransformY(position_.y));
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
  auto x = [&](size_t i) { return TransformX(p[i].x); };
  auto y = [&](size_t i) { return TransformY(p[i].y); };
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
      if (!inPath_) page_.MoveTo(TransformX(position_.x), TransformY(position_.y));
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
        page_.MoveTo(TransformX(position_.x), TransformY(position_.y));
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
    page_.MoveTo(TransformX(p[at].x), TransformY(p[at].y));
    for (size_t i = 1; i < count; ++i)
      page_.LineTo(TransformX(p[at + i].x), TransformY(p[at + i].y));
    if (polygon) page_.LineTo(TransformX(p[at].x), TransformY(p[at].y));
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
  page_.MoveTo(TransformX(position_.x), TransformY(position_.y));
  PointL start = position_;
  bool lastWasMove = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const uint8_t kind = draw.types[i];
    uint8_t last = kind;
    if (kind == 6) {
      if (small && lastWasMove) {
        page_.LineTo(TransformX(p[i].x), TransformY(p[i].y));
      } else {
        page_.MoveTo(TransformX(p[i].x), TransformY(p[i].y));
      }
      position_ = start = p[i];
      lastWasMove = true;
      continue;
    }
    lastWasMove = false;
    if (kind & 2) {
      page_.LineTo(TransformX(p[i].x), TransformY(p[i].y));
      position_ = p[i];
    } else if ((kind & 4) && i + 2 < p.size()) {
      page_.CurveTo(TransformX(p[i].x), TransformY(p[i].y), TransformX(p[i + 1].x),
                    TransformY(p[i + 1].y), TransformX(p[i + 2].x), TransformY(p[i + 2].y));
      i += 2;
      position_ = p[i];
      last = draw.types[i];
    } else {
      continue;
    }
    if (last & 1) {
      page_.LineTo(TransformX(start.x), TransformY(start.y));
      position_ = start;
    }
  }
  if (!inPath_) PaintStroked();
  if (small) page_.SetLineCap(lineCap_);
}

void TEMWParser::SetPixel(const EmfRecord& record) {
  const PointL point = record.Point(8);
  const ColorRef color = record.U32(16);
  const double x = TransformX(point.x);
  const double y = TransformY(point.y);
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

void TEMWParser::AngleArc(const EmfRecord& record) {
  const PointL centre = record.Point(8);
  const double r = record.U32(16);
  const double a = record.F32(20);
  const double s = record.F32(24);
  if (!std::isfinite(a) || !std::isfinite(s)) record.Fail("angle is not a number");
  const double cx = centre.x, cy = centre.y;
  const double radA = a * kPi / 180, radE = (a + s) * kPi / 180;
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

// A new bitmap of `width` x `height` holding the source's pixels from (xSrc, ySrc), measured from
// the source's top-left corner, through the raster operation. Only the source is known here, not
// what lies beneath on the page: operations that would mix the two draw the source itself, the
// fixed-colour ones their colour and the inverting ones the inverted source. Pixels outside the
// source stay white.
platform::Bitmap SourceBitmap(const platform::Bitmap& source, int64_t xSrc, int64_t ySrc, int width,
                              int height, uint32_t rop) {
  using platform::Rgb;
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
  if (oneBit) {
    out.SetPalette(source.Palette());
  }
  const bool invert = rop == 0x330008 || rop == 0x1100A6 || rop == 0x550009;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb colour{255, 255, 255};
      const int64_t sx = xSrc + x, sy = ySrc + y;
      if (sx >= 0 && sy >= 0 && sx < source.Width() && sy < source.Height()) {
        colour = source.Pixel(static_cast<int>(sx), static_cast<int>(sy));
      }
      if (rop == 0x000042) colour = {0, 0, 0};
      if (rop == 0xFF0062) colour = {255, 255, 255};
      if (invert) {
        colour = {static_cast<uint8_t>(255 - colour.r), static_cast<uint8_t>(255 - colour.g),
                  static_cast<uint8_t>(255 - colour.b)};
      }
      if (oneBit) {
        // A one-bit bitmap keeps its palette; only the choice of entry can change.
        const Rgb zero = source.Palette()[0];
        const Rgb one = source.Palette()[1];
        const auto distance = [](Rgb a, Rgb b) {
          return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        };
        colour = distance(colour, one) < distance(colour, zero) ? one : zero;
      }
      out.SetPixel(x, y, colour);
    }
  }
  return out;
}

}  // namespace

void TEMWParser::PlacePicture(const platform::Bitmap& bitmap, double x, double y, double w,
                              double h) {
  TPDFDocument& document = page_.Document();
  const TImageCompression compression = bitmap.Format() == platform::PixelFormat::k1Bit
                                            ? icCCITTG4
                                            : (document.EMFImageAsJpeg() ? icJPEG : icFlate);
  const int index = document.AddImageFromBitmap(bitmap, compression, -1, false, -1);
  page_.DrawImage(index, x, y, w, h, 0);
}

void TEMWParser::FillDestination(const platform::EmfBlt& blt, bool brush) {
  if (brush) UseBrushColor(stateDirty_);
  page_.Rectangle(TransformX(blt.xDest), TransformY(blt.yDest),
                  TransformX(static_cast<double>(blt.xDest) + blt.cxDest),
                  TransformY(static_cast<double>(blt.yDest) + blt.cyDest));
  page_.Fill();
}

void TEMWParser::Picture(const EmfRecord& record, uint32_t type) {
  const platform::EmfBlt blt = platform::ReadBlt(record);
  const RectL& b = blt.bounds;
  const double boundsX = DeviceX(b.left), boundsY = DeviceY(b.top);
  const double boundsW = DeviceX(static_cast<double>(b.right) - b.left + 1);
  const double boundsH = DeviceY(static_cast<double>(b.bottom) - b.top + 1);
  auto decoded = [&] { return platform::DecodeDib(blt.source.info, blt.source.bits); };

  // The text colour may be in the fill colour; the pictures that fill want the brush's.
  const bool resumeText = textMode_ && (type == 76 || type == 116 || type == 78);
  if (resumeText) TextModeOff();

  switch (static_cast<EmfRecordType>(type)) {
    case EmfRecordType::kBitBlt:
    case EmfRecordType::kTransparentBlt:
      if (blt.cxDest == 0 || blt.cyDest == 0) break;
      if (type == 76 && !KnownRasterOperation(blt.rop)) break;
      if (!blt.source.Present()) {
        FillDestination(blt, true);
        break;
      }
      PlacePicture(SourceBitmap(decoded(), blt.xSrc, blt.ySrc, Magnitude(blt.cxDest),
                                Magnitude(blt.cyDest), type == 76 ? blt.rop : platform::kSrcCopy),
                   boundsX, boundsY, boundsW, boundsH);
      break;
    case EmfRecordType::kMaskBlt:
      if (!blt.source.Present()) break;
      PlacePicture(SourceBitmap(decoded(), blt.xSrc, blt.ySrc, Magnitude(blt.cxDest),
                                Magnitude(blt.cyDest), blt.rop),
                   boundsX, boundsY, boundsW, boundsH);
      break;
    case EmfRecordType::kStretchBlt: {
      if (!blt.source.Present()) {
        if (blt.cxDest == 0 || blt.cyDest == 0) {
          page_.NewPath();
        } else {
          FillDestination(blt, false);
        }
        break;
      }
      const platform::Bitmap source = decoded();
      PlacePicture(SourceBitmap(source, 0, 0, source.Width(), source.Height(), blt.rop), boundsX,
                   boundsY, boundsW, boundsH);
      break;
    }
    case EmfRecordType::kSetDIBitsToDevice: {
      const platform::Bitmap source = decoded();
      // The source origin counts from the picture's lower-left corner.
      const int64_t ySrc = int64_t{source.Height()} - blt.ySrc - blt.cySrc;
      PlacePicture(SourceBitmap(source, blt.xSrc, ySrc, blt.cxSrc, blt.cySrc, platform::kSrcCopy),
                   boundsX, boundsY, RatioX() * scaleX_ * worldM11_ * blt.cxSrc,
                   RatioY() * scaleY_ * worldM22_ * blt.cySrc);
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
      if (w < 0.01 || h < 0.01) break;
      const platform::Bitmap source = decoded();
      const platform::BmpInfo info = platform::ReadDibHeader(blt.source.info, blt.source.bits);
      // A bottom-up picture counts its source origin from the lower-left corner.
      const int64_t ySrc =
          info.topDown ? blt.ySrc : int64_t{source.Height()} - blt.ySrc - blt.cySrc;
      const uint32_t rop = blt.rop == 0xB8074A ? platform::kSrcCopy : blt.rop;
      PlacePicture(SourceBitmap(source, blt.xSrc, ySrc, blt.cxSrc, blt.cySrc, rop), x, y, w, h);
      break;
    }
    case EmfRecordType::kAlphaBlend: {
      if (blt.cxSrc < 1 || blt.cySrc < 1 || !blt.source.Present()) {
        if (blt.cxDest == 0 || blt.cyDest == 0) {
          page_.NewPath();
        } else {
          FillDestination(blt, false);
        }
        break;
      }
      // Without an alpha channel in the store the picture is placed unblended.
      PlacePicture(
          SourceBitmap(decoded(), blt.xSrc, blt.ySrc, blt.cxSrc, blt.cySrc, platform::kSrcCopy),
          DeviceX(b.left), DeviceY(b.top), DeviceX(static_cast<double>(b.right) - b.left),
          DeviceY(static_cast<double>(b.bottom) - b.top));
      break;
    }
    default:
      break;
  }
  if (resumeText) textMode_ = true;
}

}  // namespace pdf
