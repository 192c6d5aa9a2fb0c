// The recording canvas: writes EMF records after [MS-EMF] section 2.3 into memory, keeps the
// object table, and follows the logical-to-device mapping so the header's bounds cover what was
// drawn.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "photoleaf/platform/EmfReader.h"
#include "photoleaf/platform/Metafile.h"
#include "photoleaf/platform/PlatformError.h"

namespace platform {

namespace {

// Builds an EMF recording in memory. Each drawing call serialises one record through the
// little-endian Record builder and appends it to Impl::body, while Impl mirrors the device-context
// state that the bounds depend on: the mapping, world transform, pen width, text alignment, font
// height and current position. It uses that state to give each record device-pixel bounds and to
// grow a running union of them. Objects get slots from a table where slot 0 stays reserved, and
// selection and deletion are checked against it. Close wraps the body in a header and an
// end-of-file record and stores the bytes and bounds in the Metafile; a later canvas on the same
// Metafile replays those records inside a save/restore pair and continues its bounds and slots.
constexpr uint32_t kHeaderSize = 108;  // with both header extensions, no description
constexpr uint32_t kEofSize = 20;
// Size of the LOGFONTPANOSE block in EXTCREATEFONTINDIRECTW; CreateFont writes the 92-byte LOGFONT
// part and zero-fills the remaining 228 bytes.
constexpr uint32_t kLogFontPanoseSize = 320;

// One record being built: type and size first, the size filled in when it is finished.
class Record {
 public:
  // The second word is a size placeholder that Finish overwrites at byte offset 4 once the
  // record's length is known.
  explicit Record(EmfRecordType type) {
    U32(static_cast<uint32_t>(type));
    U32(0);
  }
  Record& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // Takes a uint32_t but writes only its low 16 bits, low byte first, so U32 can be built from two
  // halves; EMF is little-endian throughout.
  Record& U16(uint32_t v) {
    U8(static_cast<uint8_t>(v & 0xFF));
    return U8(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  Record& U32(uint32_t v) {
    U16(v & 0xFFFF);
    return U16(v >> 16);
  }
  Record& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  // Writes the float's IEEE bit pattern unchanged, as the EMF float fields expect.
  Record& F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }
  Record& Point(PointL p) { return I32(p.x).I32(p.y); }
  Record& Rect(const RectL& r) { return I32(r.left).I32(r.top).I32(r.right).I32(r.bottom); }
  Record& Transform(const XForm& x) {
    // Field order is eM11, eM12, eM21, eM22, eDx, eDy, the XFORM layout that ModifyWorldTransform
    // and the blit records expect.
    return F32(x.eM11).F32(x.eM12).F32(x.eM21).F32(x.eM22).F32(x.eDx).F32(x.eDy);
  }
  Record& Bytes(std::span<const uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  Record& Zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  // Pads with zeros to the next multiple of 4; for example a size of 10 adds 2 bytes and a size of
  // 12 adds none.
  Record& Pad4() { return Zeros((4 - bytes_.size() % 4) % 4); }
  size_t Size() const { return bytes_.size(); }
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Pads, then writes the final length into the placeholder, and moves the buffer out; the Record
  // is left empty afterwards, so each Record is finished only once.
  std::vector<uint8_t> Finish() {
    Pad4();
    if (bytes_.size() > UINT32_MAX) throw PlatformError("A metafile record would exceed 4 GB");
    PatchU32(4, static_cast<uint32_t>(bytes_.size()));
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// True when every coordinate fits a signed 16-bit value; an empty span also counts as fitting, so
// empty point lists take the 16-bit record form.
bool Fits16(std::span<const PointL> points) {
  return std::all_of(points.begin(), points.end(), [](PointL p) {
    return p.x >= INT16_MIN && p.x <= INT16_MAX && p.y >= INT16_MIN && p.y <= INT16_MAX;
  });
}

// With small set, each coordinate is truncated to 16 bits, so negative values keep their
// two's-complement form; callers set small only after Fits16 has passed.
void PutPoints(Record& r, std::span<const PointL> points, bool small) {
  for (const PointL& p : points) {
    if (small) {
      r.U16(static_cast<uint16_t>(p.x)).U16(static_cast<uint16_t>(p.y));
    } else {
      r.Point(p);
    }
  }
}

// Writes the 32-byte RGNDATA header (header size 32, type 1 for rectangles, rectangle count, 16
// bytes per rectangle, bounding box), then the rectangles themselves.
void PutRegion(Record& r, std::span<const RectL> rects, const RectL& bound) {
  r.U32(32)
      .U32(1)
      .U32(static_cast<uint32_t>(rects.size()))
      .U32(static_cast<uint32_t>(rects.size() * 16))
      .Rect(bound);
  for (const RectL& rect : rects) r.Rect(rect);
}

// Returns the union of the rectangles, or a value-initialised RectL when there are none.
RectL RegionBound(std::span<const RectL> rects) {
  if (rects.empty()) return {};
  RectL b = rects[0];
  for (const RectL& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// Units per inch of the fixed map modes.
double UnitsPerInch(MapMode mode) {
  // Only the fixed map modes have a physical unit; every other mode returns 0, and ToDevice does
  // not use this for text, isotropic or anisotropic modes.
  switch (mode) {
    case MapMode::kLoMetric:
      return 254;
    case MapMode::kHiMetric:
      return 2540;
    case MapMode::kLoEnglish:
      return 100;
    case MapMode::kHiEnglish:
      return 1000;
    case MapMode::kTwips:
      return 1440;
    default:
      return 0;
  }
}

// Composes a then b in the row-vector convention of ToDevice (x*eM11 + y*eM21 + eDx), so a point
// is transformed by a first and by b second.
XForm Multiply(const XForm& a, const XForm& b) {
  return {a.eM11 * b.eM11 + a.eM12 * b.eM21,       a.eM11 * b.eM12 + a.eM12 * b.eM22,
          a.eM21 * b.eM11 + a.eM22 * b.eM21,       a.eM21 * b.eM12 + a.eM22 * b.eM22,
          a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}

}  // namespace

// What the canvas tracks of the device context: the mapping (for the bounds), the selected
// pen's width, the text alignment and the font height (for the rough text bounds).
class MetafileCanvas::Impl {
 public:
  // One device-context snapshot; SaveDC pushes a copy and RestoreDC brings one back, so every
  // field that affects bounds must live here rather than in Impl.
  struct State {
    MapMode mapMode = MapMode::kText;
    PointL windowOrg;
    PointL viewportOrg;
    // Extents start at 1 by 1, so the isotropic and anisotropic ratio is 1 until both extents are
    // set.
    SizeL windowExt{1, 1};
    SizeL viewportExt{1, 1};
    XForm world;
    double penWidth = 0;  // logical units; 0 is one device pixel
    bool nullPen = false;
    uint32_t textAlign = 0;
    // Used as the text height before any font is selected, and in place of a font height of zero.
    int32_t fontHeight = 16;
    // Current position in logical units; LineTo, the ...To polylines, ArcTo, AngleArc and PolyDraw
    // start from it or move it.
    PointL position;
  };

  std::vector<uint8_t> body;
  // Number of records in body; Close adds 2 for the header and end-of-file record.
  uint32_t records = 0;
  // Device-pixel union of everything drawn; right less than left marks it as empty, and
  // IncludeDevice replaces it wholesale on first use.
  RectL bounds{0, 0, -1, -1};
  // true marks a slot as in use; TakeSlot reuses the lowest free slot from 1 upward before growing
  // the table.
  std::vector<bool> slots{true};  // slot 0 is the metafile itself
  // Highest slot count ever reached, plus the reserved slot; it becomes the header's handle count.
  uint32_t handles = 1;
  std::vector<Pen> pens;  // by slot, for the widths
  // Font height per slot, or 0 when the slot holds no font; CreatePen resizes this too, so pen
  // slots always read 0 here.
  std::vector<int32_t> fontHeights;
  State state;
  std::vector<State> saved;
  bool closed = false;

  // Finishing the record fixes its size field before its bytes are copied into the body.
  void Add(Record& record) {
    const std::vector<uint8_t> bytes = record.Finish();
    body.insert(body.end(), bytes.begin(), bytes.end());
    ++records;
  }

  // Logical to device pixels, as the replay maps them.
  void ToDevice(double x, double y, double& dx, double& dy) const {
    // Applies the world transform first, then the window-to-viewport mapping, matching the order
    // of replay.
    const XForm& w = state.world;
    const double px = x * w.eM11 + y * w.eM21 + w.eDx;
    const double py = x * w.eM12 + y * w.eM22 + w.eDy;
    double sx = 1;
    double sy = 1;
    switch (state.mapMode) {
      case MapMode::kText:
        break;
      case MapMode::kIsotropic:
      case MapMode::kAnisotropic:
        // Ratio of viewport to window extent; for example a window extent of 100 and a viewport
        // extent of 200 gives a scale of 2, and a zero window extent collapses that axis to 0.
        sx = state.windowExt.cx == 0 ? 0 : double(state.viewportExt.cx) / state.windowExt.cx;
        sy = state.windowExt.cy == 0 ? 0 : double(state.viewportExt.cy) / state.windowExt.cy;
        break;
      default: {
        // Fixed modes scale by device pixels per physical unit and negate y, so logical y grows
        // upward; for example LoMetric at 96 ppi gives sx = 96/254, about 0.378.
        sx = pixelsPerInchX / UnitsPerInch(state.mapMode);
        sy = -pixelsPerInchY / UnitsPerInch(state.mapMode);
        break;
      }
    }
    dx = (px - state.windowOrg.x) * sx + state.viewportOrg.x;
    dy = (py - state.windowOrg.y) * sy + state.viewportOrg.y;
  }

  // Device pixels one logical unit of pen width takes (along x).
  double WidthScale() const {
    double x0, y0, x1, y1;
    ToDevice(0, 0, x0, y0);
    ToDevice(1, 0, x1, y1);
    return std::hypot(x1 - x0, y1 - y0);
  }

  // Adds a device box to the recording's bounds and returns it as whole pixels.
  RectL IncludeDevice(double left, double top, double right, double bottom) {
    // Clamps to the int32 range before converting, so very large device coordinates saturate
    // instead of overflowing the cast.
    auto clamp = [](double v) {
      return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
    };
    // Floor on the near sides and ceil on the far sides, so the whole-pixel box always contains
    // the fractional one.
    const RectL r{clamp(std::floor(left)), clamp(std::floor(top)), clamp(std::ceil(right)),
                  clamp(std::ceil(bottom))};
    if (bounds.right < bounds.left) {
      bounds = r;
    } else {
      bounds.left = std::min(bounds.left, r.left);
      bounds.top = std::min(bounds.top, r.top);
      bounds.right = std::max(bounds.right, r.right);
      bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return r;
  }

  // The device box of logical points, widened by half the pen (when stroked) and shrunk by one
  // pixel on the far sides for shapes whose box excludes its right and bottom edges.
  RectL Include(std::span<const PointL> points, bool stroked, bool boxShape) {
    // An empty point list adds nothing and returns a value-initialised RectL.
    if (points.empty()) return {};
    // Starts from the extreme doubles so the first mapped point sets both the minimum and the
    // maximum.
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const PointL& p : points) {
      double x, y;
      ToDevice(p.x, p.y, x, y);
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
    if (boxShape) {
      // Rectangle-style shapes exclude their right and bottom edges, so one pixel is taken off;
      // std::max keeps a degenerate box from turning inside out.
      maxX = std::max(minX, maxX - 1);
      maxY = std::max(minY, maxY - 1);
    }
    if (stroked && !state.nullPen) {
      // Half the pen in device pixels; for example a pen of width 4 at scale 1 widens every side
      // by 2, while width 1 (half 0.5) and cosmetic width 0 add nothing.
      const double half = state.penWidth * WidthScale() / 2;
      if (half > 0.5) {
        minX -= half;
        minY -= half;
        maxX += half;
        maxY += half;
      }
    }
    return IncludeDevice(minX, minY, maxX, maxY);
  }

  RectL IncludeBox(const RectL& box, bool stroked) {
    // Maps all four corners, not just two, so a rotated or sheared world transform still yields a
    // covering box.
    const PointL corners[4] = {
        {box.left, box.top}, {box.right, box.top}, {box.left, box.bottom}, {box.right, box.bottom}};
    return Include(corners, stroked, true);
  }

  // Set from the reference device in the canvas constructor; ToDevice uses them for the fixed map
  // modes.
  double pixelsPerInchX = 96;
  double pixelsPerInchY = 96;
};

// ---- Metafile -----------------------------------------------------------------------------------

Metafile::Metafile() {
  // An empty recording, so Bytes() is a valid metafile before any canvas closed.
  MetafileCanvas(*this, ReferenceDevice()).Close();
}

// ---- MetafileCanvas -----------------------------------------------------------------------------

MetafileCanvas::MetafileCanvas(Metafile& metafile, const ReferenceDevice& device)
    : metafile_(metafile), device_(device), impl_(std::make_unique<Impl>()) {
  // Copies the device resolution into Impl before any record is added, so the fixed map modes
  // convert correctly from the first call.
  impl_->pixelsPerInchX = device.PixelsPerInchX();
  impl_->pixelsPerInchY = device.PixelsPerInchY();
  if (metafile.bytes_.empty()) return;
  // Carry on an earlier recording: its records between a save and a restore, so the state it
  // left behind does not leak into what is drawn now; its objects keep their slots.
  const EmfReader earlier(metafile.bytes_);
  // Lists the earlier recording's records in file order; the header and end-of-file are skipped
  // below, and the rest are copied byte for byte.
  const EmfRecords records = earlier.Records();
  // A recording with only a header and end-of-file adds nothing, so the canvas starts fresh
  // without a save/restore pair.
  if (records.size() <= 2) return;  // header and end-of-file only
  // The SaveDC record is written before the copied records and the RestoreDC after them, so on
  // replay any state the earlier drawing changed is undone before new drawing starts.
  SaveDC();
  for (const EmfRecord& record : records) {
    if (record.Type() == static_cast<uint32_t>(EmfRecordType::kHeader) ||
        record.Type() == static_cast<uint32_t>(EmfRecordType::kEof)) {
      continue;
    }
    impl_->body.insert(impl_->body.end(), record.Bytes().begin(), record.Bytes().end());
    ++impl_->records;
  }
  // Also restores Impl's tracked state to the canvas defaults captured by the SaveDC above, since
  // the copied records were not interpreted.
  RestoreDC(-1);
  // Set after RestoreDC so the earlier drawing's bounds carry over and later drawing grows them.
  impl_->bounds = metafile.bounds_;
  impl_->handles = std::max<uint32_t>(1, earlier.Header().handles);
  // Marks every earlier slot as taken, even ones the earlier drawing deleted, so new objects never
  // reuse a handle the copied records refer to.
  impl_->slots.assign(impl_->handles, true);
}

// Closing in the destructor means a canvas that goes out of scope still leaves its drawing in the
// Metafile.
MetafileCanvas::~MetafileCanvas() {
  try {
    Close();
  } catch (...) {
    // Closing only builds bytes in memory; a failure to allocate leaves the earlier recording.
  }
}

void MetafileCanvas::Close() {
  Impl& m = *impl_;
  // Close is idempotent: the destructor calls it again after an explicit Close.
  if (m.closed) return;
  const uint32_t ppiX = static_cast<uint32_t>(device_.PixelsPerInchX());
  const uint32_t ppiY = static_cast<uint32_t>(device_.PixelsPerInchY());
  // The frame is the drawing surface when it has a size, else the drawn bounds; 0.01 mm units.
  RectL frame;
  // The frame is in 0.01 mm; for example a 960-pixel-wide surface at 96 ppi gives 960 * 2540 / 96
  // = 25400, or 254 mm.
  if (metafile_.width_ > 0 && metafile_.height_ > 0) {
    frame = {0, 0, MulDiv(metafile_.width_, 2540, static_cast<int>(ppiX)),
             MulDiv(metafile_.height_, 2540, static_cast<int>(ppiY))};
  } else if (m.bounds.right >= m.bounds.left) {
    // The drawn bounds are inclusive pixels, so 1 is added on the far sides to turn them into an
    // outer edge before scaling.
    frame = {MulDiv(m.bounds.left, 2540, static_cast<int>(ppiX)),
             MulDiv(m.bounds.top, 2540, static_cast<int>(ppiY)),
             MulDiv(m.bounds.right + 1, 2540, static_cast<int>(ppiX)),
             MulDiv(m.bounds.bottom + 1, 2540, static_cast<int>(ppiY))};
  }
  // The device size is at least 1 by 1, keeping the millimetre and micrometre sizes below from
  // becoming zero.
  const int deviceX = std::max(1, metafile_.width_);
  const int deviceY = std::max(1, metafile_.height_);
  // Summed in 64 bits so the size check below cannot wrap.
  const uint64_t total = uint64_t{kHeaderSize} + m.body.size() + kEofSize;
  if (total > UINT32_MAX) throw PlatformError("The recorded drawing exceeds 4 GB");

  // 108 bytes in total: the 88-byte base header, then the pixel-format and OpenGL extension (12
  // bytes) and the micrometre extension (8 bytes).
  Record header(EmfRecordType::kHeader);
  header.Rect(m.bounds)
      .Rect(frame)
      .U32(kEmfSignature)
      .U32(0x10000)  // version
      .U32(static_cast<uint32_t>(total))
      .U32(m.records + 2)
      .U16(std::min<uint32_t>(m.handles, 0xFFFF))
      .U16(0)  // reserved
      .U32(0)  // no description
      .U32(0)
      .U32(0)  // no palette
      .I32(deviceX)
      .I32(deviceY)
      .I32(MulDiv(deviceX, 254, static_cast<int>(ppiX) * 10))
      .I32(MulDiv(deviceY, 254, static_cast<int>(ppiY) * 10))
      .U32(0)  // no pixel format
      .U32(0)
      .U32(0)  // not OpenGL
      .I32(MulDiv(deviceX, 25400, static_cast<int>(ppiX)))
      .I32(MulDiv(deviceY, 25400, static_cast<int>(ppiY)));
  Record eof(EmfRecordType::kEof);
  // No palette entries, the palette offset 16, and the record's own size repeated in its last
  // field.
  eof.U32(0).U32(16).U32(kEofSize);

  // The header is built first and the body and tail appended to it; the reserve avoids regrowth
  // because total is the exact final size.
  std::vector<uint8_t> bytes = header.Finish();
  bytes.reserve(static_cast<size_t>(total));
  bytes.insert(bytes.end(), m.body.begin(), m.body.end());
  const std::vector<uint8_t> tail = eof.Finish();
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  // The Metafile's bytes are replaced only after every step that can throw, so a failure leaves
  // the earlier recording in place.
  metafile_.bytes_ = std::move(bytes);
  metafile_.bounds_ = m.bounds;
  m.closed = true;
}

namespace {

void RequireOpen(bool closed) {
  if (closed) throw PlatformError("The metafile canvas was closed; it records no more drawing");
}

}  // namespace

// ---- objects ------------------------------------------------------------------------------------

namespace {

// Reuses the lowest freed slot first, so deleting and creating objects keeps the handle table
// small.
uint32_t TakeSlot(std::vector<bool>& slots, uint32_t& handles) {
  for (uint32_t i = 1; i < slots.size(); ++i) {
    if (!slots[i]) {
      slots[i] = true;
      return i;
    }
  }
  // Stops at 65535 entries, so the highest slot index is 65534 and the count still fits the
  // header's 16-bit field.
  if (slots.size() >= 0xFFFF) throw PlatformError("A metafile holds at most 65534 objects");
  slots.push_back(true);
  // handles only grows; a freed slot that is reused does not change it.
  handles = std::max<uint32_t>(handles, static_cast<uint32_t>(slots.size()));
  return static_cast<uint32_t>(slots.size() - 1);
}

}  // namespace

ObjectHandle MetafileCanvas::CreatePen(const Pen& pen) {
  RequireOpen(impl_->closed);
  Impl& m = *impl_;
  const uint32_t slot = TakeSlot(m.slots, m.handles);
  // The simple CREATEPEN record is used only for round caps and joins, no user dash pattern and
  // width at most 1; everything else goes through EXTCREATEPEN with the geometric flag.
  const bool plain = pen.cap == LineCap::kRound && pen.join == LineJoin::kRound &&
                     pen.style != PenStyle::kUserStyle && pen.width <= 1;
  if (plain) {
    Record r(EmfRecordType::kCreatePen);
    // The zero is the unused y component of the pen width.
    r.U32(slot).U32(static_cast<uint32_t>(pen.style)).I32(pen.width).I32(0).U32(pen.color);
    m.Add(r);
  } else {
    const uint32_t style = kPenGeometric | static_cast<uint32_t>(pen.style) |
                           static_cast<uint32_t>(pen.cap) | static_cast<uint32_t>(pen.join);
    const std::vector<uint32_t> dashes =
        pen.style == PenStyle::kUserStyle ? pen.dashes : std::vector<uint32_t>{};
    // Offset of the end of the record (8 type and size, 20 handle and offsets, 24 pen fields, 4
    // per dash), used as both bitmap offsets with sizes of 0, since no brush bitmap follows.
    const uint32_t fixed = 52 + static_cast<uint32_t>(dashes.size()) * 4;
    Record r(EmfRecordType::kExtCreatePen);
    r.U32(slot).U32(fixed).U32(0).U32(fixed).U32(0);  // no brush bitmap
    r.U32(style).I32(pen.width).U32(0).U32(pen.color).U32(0);
    r.U32(static_cast<uint32_t>(dashes.size()));
    for (uint32_t d : dashes) r.U32(d);
    m.Add(r);
  }
  if (m.pens.size() <= slot) m.pens.resize(slot + 1);
  m.pens[slot] = pen;
  // Gives the pen slot a font height of 0, which is how SelectObject tells it apart from a font
  // slot.
  if (m.fontHeights.size() <= slot) m.fontHeights.resize(slot + 1, 0);
  return {slot};
}

ObjectHandle MetafileCanvas::CreateBrush(const Brush& brush) {
  RequireOpen(impl_->closed);
  Impl& m = *impl_;
  const uint32_t slot = TakeSlot(m.slots, m.handles);
  // Style, colour and hatch are written as given, with no check that they agree.
  Record r(EmfRecordType::kCreateBrushIndirect);
  r.U32(slot)
      .U32(static_cast<uint32_t>(brush.style))
      .U32(brush.color)
      .U32(static_cast<uint32_t>(brush.hatch));
  m.Add(r);
  return {slot};
}

ObjectHandle MetafileCanvas::CreateFont(const Font& font) {
  RequireOpen(impl_->closed);
  Impl& m = *impl_;
  const uint32_t slot = TakeSlot(m.slots, m.handles);
  Record r(EmfRecordType::kExtCreateFontIndirectW);
  r.U32(slot)
      .I32(font.height)
      .I32(font.width)
      .I32(font.escapement)
      .I32(font.orientation)
      .I32(font.weight)
      .U8(font.italic ? 1 : 0)
      .U8(font.underline ? 1 : 0)
      .U8(font.strikeOut ? 1 : 0)
      .U8(font.charSet)
      .U8(font.outPrecision)
      .U8(font.clipPrecision)
      .U8(font.quality)
      .U8(font.pitchAndFamily);
  // The face name: 32 UTF-16 units with a terminating zero; the rest of the LOGFONTPANOSE
  // (full name, style, PANOSE) is left zero, which readers take as "not given".
  const size_t chars = std::min<size_t>(font.faceName.size(), 31);
  for (size_t i = 0; i < 32; ++i) r.U16(i < chars ? font.faceName[i] : 0);
  // The LOGFONT part written so far is 92 bytes: 20 bytes of integers, 8 single bytes and 64 bytes
  // of face name.
  r.Zeros(kLogFontPanoseSize - 92);
  m.Add(r);
  if (m.fontHeights.size() <= slot) m.fontHeights.resize(slot + 1, 0);
  // Stored as a positive height for TextBox; 0 falls back to 16 and a negative height counts by
  // its magnitude.
  m.fontHeights[slot] = font.height == 0 ? 16 : std::abs(font.height);
  return {slot};
}

void MetafileCanvas::SelectObject(ObjectHandle object) {
  RequireOpen(impl_->closed);
  Impl& m = *impl_;
  // Slot 0 is the metafile itself and never a selectable object; a freed or never-used slot is
  // refused before any record is written.
  if (object.index == 0 || object.index >= m.slots.size() || !m.slots[object.index]) {
    throw PlatformError("Cannot select object " + std::to_string(object.index) +
                        ": no such object on this canvas");
  }
  Record r(EmfRecordType::kSelectObject);
  r.U32(object.index);
  m.Add(r);
  // A positive font height marks a font slot and updates the text height; a slot made by CreatePen
  // has 0 here, so it goes on to the pen branch.
  if (object.index < m.pens.size() && object.index < m.fontHeights.size()) {
    if (m.fontHeights[object.index] > 0) {
      m.state.fontHeight = m.fontHeights[object.index];
      return;
    }
  }
  if (object.index < m.pens.size()) {
    const Pen& pen = m.pens[object.index];
    // Brush and pattern slots do not appear in pens, so selecting them leaves the pen state
    // unchanged.
    m.state.penWidth = pen.width;
    m.state.nullPen = pen.style == PenStyle::kNull;
  }
}

void MetafileCanvas::SelectStockObject(StockObject object) {
  RequireOpen(impl_->closed);
  Record r(EmfRecordType::kSelectObject);
  // Stock objects are addressed by the flag bit ORed into the object number, not by a slot, so
  // they need no slot check.
  r.U32(kStockObjectFlag | static_cast<uint32_t>(object));
  impl_->Add(r);
  if (object == StockObject::kWhitePen || object == StockObject::kBlackPen) {
    // Stock white and black pens are cosmetic, which ToDevice-based widening treats as width 0.
    impl_->state.penWidth = 0;
    impl_->state.nullPen = false;
  } else if (object == StockObject::kNullPen) {
    impl_->state.nullPen = true;
  }
}

void MetafileCanvas::DeleteObject(ObjectHandle object) {
  RequireOpen(impl_->closed);
  Impl& m = *impl_;
  if (object.index == 0 || object.index >= m.slots.size() || !m.slots[object.index]) {
    throw PlatformError("Cannot delete object " + std::to_string(object.index) +
                        ": no such object on this canvas");
  }
  Record r(EmfRecordType::kDeleteObject);
  r.U32(object.index);
  m.Add(r);
  // The freed slot can be reused by the next TakeSlot; the header's handle count is unchanged.
  m.slots[object.index] = false;
  // Clearing the pen and font height keeps a reused slot from inheriting this object's width or
  // text height.
  if (object.index < m.pens.size()) m.pens[object.index] = Pen{};
  if (object.index < m.fontHeights.size()) m.fontHeights[object.index] = 0;
}

// ---- state --------------------------------------------------------------------------------------

namespace {

// Writes a record whose parameters are all 32-bit words, in the order given; the open check comes
// first so a closed canvas writes nothing.
void Simple(MetafileCanvas::Impl& m, EmfRecordType type, std::initializer_list<uint32_t> values) {
  RequireOpen(m.closed);
  Record r(type);
  for (uint32_t v : values) r.U32(v);
  m.Add(r);
}

// Reinterprets signed values as their two's-complement bits so they can be passed in Simple's
// unsigned list.
uint32_t U(int32_t v) {
  return static_cast<uint32_t>(v);
}

}  // namespace

void MetafileCanvas::SaveDC() {
  Simple(*impl_, EmfRecordType::kSaveDC, {});
  // Snapshots the tracked state after writing the record, so Impl's stack stays in step with the
  // replayed one.
  impl_->saved.push_back(impl_->state);
}

void MetafileCanvas::RestoreDC(int32_t level) {
  Impl& m = *impl_;
  const int64_t depth = static_cast<int64_t>(m.saved.size());
  // A negative level counts back from the newest save and a positive one is a 1-based absolute
  // index; with 3 saves, -1 selects index 2 and 1 selects index 0.
  const int64_t target = level < 0 ? depth + level : int64_t{level} - 1;
  // Checked before the record is written, so a bad level throws and leaves the body unchanged.
  if (level == 0 || target < 0 || target >= depth) {
    throw PlatformError("Cannot restore saved state " + std::to_string(level) + ": " +
                        std::to_string(depth) + " states are saved");
  }
  Simple(m, EmfRecordType::kRestoreDC, {U(level)});
  m.state = m.saved[static_cast<size_t>(target)];
  // Drops the restored snapshot and every later one, as a restore pops all deeper saves.
  m.saved.resize(static_cast<size_t>(target));
}

void MetafileCanvas::SetMapMode(MapMode mode) {
  Simple(*impl_, EmfRecordType::kSetMapMode, {static_cast<uint32_t>(mode)});
  impl_->state.mapMode = mode;
}

void MetafileCanvas::SetWindowOrg(int32_t x, int32_t y) {
  Simple(*impl_, EmfRecordType::kSetWindowOrgEx, {U(x), U(y)});
  impl_->state.windowOrg = {x, y};
}

void MetafileCanvas::SetWindowExt(int32_t cx, int32_t cy) {
  Simple(*impl_, EmfRecordType::kSetWindowExtEx, {U(cx), U(cy)});
  impl_->state.windowExt = {cx, cy};
}

void MetafileCanvas::SetViewportOrg(int32_t x, int32_t y) {
  Simple(*impl_, EmfRecordType::kSetViewportOrgEx, {U(x), U(y)});
  impl_->state.viewportOrg = {x, y};
}

void MetafileCanvas::SetViewportExt(int32_t cx, int32_t cy) {
  Simple(*impl_, EmfRecordType::kSetViewportExtEx, {U(cx), U(cy)});
  impl_->state.viewportExt = {cx, cy};
}

void MetafileCanvas::ScaleViewportExt(int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom) {
  Simple(*impl_, EmfRecordType::kScaleViewportExtEx, {U(xNum), U(xDenom), U(yNum), U(yDenom)});
  SizeL& e = impl_->state.viewportExt;
  // Multiplies in 64 bits so extent times numerator cannot overflow; a zero denominator leaves
  // that axis unchanged, and the quotient truncates toward zero.
  if (xDenom != 0) e.cx = static_cast<int32_t>(int64_t{e.cx} * xNum / xDenom);
  if (yDenom != 0) e.cy = static_cast<int32_t>(int64_t{e.cy} * yNum / yDenom);
}

void MetafileCanvas::ScaleWindowExt(int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom) {
  Simple(*impl_, EmfRecordType::kScaleWindowExtEx, {U(xNum), U(xDenom), U(yNum), U(yDenom)});
  SizeL& e = impl_->state.windowExt;
  if (xDenom != 0) e.cx = static_cast<int32_t>(int64_t{e.cx} * xNum / xDenom);
  if (yDenom != 0) e.cy = static_cast<int32_t>(int64_t{e.cy} * yNum / yDenom);
}

void MetafileCanvas::SetWorldTransform(const XForm& transform) {
  RequireOpen(impl_->closed);
  Record r(EmfRecordType::kSetWorldTransform);
  r.Transform(transform);
  impl_->Add(r);
  // Replaces the tracked transform outright; later Include calls map through it.
  impl_->state.world = transform;
}

void MetafileCanvas::ModifyWorldTransform(const XForm& transform, TransformMode mode) {
  RequireOpen(impl_->closed);
  Record r(EmfRecordType::kModifyWorldTransform);
  r.Transform(transform).U32(static_cast<uint32_t>(mode));
  impl_->Add(r);
  XForm& w = impl_->state.world;
  switch (mode) {
    case TransformMode::kIdentity:
      // A value-initialised XForm is taken as the identity, as elsewhere in this code.
      w = XForm{};
      break;
    case TransformMode::kLeftMultiply:
      // Left multiply puts the new transform first, so points pass through it before the current
      // world transform.
      w = Multiply(transform, w);
      break;
    case TransformMode::kRightMultiply:
      w = Multiply(w, transform);
      break;
    case TransformMode::kSet:
      w = transform;
      break;
  }
}

void MetafileCanvas::SetBkMode(BackgroundMode mode) {
  Simple(*impl_, EmfRecordType::kSetBkMode, {static_cast<uint32_t>(mode)});
}

void MetafileCanvas::SetBkColor(ColorRef color) {
  Simple(*impl_, EmfRecordType::kSetBkColor, {color});
}

void MetafileCanvas::SetTextColor(ColorRef color) {
  Simple(*impl_, EmfRecordType::kSetTextColor, {color});
}

void MetafileCanvas::SetTextAlign(uint32_t align) {
  Simple(*impl_, EmfRecordType::kSetTextAlign, {align});
  impl_->state.textAlign = align;
}

void MetafileCanvas::SetPolyFillMode(PolyFillMode mode) {
  Simple(*impl_, EmfRecordType::kSetPolyFillMode, {static_cast<uint32_t>(mode)});
}

void MetafileCanvas::SetRop2(uint32_t mix) {
  Simple(*impl_, EmfRecordType::kSetRop2, {mix});
}

void MetafileCanvas::SetStretchBltMode(uint32_t mode) {
  Simple(*impl_, EmfRecordType::kSetStretchBltMode, {mode});
}

void MetafileCanvas::SetMiterLimit(uint32_t limit) {
  Simple(*impl_, EmfRecordType::kSetMiterLimit, {limit});
}

void MetafileCanvas::SetBrushOrg(int32_t x, int32_t y) {
  Simple(*impl_, EmfRecordType::kSetBrushOrgEx,
         {static_cast<uint32_t>(x), static_cast<uint32_t>(y)});
}

void MetafileCanvas::SetArcDirection(ArcDirection direction) {
  Simple(*impl_, EmfRecordType::kSetArcDirection, {static_cast<uint32_t>(direction)});
}

// ---- lines and shapes ---------------------------------------------------------------------------

namespace {

// POLYBEZIER, POLYGON, POLYLINE, POLYBEZIERTO, POLYLINETO: the 16-bit form is the 32-bit type
// plus 83.
void Poly(MetafileCanvas::Impl& m, EmfRecordType type, std::span<const PointL> points,
          const PointL* from) {
  RequireOpen(m.closed);
  // Caps the count so 8 bytes per point still fit the 32-bit record size.
  if (points.size() > UINT32_MAX / 8) throw PlatformError("Too many points for one record");
  const bool small = Fits16(points);
  const auto recordType =
      small ? static_cast<EmfRecordType>(static_cast<uint32_t>(type) + 83) : type;
  std::vector<PointL> covered(points.begin(), points.end());
  // The ...To forms draw from the current position, so it is added to the bounds but not to the
  // record's points.
  if (from != nullptr) covered.push_back(*from);
  // The record carries the device-pixel box of this call, which Include also adds to the
  // recording's bounds.
  const RectL bounds = m.Include(covered, true, false);
  Record r(recordType);
  r.Rect(bounds).U32(static_cast<uint32_t>(points.size()));
  PutPoints(r, points, small);
  m.Add(r);
}

}  // namespace

void MetafileCanvas::MoveTo(int32_t x, int32_t y) {
  Simple(*impl_, EmfRecordType::kMoveToEx, {U(x), U(y)});
  impl_->state.position = {x, y};
}

void MetafileCanvas::LineTo(int32_t x, int32_t y) {
  Simple(*impl_, EmfRecordType::kLineTo, {U(x), U(y)});
  // The line starts at the current position, so both ends are covered, widened by the selected
  // pen.
  const PointL points[2] = {impl_->state.position, {x, y}};
  impl_->Include(points, true, false);
  impl_->state.position = {x, y};
}

void MetafileCanvas::Polyline(std::span<const PointL> points) {
  Poly(*impl_, EmfRecordType::kPolyline, points, nullptr);
}

void MetafileCanvas::PolylineTo(std::span<const PointL> points) {
  Poly(*impl_, EmfRecordType::kPolylineTo, points, &impl_->state.position);
  // An empty list leaves the current position where it was.
  if (!points.empty()) impl_->state.position = points.back();
}

void MetafileCanvas::Polygon(std::span<const PointL> points) {
  Poly(*impl_, EmfRecordType::kPolygon, points, nullptr);
}

void MetafileCanvas::PolyBezier(std::span<const PointL> points) {
  Poly(*impl_, EmfRecordType::kPolyBezier, points, nullptr);
}

void MetafileCanvas::PolyBezierTo(std::span<const PointL> points) {
  Poly(*impl_, EmfRecordType::kPolyBezierTo, points, &impl_->state.position);
  if (!points.empty()) impl_->state.position = points.back();
}

namespace {

void PolyPoly(MetafileCanvas::Impl& m, EmfRecordType type, std::span<const PointL> points,
              std::span<const uint32_t> counts) {
  RequireOpen(m.closed);
  uint64_t sum = 0;
  // Summed in 64 bits so many large counts cannot wrap to a false match.
  for (uint32_t c : counts) sum += c;
  if (sum != points.size()) {
    throw PlatformError("The figures' point counts add up to " + std::to_string(sum) + " but " +
                        std::to_string(points.size()) + " points are given");
  }
  // The limits keep 8 bytes per point and 4 bytes per count inside a 32-bit record size.
  if (points.size() > UINT32_MAX / 8 || counts.size() > UINT32_MAX / 4) {
    throw PlatformError("Too many points for one record");
  }
  const bool small = Fits16(points);
  const auto recordType =
      small ? static_cast<EmfRecordType>(static_cast<uint32_t>(type) + 83) : type;
  const RectL bounds = m.Include(points, true, false);
  Record r(recordType);
  r.Rect(bounds)
      .U32(static_cast<uint32_t>(counts.size()))
      .U32(static_cast<uint32_t>(points.size()));
  // The counts array precedes the points, in the same order as the figures.
  for (uint32_t c : counts) r.U32(c);
  PutPoints(r, points, small);
  m.Add(r);
}

}  // namespace

void MetafileCanvas::PolyPolyline(std::span<const PointL> points,
                                  std::span<const uint32_t> counts) {
  PolyPoly(*impl_, EmfRecordType::kPolyPolyline, points, counts);
}

void MetafileCanvas::PolyPolygon(std::span<const PointL> points, std::span<const uint32_t> counts) {
  PolyPoly(*impl_, EmfRecordType::kPolyPolygon, points, counts);
}

void MetafileCanvas::PolyDraw(std::span<const PointL> points, std::span<const uint8_t> types) {
  Impl& m = *impl_;
  RequireOpen(m.closed);
  if (points.size() != types.size()) {
    throw PlatformError("PolyDraw needs one point type for every point");
  }
  // Each point takes 8 bytes plus one type byte, hence the division by 9.
  if (points.size() > UINT32_MAX / 9) throw PlatformError("Too many points for one record");
  const bool small = Fits16(points);
  const RectL bounds = m.Include(points, true, false);
  Record r(small ? EmfRecordType::kPolyDraw16 : EmfRecordType::kPolyDraw);
  r.Rect(bounds).U32(static_cast<uint32_t>(points.size()));
  PutPoints(r, points, small);
  // The type bytes follow all points unpadded; Finish pads the record to 4 bytes.
  r.Bytes(types);
  m.Add(r);
  // The current position moves to the last point given, whatever its type byte.
  if (!points.empty()) m.state.position = points.back();
}

namespace {

void Box(MetafileCanvas::Impl& m, EmfRecordType type, const RectL& box) {
  RequireOpen(m.closed);
  Record r(type);
  r.Rect(box);
  m.Add(r);
  // The box shape excludes its right and bottom edges, so the bounds lose one pixel there before
  // the pen widening.
  m.IncludeBox(box, true);
}

void BoxWithRadials(MetafileCanvas::Impl& m, EmfRecordType type, const RectL& box, PointL start,
                    PointL end) {
  RequireOpen(m.closed);
  Record r(type);
  r.Rect(box).Point(start).Point(end);
  m.Add(r);
  // Covers the whole ellipse box, not just the arc between the radials, which always contains the
  // drawn part.
  m.IncludeBox(box, true);
}

}  // namespace

void MetafileCanvas::Rectangle(const RectL& box) {
  Box(*impl_, EmfRecordType::kRectangle, box);
}

void MetafileCanvas::Ellipse(const RectL& box) {
  Box(*impl_, EmfRecordType::kEllipse, box);
}

void MetafileCanvas::RoundRect(const RectL& box, SizeL corner) {
  RequireOpen(impl_->closed);
  Record r(EmfRecordType::kRoundRect);
  r.Rect(box).I32(corner.cx).I32(corner.cy);
  impl_->Add(r);
  // The corner size does not change the bounds: the rounded shape stays inside the box.
  impl_->IncludeBox(box, true);
}

void MetafileCanvas::Arc(const RectL& box, PointL start, PointL end) {
  BoxWithRadials(*impl_, EmfRecordType::kArc, box, start, end);
}

void MetafileCanvas::ArcTo(const RectL& box, PointL start, PointL end) {
  BoxWithRadials(*impl_, EmfRecordType::kArcTo, box, start, end);
  // A line runs from the current position to the arc's start, so the current position is added to
  // the bounds too.
  impl_->Include({&impl_->state.position, 1}, true, false);
  // The current position moves to the arc's end, on the ellipse along the end radial.
  const double cx = (box.left + box.right) / 2.0;
  const double cy = (box.top + box.bottom) / 2.0;
  // The angle of the end radial from the box centre; for example box 0,0,100,100 with end (100,50)
  // gives angle 0 and a new position of (100,50).
  const double a = std::atan2(end.y - cy, end.x - cx);
  impl_->state.position = {
      static_cast<int32_t>(std::lround(cx + std::abs(box.right - box.left) / 2.0 * std::cos(a))),
      static_cast<int32_t>(std::lround(cy + std::abs(box.bottom - box.top) / 2.0 * std::sin(a)))};
}

void MetafileCanvas::Chord(const RectL& box, PointL start, PointL end) {
  BoxWithRadials(*impl_, EmfRecordType::kChord, box, start, end);
}

void MetafileCanvas::Pie(const RectL& box, PointL start, PointL end) {
  BoxWithRadials(*impl_, EmfRecordType::kPie, box, start, end);
}

void MetafileCanvas::AngleArc(PointL centre, uint32_t radius, float startDegrees,
                              float sweepDegrees) {
  Impl& m = *impl_;
  RequireOpen(m.closed);
  Record r(EmfRecordType::kAngleArc);
  r.Point(centre).U32(radius).F32(startDegrees).F32(sweepDegrees);
  m.Add(r);
  // Widened to 64 bits so centre plus or minus radius cannot overflow before clamping.
  const int64_t rr = radius;
  const auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // The square around the full circle covers any sweep, and the current position is added because
  // a line joins it to the arc's start.
  const PointL corners[3] = {{clamp32(centre.x - rr), clamp32(centre.y - rr)},
                             {clamp32(centre.x + rr), clamp32(centre.y + rr)},
                             m.state.position};
  m.Include(corners, true, false);
  // Start plus sweep is the end angle, converted from degrees to radians.
  const double end = (startDegrees + sweepDegrees) * 3.14159265358979323846 / 180;
  // y subtracts the sine; for example centre (0,0), radius 10, start 0 and sweep 90 move the
  // position to (0,-10).
  m.state.position = {clamp32(std::llround(centre.x + double(rr) * std::cos(end))),
                      clamp32(std::llround(centre.y - double(rr) * std::sin(end)))};
}

void MetafileCanvas::SetPixel(PointL point, ColorRef color) {
  RequireOpen(impl_->closed);
  Record r(EmfRecordType::kSetPixelV);
  r.Point(point).U32(color);
  impl_->Add(r);
  // Not stroked, so the pen width does not widen a single pixel's bounds.
  impl_->Include({&point, 1}, false, false);
}

// ---- paths --------------------------------------------------------------------------------------

namespace {

// The path-painting records carry the bounds of the whole recording so far, a safe cover of the
// path (the canvas does not keep the path itself).
void PathPaint(MetafileCanvas::Impl& m, EmfRecordType type) {
  RequireOpen(m.closed);
  Record r(type);
  // Drawing calls made while building the path already grew the bounds, so the whole bounds so far
  // cover the path; before any drawing a value-initialised RectL is written.
  r.Rect(m.bounds.right < m.bounds.left ? RectL{} : m.bounds);
  m.Add(r);
}

}  // namespace

void MetafileCanvas::BeginPath() {
  Simple(*impl_, EmfRecordType::kBeginPath, {});
}

void MetafileCanvas::EndPath() {
  Simple(*impl_, EmfRecordType::kEndPath, {});
}

void MetafileCanvas::CloseFigure() {
  Simple(*impl_, EmfRecordType::kCloseFigure, {});
}

void MetafileCanvas::AbortPath() {
  Simple(*impl_, EmfRecordType::kAbortPath, {});
}

void MetafileCanvas::FillPath() {
  PathPaint(*impl_, EmfRecordType::kFillPath);
}

void MetafileCanvas::StrokePath() {
  PathPaint(*impl_, EmfRecordType::kStrokePath);
}

void MetafileCanvas::StrokeAndFillPath() {
  PathPaint(*impl_, EmfRecordType::kStrokeAndFillPath);
}

void MetafileCanvas::SelectClipPath(RegionMode mode) {
  Simple(*impl_, EmfRecordType::kSelectClipPath, {static_cast<uint32_t>(mode)});
}

// ---- regions and clipping -----------------------------------------------------------------------

void MetafileCanvas::FillRegion(std::span<const RectL> rects, ObjectHandle brush) {
  Impl& m = *impl_;
  RequireOpen(m.closed);
  // The brush slot is checked like SelectObject, but the object kind is not checked.
  if (brush.index == 0 || brush.index >= m.slots.size() || !m.slots[brush.index]) {
    throw PlatformError("Cannot fill a region with object " + std::to_string(brush.index) +
                        ": no such object on this canvas");
  }
  const RectL bound = RegionBound(rects);
  Record r(EmfRecordType::kFillRgn);
  // cbRgnData is the 32-byte RGNDATA header plus 16 bytes per rectangle, followed by the brush
  // slot.
  r.Rect(bound).U32(static_cast<uint32_t>(32 + rects.size() * 16)).U32(brush.index);
  PutRegion(r, rects, bound);
  m.Add(r);
  // Region rectangles are used as device pixels without the mapping, and their right and bottom
  // edges are exclusive; for example {0,0,10,10} adds pixels 0 through 9.
  if (!rects.empty()) m.IncludeDevice(bound.left, bound.top, bound.right - 1, bound.bottom - 1);
}

void MetafileCanvas::PaintRegion(std::span<const RectL> rects) {
  Impl& m = *impl_;
  RequireOpen(m.closed);
  const RectL bound = RegionBound(rects);
  Record r(EmfRecordType::kPaintRgn);
  r.Rect(bound).U32(static_cast<uint32_t>(32 + rects.size() * 16));
  PutRegion(r, rects, bound);
  m.Add(r);
  if (!rects.empty()) m.IncludeDevice(bound.left, bound.top, bound.right - 1, bound.bottom - 1);
}

void MetafileCanvas::SelectClipRegion(std::span<const RectL> rects, RegionMode mode) {
  Impl& m = *impl_;
  RequireOpen(m.closed);
  Record r(EmfRecordType::kExtSelectClipRgn);
  // An empty rectangle list writes no region data, only the zero size and the mode.
  if (rects.empty()) {
    r.U32(0).U32(static_cast<uint32_t>(mode));
  } else {
    r.U32(static_cast<uint32_t>(32 + rects.size() * 16)).U32(static_cast<uint32_t>(mode));
    // Clipping records do not change the recording's bounds, which stay a cover of everything
    // drawn.
    PutRegion(r, rects, RegionBound(rects));
  }
  m.Add(r);
}

void MetafileCanvas::IntersectClipRect(const RectL& rect) {
  RequireOpen(impl_->closed);
  Record r(EmfRecordType::kIntersectClipRect);
  r.Rect(rect);
  impl_->Add(r);
}

void MetafileCanvas::ExcludeClipRect(const RectL& rect) {
  RequireOpen(impl_->closed);
  Record r(EmfRecordType::kExcludeClipRect);
  r.Rect(rect);
  impl_->Add(r);
}

// ---- text ---------------------------------------------------------------------------------------

namespace {

// A cover of the text's box for the bounds: the canvas has no font metrics, so it takes the
// advances when given (else 0.6 of the height per character) and the font height, placed by the
// horizontal and vertical alignment.
RectL TextBox(const MetafileCanvas::Impl& m, PointL at, size_t chars, std::span<const int32_t> dx) {
  const int64_t height = m.state.fontHeight;
  int64_t width = 0;
  if (!dx.empty()) {
    for (int32_t d : dx) width += d;
  } else {
    // Without advances each character is guessed at 0.6 of the font height; for example 5
    // characters at height 16 give 5 * 16 * 6 / 10 = 48.
    width = static_cast<int64_t>(chars) * height * 6 / 10;
  }
  // Negative advances could make the sum negative, so only its magnitude is used.
  width = std::abs(width);
  int64_t left = at.x;
  // Centre alignment is tested as the full bit pattern before the right-alignment bit, so centring
  // shifts left by half the width, e.g. 24 for a width of 48.
  if ((m.state.textAlign & kTextAlignCenter) == kTextAlignCenter) {
    left -= width / 2;
  } else if ((m.state.textAlign & kTextAlignRight) != 0) {
    left -= width;
  }
  int64_t top = at.y;
  // Baseline and bottom alignment both put the box's top one font height above the reference
  // point.
  if ((m.state.textAlign & kTextAlignBaseline) == kTextAlignBaseline) {
    top -= height;
  } else if ((m.state.textAlign & kTextAlignBottom) != 0) {
    top -= height;
  }
  const auto c = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // A quarter of the height is added below, to allow for descenders.
  return {c(left), c(top), c(left + width), c(top + height + height / 4)};
}

}  // namespace

namespace {

// EXTTEXTOUTA and EXTTEXTOUTW: `units` holds the characters, one or two bytes each.
void AddExtTextOut(MetafileCanvas::Impl& m, EmfRecordType type, PointL reference,
                   std::span<const char16_t> units, uint32_t options, const RectL* rect,
                   std::span<const int32_t> dx) {
  RequireOpen(m.closed);
  // Advances, when given, must match the characters one for one.
  if (!dx.empty() && dx.size() != units.size()) {
    throw PlatformError("ExtTextOut needs one advance for every character");
  }
  if (units.size() > UINT32_MAX / 8) throw PlatformError("Too much text for one record");
  const bool wide = type == EmfRecordType::kExtTextOutW;
  RectL bounds;
  // The record's bounds come from the text box, or from the opaque rectangle when that is given,
  // since both are added to the recording.
  if (!units.empty()) bounds = m.IncludeBox(TextBox(m, reference, units.size(), dx), false);
  if (rect != nullptr && (options & kTextOpaque) != 0) bounds = m.IncludeBox(*rect, false);
  // Offset of the string from the record start: 36 bytes for type, size, bounds, graphics mode and
  // scales, plus 40 bytes of EMRTEXT.
  constexpr uint32_t kFixed = 76;
  // String bytes rounded up to 4; for example 3 wide characters (6 bytes) take 8, so the advances
  // start at 76 + 8 = 84.
  const uint32_t stringBytes = static_cast<uint32_t>((units.size() * (wide ? 2 : 1) + 3) / 4 * 4);
  Record r(type);
  r.Rect(bounds)
      .U32(static_cast<uint32_t>(GraphicsMode::kCompatible))
      .F32(0)
      .F32(0)
      .Point(reference)
      .U32(static_cast<uint32_t>(units.size()))
      .U32(units.empty() ? 0 : kFixed)
      .U32(options)
      .Rect(rect != nullptr ? *rect : RectL{})
      .U32(dx.empty() ? 0 : kFixed + stringBytes);
  // Wide records write each unit as 2 bytes; the narrow form keeps only the low byte that
  // ExtTextOutA put in each unit.
  for (char16_t c : units) wide ? r.U16(c) : r.U8(static_cast<uint8_t>(c));
  // Pads after the string so the advances start at the 4-aligned offset written above.
  r.Pad4();
  for (int32_t d : dx) r.I32(d);
  m.Add(r);
}

}  // namespace

void MetafileCanvas::ExtTextOut(PointL reference, std::u16string_view text, uint32_t options,
                                const RectL* rect, std::span<const int32_t> dx) {
  AddExtTextOut(*impl_, EmfRecordType::kExtTextOutW, reference, text, options, rect, dx);
}

void MetafileCanvas::ExtTextOutA(PointL reference, std::string_view bytes, uint32_t options,
                                 const RectL* rect, std::span<const int32_t> dx) {
  std::u16string units;
  // Each byte is widened through uint8_t so bytes above 127 stay as they are, not sign-extended;
  // AddExtTextOut narrows them back to one byte.
  for (char c : bytes) units.push_back(static_cast<uint8_t>(c));
  AddExtTextOut(*impl_, EmfRecordType::kExtTextOutA, reference, units, options, rect, dx);
}

void MetafileCanvas::SmallTextOut(PointL reference, std::u16string_view text, uint32_t options,
                                  const RectL& rect) {
  Impl& m = *impl_;
  RequireOpen(m.closed);
  if (text.size() > UINT32_MAX / 4) throw PlatformError("Too much text for one record");
  // One byte per character is used only when it is requested and every unit is below 256;
  // otherwise the flag is cleared and the characters are written as 2 bytes.
  const bool narrow = (options & kTextSmallChars) != 0 &&
                      std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 256; });
  options = narrow ? options | kTextSmallChars : options & ~kTextSmallChars;
  if (!text.empty()) m.IncludeBox(TextBox(m, reference, text.size(), {}), false);
  Record r(EmfRecordType::kSmallTextOut);
  r.Point(reference)
      .U32(static_cast<uint32_t>(text.size()))
      .U32(options)
      .U32(static_cast<uint32_t>(GraphicsMode::kCompatible))
      .F32(0)
      .F32(0);
  // The clip rectangle is present only when the no-rectangle flag is clear, so the layout depends
  // on the options.
  if ((options & kTextNoRect) == 0) r.Rect(rect);
  for (char16_t c : text) {
    // Characters are not padded here; Finish rounds the record to 4 bytes.
    if (narrow) {
      r.U8(static_cast<uint8_t>(c));
    } else {
      r.U16(c);
    }
  }
  m.Add(r);
}

// ---- pictures -----------------------------------------------------------------------------------

namespace {

// Appends a DIB's header and bits and returns their offsets from the record's start.
struct DibPlace {
  // Offsets are from the record's start; a zero DibPlace means the record has no bitmap.
  uint32_t offInfo = 0, infoSize = 0, offBits = 0, bitsSize = 0;
};

DibPlace PlaceDib(size_t fixedSize, const Dib* dib, size_t extra = 0) {
  DibPlace place;
  if (dib == nullptr) return place;
  // The 256-byte margin leaves room for the fixed part and the padding, so the offsets and the
  // record size stay within 32 bits.
  if (dib->info.size() + dib->bits.size() > UINT32_MAX - 256 - extra) {
    throw PlatformError("A bitmap too large for one metafile record");
  }
  place.offInfo = static_cast<uint32_t>(fixedSize + extra);
  place.infoSize = static_cast<uint32_t>(dib->info.size());
  // The bits start at the next 4-byte boundary after the header; for example a 40-byte header at
  // offset 80 puts them at 120, and a 42-byte one at 124.
  place.offBits = static_cast<uint32_t>((place.offInfo + place.infoSize + 3) / 4 * 4);
  place.bitsSize = static_cast<uint32_t>(dib->bits.size());
  return place;
}

void AppendDib(Record& r, const Dib* dib) {
  if (dib == nullptr) return;
  // The padding after the header matches the rounding of offBits in PlaceDib, and the padding
  // after the bits gives MaskBlt's mask a 4-aligned start.
  r.Bytes(dib->info).Pad4().Bytes(dib->bits).Pad4();
}

void RequireDib(const Dib& dib) {
  // 12 bytes is the smallest bitmap header size, and a bitmap with no pixel bits is refused.
  if (dib.info.size() < 12 || dib.bits.empty()) {
    throw PlatformError("A bitmap for a metafile needs a header and pixel bits");
  }
}

}  // namespace

ObjectHandle MetafileCanvas::CreatePatternBrush(const Dib& dib) {
  Impl& m = *impl_;
  RequireOpen(m.closed);
  RequireDib(dib);
  // 32 bytes of fixed part: type, size, brush slot, colour usage and the four offsets and sizes.
  const DibPlace place = PlaceDib(32, &dib);
  // The slot is taken only after the bitmap passes its checks, so a refused bitmap uses no slot.
  const uint32_t slot = TakeSlot(m.slots, m.handles);
  Record r(EmfRecordType::kCreateDIBPatternBrushPt);
  r.U32(slot)
      .U32(0)  // RGB colours
      .U32(place.offInfo)
      .U32(place.infoSize)
      .U32(place.offBits)
      .U32(place.bitsSize);
  AppendDib(r, &dib);
  m.Add(r);
  return {slot};
}

void MetafileCanvas::StretchDIBits(int32_t xDest, int32_t yDest, int32_t cxDest, int32_t cyDest,
                                   int32_t xSrc, int32_t ySrc, int32_t cxSrc, int32_t cySrc,
                                   const Dib& dib, uint32_t rop) {
  Impl& m = *impl_;
  RequireOpen(m.closed);
  RequireDib(dib);
  // The destination box is in logical units and goes through the mapping like a rectangle.
  const RectL bounds = m.IncludeBox({xDest, yDest, xDest + cxDest, yDest + cyDest}, false);
  // The bitmap starts at 80 bytes, right after the fixed fields written below.
  const DibPlace place = PlaceDib(80, &dib);
  Record r(EmfRecordType::kStretchDIBits);
  r.Rect(bounds)
      .I32(xDest)
      .I32(yDest)
      .I32(xSrc)
      .I32(ySrc)
      .I32(cxSrc)
      .I32(cySrc)
      .U32(place.offInfo)
      .U32(place.infoSize)
      .U32(place.offBits)
      .U32(place.bitsSize)
      .U32(0)  // RGB colours
      .U32(rop)
      .I32(cxDest)
      .I32(cyDest);
  AppendDib(r, &dib);
  m.Add(r);
}

void MetafileCanvas::SetDIBitsToDevice(int32_t xDest, int32_t yDest, int32_t xSrc, int32_t ySrc,
                                       int32_t cx, int32_t cy, uint32_t startScan, uint32_t scans,
                                       const Dib& dib) {
  Impl& m = *impl_;
  RequireOpen(m.closed);
  RequireDib(dib);
  const RectL bounds = m.IncludeBox({xDest, yDest, xDest + cx, yDest + cy}, false);
  // This record's fixed part is 76 bytes, ending with the start scan and scan count.
  const DibPlace place = PlaceDib(76, &dib);
  Record r(EmfRecordType::kSetDIBitsToDevice);
  r.Rect(bounds)
      .I32(xDest)
      .I32(yDest)
      .I32(xSrc)
      .I32(ySrc)
      .I32(cx)
      .I32(cy)
      .U32(place.offInfo)
      .U32(place.infoSize)
      .U32(place.offBits)
      .U32(place.bitsSize)
      .U32(0)
      .U32(startScan)
      .U32(scans);
  AppendDib(r, &dib);
  m.Add(r);
}

namespace {

// BITBLT, STRETCHBLT, TRANSPARENTBLT and ALPHABLEND share their first 100 bytes.
void Blt(MetafileCanvas::Impl& m, EmfRecordType type, int32_t x, int32_t y, int32_t cx, int32_t cy,
         const Dib* source, int32_t xSrc, int32_t ySrc, int32_t cxSrc, int32_t cySrc,
         uint32_t ropOrColour) {
  RequireOpen(m.closed);
  if (source != nullptr) RequireDib(*source);
  // BitBlt alone has no source size; the others add cxSrc and cySrc, which moves the bitmap from
  // offset 100 to 108.
  const bool sized = type != EmfRecordType::kBitBlt;
  const size_t fixed = sized ? 108 : 100;
  const RectL bounds = m.IncludeBox({x, y, x + cx, y + cy}, false);
  // A null source gives all-zero offsets and sizes, so the record holds no bitmap, as for a
  // pattern-only operation.
  const DibPlace place = PlaceDib(fixed, source);
  Record r(type);
  r.Rect(bounds)
      .I32(x)
      .I32(y)
      .I32(cx)
      .I32(cy)
      .U32(ropOrColour)
      .I32(xSrc)
      .I32(ySrc)
      .Transform(XForm{})
      .U32(0)  // source background colour
      .U32(0)  // RGB colours
      .U32(place.offInfo)
      .U32(place.infoSize)
      .U32(place.offBits)
      .U32(place.bitsSize);
  if (sized) r.I32(cxSrc).I32(cySrc);
  AppendDib(r, source);
  m.Add(r);
}

}  // namespace

void MetafileCanvas::BitBlt(int32_t x, int32_t y, int32_t cx, int32_t cy, const Dib* source,
                            int32_t xSrc, int32_t ySrc, uint32_t rop) {
  // The source width and height are passed as 0 because a BitBlt record has no fields for them.
  Blt(*impl_, EmfRecordType::kBitBlt, x, y, cx, cy, source, xSrc, ySrc, 0, 0, rop);
}

void MetafileCanvas::StretchBlt(int32_t x, int32_t y, int32_t cx, int32_t cy, const Dib* source,
                                int32_t xSrc, int32_t ySrc, int32_t cxSrc, int32_t cySrc,
                                uint32_t rop) {
  Blt(*impl_, EmfRecordType::kStretchBlt, x, y, cx, cy, source, xSrc, ySrc, cxSrc, cySrc, rop);
}

void MetafileCanvas::TransparentBlt(int32_t x, int32_t y, int32_t cx, int32_t cy, const Dib& source,
                                    int32_t xSrc, int32_t ySrc, int32_t cxSrc, int32_t cySrc,
                                    ColorRef transparent) {
  Blt(*impl_, EmfRecordType::kTransparentBlt, x, y, cx, cy, &source, xSrc, ySrc, cxSrc, cySrc,
      transparent);
}

void MetafileCanvas::AlphaBlend(int32_t x, int32_t y, int32_t cx, int32_t cy, const Dib& source,
                                int32_t xSrc, int32_t ySrc, int32_t cxSrc, int32_t cySrc,
                                uint32_t blend) {
  // For AlphaBlend the last word is the blend value rather than a raster operation.
  Blt(*impl_, EmfRecordType::kAlphaBlend, x, y, cx, cy, &source, xSrc, ySrc, cxSrc, cySrc, blend);
}

void MetafileCanvas::MaskBlt(int32_t x, int32_t y, int32_t cx, int32_t cy, const Dib& source,
                             int32_t xSrc, int32_t ySrc, const Dib* mask, int32_t xMask,
                             int32_t yMask, uint32_t rop) {
  Impl& m = *impl_;
  RequireOpen(m.closed);
  RequireDib(source);
  if (mask != nullptr) RequireDib(*mask);
  const RectL bounds = m.IncludeBox({x, y, x + cx, y + cy}, false);
  constexpr size_t kFixed = 128;
  const DibPlace src = PlaceDib(kFixed, &source);
  DibPlace msk;
  if (mask != nullptr) {
    // The mask goes after the source bits at the next 4-byte boundary; for example source bits at
    // 168 taking 10 bytes end at 178, so extra is 180 - 128 = 52 and the mask's header lands at
    // 180.
    msk = PlaceDib(kFixed, mask, (size_t{src.offBits} + src.bitsSize + 3) / 4 * 4 - kFixed);
  }
  Record r(EmfRecordType::kMaskBlt);
  r.Rect(bounds)
      .I32(x)
      .I32(y)
      .I32(cx)
      .I32(cy)
      .U32(rop)
      .I32(xSrc)
      .I32(ySrc)
      .Transform(XForm{})
      .U32(0)
      .U32(0)
      .U32(src.offInfo)
      .U32(src.infoSize)
      .U32(src.offBits)
      .U32(src.bitsSize)
      .I32(xMask)
      .I32(yMask)
      .U32(0)
      .U32(msk.offInfo)
      .U32(msk.infoSize)
      .U32(msk.offBits)
      .U32(msk.bitsSize);
  AppendDib(r, &source);
  // AppendDib skips a null mask; the source is padded to 4 bytes first, which matches the offset
  // PlaceDib computed for the mask.
  AppendDib(r, mask);
  m.Add(r);
}

}  // namespace platform
