// Checked reading of enhanced metafiles: the header and record chain up front, then field access
// and typed views that never leave the record they read. Layouts after [MS-EMF] section 2.3.
#include "photoleaf/platform/EmfReader.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

constexpr uint32_t kMinHeaderSize = 88;      // up to and including szlMillimeters
constexpr uint32_t kHeaderExtension2 = 108;  // with szlMicrometers
// Fixed part of the region data header: ReadRegion reads its size at 0, the rectangle count at 8
// and the bounds at 16.
constexpr uint32_t kRgnDataHeaderSize = 32;

// Little-endian read, independent of the host's byte order; the caller must already have shown
// that four bytes are present.
uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string Num(uint64_t v) {
  return std::to_string(v);
}

// Refuses the whole file with a PlatformError, whereas EmfRecord::Fail raises an EmfRecordError
// for a single record.
[[noreturn]] void Refuse(const std::string& why) {
  throw PlatformError("Not a usable enhanced metafile: " + why);
}

bool IsType(const EmfRecord& record, EmfRecordType type) {
  return record.Type() == static_cast<uint32_t>(type);
}

// Relies on the 16-bit point types kPolyBezier16 through kPolyDraw16 having consecutive values;
// any type in that range reads 16-bit coordinates.
bool IsSmallPointForm(uint32_t type) {
  return type >= static_cast<uint32_t>(EmfRecordType::kPolyBezier16) &&
         type <= static_cast<uint32_t>(EmfRecordType::kPolyDraw16);
}

// The bitmap a record places at (offBmi, cbBmi, offBits, cbBits): both pieces must lie inside the
// record; a header smaller than the smallest bitmap header is refused.
EmfDib ReadDib(const EmfRecord& record, size_t fieldsAt, uint32_t usage) {
  // The four fields lie at fieldsAt, +4, +8 and +12, and each is read through U32, so a record too
  // short to hold them fails here.
  const uint32_t offInfo = record.U32(fieldsAt);
  const uint32_t infoSize = record.U32(fieldsAt + 4);
  const uint32_t offBits = record.U32(fieldsAt + 8);
  const uint32_t bitsSize = record.U32(fieldsAt + 12);
  EmfDib dib;
  dib.usage = usage;
  // A record without a source bitmap gives an empty EmfDib that carries only the usage.
  if (infoSize == 0 && bitsSize == 0) return dib;
  if (infoSize < 12) record.Fail("its bitmap header of " + Num(infoSize) + " bytes is too short");
  // A bits piece of zero size still needs its offset to lie no further than the record's end.
  dib.info = record.Span(offInfo, infoSize, 1, "bitmap header");
  dib.bits = record.Span(offBits, bitsSize, 1, "bitmap bits");
  return dib;
}

}  // namespace

// Returns an empty view for any type without a case; Fail relies on this to print the number
// instead.
std::string_view EmfRecordName(uint32_t type) {
  switch (static_cast<EmfRecordType>(type)) {
#define PHOTOLEAF_EMR(name, text) \
  case EmfRecordType::name:       \
    return text;
    PHOTOLEAF_EMR(kHeader, "EMR_HEADER")
    PHOTOLEAF_EMR(kPolyBezier, "EMR_POLYBEZIER")
    PHOTOLEAF_EMR(kPolygon, "EMR_POLYGON")
    PHOTOLEAF_EMR(kPolyline, "EMR_POLYLINE")
    PHOTOLEAF_EMR(kPolyBezierTo, "EMR_POLYBEZIERTO")
    PHOTOLEAF_EMR(kPolylineTo, "EMR_POLYLINETO")
    PHOTOLEAF_EMR(kPolyPolyline, "EMR_POLYPOLYLINE")
    PHOTOLEAF_EMR(kPolyPolygon, "EMR_POLYPOLYGON")
    PHOTOLEAF_EMR(kSetWindowExtEx, "EMR_SETWINDOWEXTEX")
    PHOTOLEAF_EMR(kSetWindowOrgEx, "EMR_SETWINDOWORGEX")
    PHOTOLEAF_EMR(kSetViewportExtEx, "EMR_SETVIEWPORTEXTEX")
    PHOTOLEAF_EMR(kSetViewportOrgEx, "EMR_SETVIEWPORTORGEX")
    PHOTOLEAF_EMR(kSetBrushOrgEx, "EMR_SETBRUSHORGEX")
    PHOTOLEAF_EMR(kEof, "EMR_EOF")
    PHOTOLEAF_EMR(kSetPixelV, "EMR_SETPIXELV")
    PHOTOLEAF_EMR(kSetMapperFlags, "EMR_SETMAPPERFLAGS")
    PHOTOLEAF_EMR(kSetMapMode, "EMR_SETMAPMODE")
    PHOTOLEAF_EMR(kSetBkMode, "EMR_SETBKMODE")
    PHOTOLEAF_EMR(kSetPolyFillMode, "EMR_SETPOLYFILLMODE")
    PHOTOLEAF_EMR(kSetRop2, "EMR_SETROP2")
    PHOTOLEAF_EMR(kSetStretchBltMode, "EMR_SETSTRETCHBLTMODE")
    PHOTOLEAF_EMR(kSetTextAlign, "EMR_SETTEXTALIGN")
    PHOTOLEAF_EMR(kSetTextColor, "EMR_SETTEXTCOLOR")
    PHOTOLEAF_EMR(kSetBkColor, "EMR_SETBKCOLOR")
    PHOTOLEAF_EMR(kOffsetClipRgn, "EMR_OFFSETCLIPRGN")
    PHOTOLEAF_EMR(kMoveToEx, "EMR_MOVETOEX")
    PHOTOLEAF_EMR(kSetMetaRgn, "EMR_SETMETARGN")
    PHOTOLEAF_EMR(kExcludeClipRect, "EMR_EXCLUDECLIPRECT")
    PHOTOLEAF_EMR(kIntersectClipRect, "EMR_INTERSECTCLIPRECT")
    PHOTOLEAF_EMR(kScaleViewportExtEx, "EMR_SCALEVIEWPORTEXTEX")
    PHOTOLEAF_EMR(kScaleWindowExtEx, "EMR_SCALEWINDOWEXTEX")
    PHOTOLEAF_EMR(kSaveDC, "EMR_SAVEDC")
    PHOTOLEAF_EMR(kRestoreDC, "EMR_RESTOREDC")
    PHOTOLEAF_EMR(kSetWorldTransform, "EMR_SETWORLDTRANSFORM")
    PHOTOLEAF_EMR(kModifyWorldTransform, "EMR_MODIFYWORLDTRANSFORM")
    PHOTOLEAF_EMR(kSelectObject, "EMR_SELECTOBJECT")
    PHOTOLEAF_EMR(kCreatePen, "EMR_CREATEPEN")
    PHOTOLEAF_EMR(kCreateBrushIndirect, "EMR_CREATEBRUSHINDIRECT")
    PHOTOLEAF_EMR(kDeleteObject, "EMR_DELETEOBJECT")
    PHOTOLEAF_EMR(kAngleArc, "EMR_ANGLEARC")
    PHOTOLEAF_EMR(kEllipse, "EMR_ELLIPSE")
    PHOTOLEAF_EMR(kRectangle, "EMR_RECTANGLE")
    PHOTOLEAF_EMR(kRoundRect, "EMR_ROUNDRECT")
    PHOTOLEAF_EMR(kArc, "EMR_ARC")
    PHOTOLEAF_EMR(kChord, "EMR_CHORD")
    PHOTOLEAF_EMR(kPie, "EMR_PIE")
    PHOTOLEAF_EMR(kSelectPalette, "EMR_SELECTPALETTE")
    PHOTOLEAF_EMR(kCreatePalette, "EMR_CREATEPALETTE")
    PHOTOLEAF_EMR(kLineTo, "EMR_LINETO")
    PHOTOLEAF_EMR(kArcTo, "EMR_ARCTO")
    PHOTOLEAF_EMR(kPolyDraw, "EMR_POLYDRAW")
    PHOTOLEAF_EMR(kSetArcDirection, "EMR_SETARCDIRECTION")
    PHOTOLEAF_EMR(kSetMiterLimit, "EMR_SETMITERLIMIT")
    PHOTOLEAF_EMR(kBeginPath, "EMR_BEGINPATH")
    PHOTOLEAF_EMR(kEndPath, "EMR_ENDPATH")
    PHOTOLEAF_EMR(kCloseFigure, "EMR_CLOSEFIGURE")
    PHOTOLEAF_EMR(kFillPath, "EMR_FILLPATH")
    PHOTOLEAF_EMR(kStrokeAndFillPath, "EMR_STROKEANDFILLPATH")
    PHOTOLEAF_EMR(kStrokePath, "EMR_STROKEPATH")
    PHOTOLEAF_EMR(kFlattenPath, "EMR_FLATTENPATH")
    PHOTOLEAF_EMR(kWidenPath, "EMR_WIDENPATH")
    PHOTOLEAF_EMR(kSelectClipPath, "EMR_SELECTCLIPPATH")
    PHOTOLEAF_EMR(kAbortPath, "EMR_ABORTPATH")
    PHOTOLEAF_EMR(kGdiComment, "EMR_GDICOMMENT")
    PHOTOLEAF_EMR(kFillRgn, "EMR_FILLRGN")
    PHOTOLEAF_EMR(kFrameRgn, "EMR_FRAMERGN")
    PHOTOLEAF_EMR(kInvertRgn, "EMR_INVERTRGN")
    PHOTOLEAF_EMR(kPaintRgn, "EMR_PAINTRGN")
    PHOTOLEAF_EMR(kExtSelectClipRgn, "EMR_EXTSELECTCLIPRGN")
    PHOTOLEAF_EMR(kBitBlt, "EMR_BITBLT")
    PHOTOLEAF_EMR(kStretchBlt, "EMR_STRETCHBLT")
    PHOTOLEAF_EMR(kMaskBlt, "EMR_MASKBLT")
    PHOTOLEAF_EMR(kPlgBlt, "EMR_PLGBLT")
    PHOTOLEAF_EMR(kSetDIBitsToDevice, "EMR_SETDIBITSTODEVICE")
    PHOTOLEAF_EMR(kStretchDIBits, "EMR_STRETCHDIBITS")
    PHOTOLEAF_EMR(kExtCreateFontIndirectW, "EMR_EXTCREATEFONTINDIRECTW")
    PHOTOLEAF_EMR(kExtTextOutA, "EMR_EXTTEXTOUTA")
    PHOTOLEAF_EMR(kExtTextOutW, "EMR_EXTTEXTOUTW")
    PHOTOLEAF_EMR(kPolyBezier16, "EMR_POLYBEZIER16")
    PHOTOLEAF_EMR(kPolygon16, "EMR_POLYGON16")
    PHOTOLEAF_EMR(kPolyline16, "EMR_POLYLINE16")
    PHOTOLEAF_EMR(kPolyBezierTo16, "EMR_POLYBEZIERTO16")
    PHOTOLEAF_EMR(kPolylineTo16, "EMR_POLYLINETO16")
    PHOTOLEAF_EMR(kPolyPolyline16, "EMR_POLYPOLYLINE16")
    PHOTOLEAF_EMR(kPolyPolygon16, "EMR_POLYPOLYGON16")
    PHOTOLEAF_EMR(kPolyDraw16, "EMR_POLYDRAW16")
    PHOTOLEAF_EMR(kCreateMonoBrush, "EMR_CREATEMONOBRUSH")
    PHOTOLEAF_EMR(kCreateDIBPatternBrushPt, "EMR_CREATEDIBPATTERNBRUSHPT")
    PHOTOLEAF_EMR(kExtCreatePen, "EMR_EXTCREATEPEN")
    PHOTOLEAF_EMR(kSetIcmMode, "EMR_SETICMMODE")
    PHOTOLEAF_EMR(kSmallTextOut, "EMR_SMALLTEXTOUT")
    PHOTOLEAF_EMR(kAlphaBlend, "EMR_ALPHABLEND")
    PHOTOLEAF_EMR(kSetLayout, "EMR_SETLAYOUT")
    PHOTOLEAF_EMR(kTransparentBlt, "EMR_TRANSPARENTBLT")
    PHOTOLEAF_EMR(kSetTextJustification, "EMR_SETTEXTJUSTIFICATION")
#undef PHOTOLEAF_EMR
  }
  return {};
}

// ---- EmfRecord ----------------------------------------------------------------------------------

uint32_t EmfRecord::Type() const {
  // Reads the first four bytes of the record. Only records taken from the chain may be asked, not
  // the end sentinel, whose data is null.
  return LoadU32(data_);
}

// Always throws. Example message: "EMR_POLYGON record 5 (offset 1200, 40 bytes) does not fit: …";
// an unnamed type 999 appears as "EMR_999".
void EmfRecord::Fail(const std::string& what) const {
  std::string name(EmfRecordName(Type()));
  if (name.empty()) name = "EMR_" + Num(Type());
  throw EmfRecordError(name + " record " + Num(index_) + " (offset " + Num(offset_) + ", " +
                       Num(size_) + " bytes) does not fit: " + what);
}

void EmfRecord::Require(size_t bytes) const {
  // Throws through Fail when the whole record, header included, is shorter than bytes.
  if (bytes > size_) Fail("it needs at least " + Num(bytes) + " bytes");
}

std::span<const uint8_t> EmfRecord::Span(size_t at, uint64_t count, size_t elementSize,
                                         const char* what) const {
  // count is at most 2^32 and elementSize small, so the product cannot overflow 64 bits.
  const uint64_t bytes = count * elementSize;
  // Testing at > size_ first keeps size_ - at from wrapping. Example: size 40, at 28 and a count
  // of 2 of 8 bytes gives 16 > 12 and fails. A count of 0 passes whenever at ≤ size_ and yields an
  // empty span.
  if (at > size_ || bytes > size_ - at) {
    Fail(std::string(what) + " of " + Num(count) + " x " + Num(elementSize) + " bytes from byte " +
         Num(at) + " run past the record's end");
  }
  return {data_ + at, static_cast<size_t>(bytes)};
}

// Every scalar accessor goes through Span, so a field past the record's end throws EmfRecordError
// instead of being read from beyond the record.
uint8_t EmfRecord::U8(size_t at) const {
  return Span(at, 1, 1, "a field")[0];
}

uint16_t EmfRecord::U16(size_t at) const {
  const uint8_t* p = Span(at, 1, 2, "a field").data();
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int16_t EmfRecord::I16(size_t at) const {
  return static_cast<int16_t>(U16(at));
}

uint32_t EmfRecord::U32(size_t at) const {
  return LoadU32(Span(at, 1, 4, "a field").data());
}

int32_t EmfRecord::I32(size_t at) const {
  return static_cast<int32_t>(U32(at));
}

float EmfRecord::F32(size_t at) const {
  // Reinterprets the 32 stored bits as an IEEE single-precision float.
  return std::bit_cast<float>(U32(at));
}

PointL EmfRecord::Point(size_t at) const {
  // Two consecutive signed 32-bit values, x then y.
  return {I32(at), I32(at + 4)};
}

SizeL EmfRecord::Size2(size_t at) const {
  return {I32(at), I32(at + 4)};
}

RectL EmfRecord::Rect(size_t at) const {
  return {I32(at), I32(at + 4), I32(at + 8), I32(at + 12)};
}

// Six floats, 24 bytes in all, taken in their stored order.
XForm EmfRecord::Transform(size_t at) const {
  return {F32(at), F32(at + 4), F32(at + 8), F32(at + 12), F32(at + 16), F32(at + 20)};
}

std::vector<PointL> EmfRecord::Points(size_t at, uint64_t count, bool small) const {
  // One bounds check covers every point, and the loop then parses without further checks. Example:
  // 3 small points need 12 bytes, and each pair of int16 values is widened into a PointL.
  const std::span<const uint8_t> bytes = Span(at, count, small ? 4 : 8, "points");
  std::vector<PointL> points;
  points.reserve(static_cast<size_t>(count));
  for (size_t i = 0; i < bytes.size(); i += small ? 4 : 8) {
    const uint8_t* p = bytes.data() + i;
    if (small) {
      points.push_back(
          {static_cast<int16_t>(p[0] | (p[1] << 8)), static_cast<int16_t>(p[2] | (p[3] << 8))});
    } else {
      points.push_back({static_cast<int32_t>(LoadU32(p)), static_cast<int32_t>(LoadU32(p + 4))});
    }
  }
  return points;
}

// ---- EmfReader ----------------------------------------------------------------------------------

EmfReader::EmfReader(const uint8_t* data, size_t size) {
  // The checks run in an order where each read is covered by an earlier size test: 8 bytes before
  // the type and header size are read, and 88 bytes before the signature at 40 and the size at 48.
  if (data == nullptr || size == 0) Refuse("the data is empty");
  if (size < 8 || LoadU32(data) != static_cast<uint32_t>(EmfRecordType::kHeader)) {
    Refuse("it does not start with a header record");
  }
  const uint32_t headerSize = LoadU32(data + 4);
  // Both the buffer and the declared header must reach 88 bytes so that the fixed fields read
  // below exist.
  if (size < kMinHeaderSize || headerSize < kMinHeaderSize) {
    Refuse("its header is shorter than the " + Num(kMinHeaderSize) + " bytes of the format");
  }
  if (LoadU32(data + 40) != kEmfSignature) Refuse("its header lacks the \" EMF\" signature");
  if (headerSize % 4 != 0) Refuse("its header size " + Num(headerSize) + " is not a multiple of 4");

  EmfHeader& h = header_;
  h.headerSize = headerSize;
  h.bytes = LoadU32(data + 48);
  // From here on h.bytes limits every read and lies within the caller's buffer; any bytes past it
  // are ignored.
  if (h.bytes > size) {
    Refuse("its header announces " + Num(h.bytes) + " bytes but only " + Num(size) +
           " are present");
  }
  if (headerSize > h.bytes) {
    Refuse("its header of " + Num(headerSize) + " bytes is larger than the " + Num(h.bytes) +
           "-byte metafile it announces");
  }
  // Wraps the header as record 0 at offset 0, so every header field read below is bounded by
  // headerSize and reports problems through EmfRecordError.
  const EmfRecord header(data, headerSize, 0, 0);
  h.bounds = header.Rect(8);
  h.frame = header.Rect(24);
  h.version = header.U32(44);
  h.records = header.U32(52);
  // The handle count is a 16-bit field; the two bytes after it are not read.
  h.handles = header.U16(56);
  const uint32_t descriptionChars = header.U32(60);
  const uint32_t descriptionOffset = header.U32(64);
  h.paletteEntries = header.U32(68);
  h.device = header.Size2(72);
  h.millimeters = header.Size2(80);
  // The micrometre extension is present when the header is long enough for it and no
  // description starts where it would be.
  if (headerSize >= kHeaderExtension2 &&
      (descriptionChars == 0 || descriptionOffset >= kHeaderExtension2)) {
    h.micrometers = header.Size2(100);
  }
  // The description is UTF-16LE, descriptionChars code units at descriptionOffset within the
  // header. A record error here is rethrown as a refusal of the whole file.
  if (descriptionChars > 0) {
    try {
      const std::span<const uint8_t> text =
          header.Span(descriptionOffset, descriptionChars, 2, "the description");
      for (size_t i = 0; i < text.size(); i += 2) {
        h.description.push_back(static_cast<char16_t>(text[i] | (text[i + 1] << 8)));
      }
    } catch (const EmfRecordError& e) {
      Refuse(std::string("its header's description does not fit inside it (") + e.what() + ")");
    }
  }

  // The record chain: every size must carry the walk to the next record inside the metafile. Only
  // the count is kept; EmfRecords walks the same chain again from the sizes checked here.
  size_t at = headerSize;
  uint32_t index = 1;
  // Walks from the first record after the header. Each step needs 8 bytes for the type and size, a
  // size of at least 8 that is a multiple of 4, and room up to h.bytes. Comparing against h.bytes
  // - at avoids overflow in a sum.
  while (at < h.bytes) {
    if (h.bytes - at < 8) {
      Refuse("record " + Num(index) + " at offset " + Num(at) + " is cut off by the end of the " +
             Num(h.bytes) + "-byte metafile");
    }
    const uint32_t recordSize = LoadU32(data + at + 4);
    if (recordSize < 8 || recordSize % 4 != 0) {
      Refuse("record " + Num(index) + " at offset " + Num(at) + " has an invalid size of " +
             Num(recordSize) + " bytes (records are at least 8 bytes and a multiple of 4)");
    }
    if (recordSize > h.bytes - at) {
      Refuse("record " + Num(index) + " at offset " + Num(at) + " claims " + Num(recordSize) +
             " bytes, past the end of the " + Num(h.bytes) + "-byte metafile");
    }
    // The EOF record ends the walk; any bytes after it, up to h.bytes, are neither checked nor
    // part of the chain.
    const bool end = LoadU32(data + at) == static_cast<uint32_t>(EmfRecordType::kEof);
    at += recordSize;
    ++index;
    if (end) break;
  }
  // index ends as the record count, header included: a header, three records and EOF give 5, and a
  // metafile holding only its header gives 1. Without an EOF record the walk ends exactly at
  // h.bytes.
  records_ = EmfRecords(data, headerSize, index);
}

// ---- EmfRecords ---------------------------------------------------------------------------------

EmfRecords::Iterator::Iterator(const uint8_t* data, uint32_t count, const EmfRecord& record)
    : data_(data), count_(count), record_(record) {}

// Moving past the last record yields the same null record that end() builds, with index count_.
EmfRecords::Iterator& EmfRecords::Iterator::operator++() {
  const uint32_t next = record_.Index() + 1;
  if (next >= count_) {
    record_ = EmfRecord(nullptr, 0, 0, count_);
    return *this;
  }
  // The reader checked that this size lies inside the metafile.
  const size_t at = record_.Offset() + record_.Size();
  // The record's size comes from its second field, which the constructor's walk validated.
  record_ = EmfRecord(data_ + at, LoadU32(data_ + at + 4), at, next);
  return *this;
}

EmfRecords::Iterator EmfRecords::begin() const {
  // A zero count gives an empty range; otherwise iteration starts at the header, which is record
  // 0.
  if (count_ == 0) return end();
  return {data_, count_, EmfRecord(data_, headerSize_, 0, 0)};
}

EmfRecords::Iterator EmfRecords::end() const {
  return {data_, count_, EmfRecord(nullptr, 0, 0, count_)};
}

// Walks from the header on every call, so reaching record n costs n steps; index 0 is the header
// itself.
EmfRecord EmfRecords::operator[](size_t index) const {
  if (index >= count_) {
    throw std::out_of_range("record " + Num(index) + " asked of a metafile of " + Num(count_) +
                            " records");
  }
  Iterator it = begin();
  for (size_t i = 0; i < index; ++i) ++it;
  return *it;
}

// ---- typed views --------------------------------------------------------------------------------

EmfPoly ReadPoly(const EmfRecord& record) {
  // The 32-bit and 16-bit forms share one layout: bounds at 8, the point count at 24 and the
  // points from 28. The record type chooses the point size.
  EmfPoly poly;
  poly.bounds = record.Rect(8);
  poly.points = record.Points(28, record.U32(24), IsSmallPointForm(record.Type()));
  return poly;
}

EmfPolyPoly ReadPolyPoly(const EmfRecord& record) {
  EmfPolyPoly result;
  result.bounds = record.Rect(8);
  const uint32_t figures = record.U32(24);
  const uint32_t total = record.U32(28);
  // The per-figure counts follow at 32. Their sum, taken in 64 bits so it cannot overflow, must
  // equal the announced total. Example: counts 3 and 4 with a total of 7 put 7 points at 32 + 8 =
  // 40.
  const std::span<const uint8_t> counts = record.Span(32, figures, 4, "figure point counts");
  uint64_t sum = 0;
  result.counts.reserve(figures);
  for (size_t i = 0; i < counts.size(); i += 4) {
    result.counts.push_back(LoadU32(counts.data() + i));
    sum += result.counts.back();
  }
  if (sum != total) {
    record.Fail("its figures count " + Num(sum) + " points but it announces " + Num(total));
  }
  result.points = record.Points(32 + counts.size(), total, IsSmallPointForm(record.Type()));
  return result;
}

EmfPolyDraw ReadPolyDraw(const EmfRecord& record) {
  EmfPolyDraw result;
  result.bounds = record.Rect(8);
  const uint32_t count = record.U32(24);
  const bool small = IsSmallPointForm(record.Type());
  result.points = record.Points(28, count, small);
  // One type byte per point follows directly after the points. The offset is computed in size_t,
  // and Span rejects it if it lies past the end.
  const std::span<const uint8_t> types =
      record.Span(28 + static_cast<size_t>(count) * (small ? 4 : 8), count, 1, "point types");
  result.types.assign(types.begin(), types.end());
  return result;
}

namespace {

EmfRegion ReadRegion(const EmfRecord& record, size_t at, uint32_t dataSize) {
  // First checks that the whole region data lies inside the record, so the later checks can
  // compare against dataSize alone.
  record.Span(at, dataSize, 1, "region data");
  if (dataSize < kRgnDataHeaderSize) {
    record.Fail("its region data of " + Num(dataSize) + " bytes is shorter than a region header");
  }
  const uint32_t headerSize = record.U32(at);
  const uint32_t count = record.U32(at + 8);
  if (headerSize < kRgnDataHeaderSize || headerSize > dataSize) {
    record.Fail("its region header size " + Num(headerSize) + " does not fit the region data");
  }
  EmfRegion region;
  region.bounds = record.Rect(at + 16);
  // The rectangles must lie inside the region data, not merely inside the record.
  if (static_cast<uint64_t>(count) * 16 > dataSize - headerSize) {
    record.Fail("its region announces " + Num(count) + " rectangles but its data holds " +
                Num((dataSize - headerSize) / 16));
  }
  // Example: 64 bytes of data with a 32-byte header leave room for 2 rectangles of 16 bytes, and a
  // count of 3 would have failed above. Because count * 16 fits in dataSize, i * 16 below cannot
  // overflow.
  region.rects.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
    region.rects.push_back(record.Rect(at + headerSize + i * 16));
  return region;
}

}  // namespace

EmfRegionRecord ReadRegionRecord(const EmfRecord& record) {
  EmfRegionRecord result;
  // EXTSELECTCLIPRGN has no bounds: its data size is at 8, the mode at 12 and the region from 16.
  // A data size of 0 means the record carries no region.
  if (IsType(record, EmfRecordType::kExtSelectClipRgn)) {
    const uint32_t dataSize = record.U32(8);
    result.mode = record.U32(12);
    result.hasRegion = dataSize > 0;
    if (result.hasRegion) result.region = ReadRegion(record, 16, dataSize);
    return result;
  }
  result.bounds = record.Rect(8);
  const uint32_t dataSize = record.U32(24);
  // Every other type is read with its bounds at 8 and its data size at 24.
  if (IsType(record, EmfRecordType::kFillRgn) || IsType(record, EmfRecordType::kFrameRgn)) {
    result.brush = record.U32(28);
    // FRAMERGN has the frame's width and height before the region.
    const size_t at = IsType(record, EmfRecordType::kFrameRgn) ? 40 : 32;
    result.hasRegion = true;
    result.region = ReadRegion(record, at, dataSize);
    return result;
  }
  // Any type other than the three above, such as INVERTRGN or PAINTRGN, is read with the region
  // right after the data size, at 28.
  result.hasRegion = true;
  result.region = ReadRegion(record, 28, dataSize);
  return result;
}

EmfPen ReadPen(const EmfRecord& record) {
  EmfPen pen;
  pen.index = record.U32(8);
  // CREATEPEN takes the width from the x of a point at 16; the y at 20 is not read, and the color
  // follows at 24.
  if (IsType(record, EmfRecordType::kCreatePen)) {
    pen.style = record.U32(12);
    pen.width = record.I32(16);
    pen.color = record.U32(24);
    return pen;
  }
  // Any other type is read as EXTCREATEPEN: bytes 12 through 27 are skipped and the pen fields
  // start at 28, with the dash entries counted at 48 and stored from 52.
  pen.extended = true;
  pen.style = record.U32(28);
  pen.width = record.I32(32);
  pen.brushStyle = record.U32(36);
  pen.color = record.U32(40);
  pen.hatch = record.U32(44);
  const uint32_t entries = record.U32(48);
  const std::span<const uint8_t> dashes = record.Span(52, entries, 4, "dash entries");
  for (size_t i = 0; i < dashes.size(); i += 4) pen.dashes.push_back(LoadU32(dashes.data() + i));
  return pen;
}

EmfPatternBrush ReadPatternBrush(const EmfRecord& record) {
  const auto type = static_cast<EmfRecordType>(record.Type());
  // Only the two pattern brush types are accepted; both keep the usage at 12 and the bitmap fields
  // at 16.
  if (type != EmfRecordType::kCreateDIBPatternBrushPt && type != EmfRecordType::kCreateMonoBrush) {
    record.Fail("it is not a pattern brush record");
  }
  EmfPatternBrush brush;
  brush.index = record.U32(8);
  brush.dib = ReadDib(record, 16, record.U32(12));
  return brush;
}

EmfBrush ReadBrush(const EmfRecord& record) {
  // Four consecutive 32-bit fields from 8, in the order the returned EmfBrush takes them.
  return {record.U32(8), record.U32(12), record.U32(16), record.U32(20)};
}

EmfFont ReadFont(const EmfRecord& record) {
  EmfFont font;
  // The logical font starts at 12. Only its fixed part up to the face name is read, and nothing
  // after byte 104.
  font.index = record.U32(8);
  font.height = record.I32(12);
  font.width = record.I32(16);
  font.escapement = record.I32(20);
  font.orientation = record.I32(24);
  font.weight = record.I32(28);
  font.italic = record.U8(32);
  font.underline = record.U8(33);
  font.strikeOut = record.U8(34);
  font.charSet = record.U8(35);
  font.outPrecision = record.U8(36);
  font.clipPrecision = record.U8(37);
  font.quality = record.U8(38);
  font.pitchAndFamily = record.U8(39);
  // The face name is a fixed field of 32 UTF-16LE units, so all 64 bytes must fit even when the
  // name is shorter; the name ends at the first zero.
  const std::span<const uint8_t> face = record.Span(40, 32, 2, "the face name");
  for (size_t i = 0; i < face.size(); i += 2) {
    const auto c = static_cast<char16_t>(face[i] | (face[i + 1] << 8));
    if (c == 0) break;
    font.faceName.push_back(c);
  }
  return font;
}

EmfText ReadText(const EmfRecord& record) {
  EmfText text;
  // For SMALLTEXTOUT the clip rectangle is present only without kTextNoRect, so the characters
  // start at 36 or 52. With kTextSmallChars each character is one byte, widened to a code unit as
  // is; otherwise the characters are UTF-16LE.
  if (IsType(record, EmfRecordType::kSmallTextOut)) {
    text.reference = record.Point(8);
    const uint32_t chars = record.U32(16);
    text.options = record.U32(20);
    text.graphicsMode = record.U32(24);
    text.xScale = record.F32(28);
    text.yScale = record.F32(32);
    size_t at = 36;
    text.hasRect = (text.options & kTextNoRect) == 0;
    if (text.hasRect) {
      text.rect = record.Rect(at);
      at += 16;
    }
    text.wide = (text.options & kTextSmallChars) == 0;
    const std::span<const uint8_t> bytes = record.Span(at, chars, text.wide ? 2 : 1, "characters");
    for (size_t i = 0; i < bytes.size(); i += text.wide ? 2 : 1) {
      text.text.push_back(
          static_cast<char16_t>(text.wide ? bytes[i] | (bytes[i + 1] << 8) : bytes[i]));
    }
    return text;
  }
  // Any other type is read as EXTTEXTOUT. offString and offDx count from the record's start, and
  // only EXTTEXTOUTW has 2-byte characters; the one-byte characters of other types are widened
  // without code-page conversion.
  text.bounds = record.Rect(8);
  text.graphicsMode = record.U32(24);
  text.xScale = record.F32(28);
  text.yScale = record.F32(32);
  text.reference = record.Point(36);
  const uint32_t chars = record.U32(44);
  const uint32_t offString = record.U32(48);
  text.options = record.U32(52);
  text.rect = record.Rect(56);
  text.hasRect = true;
  const uint32_t offDx = record.U32(72);
  text.wide = IsType(record, EmfRecordType::kExtTextOutW);
  // With no characters, neither the string nor the advances are checked or read.
  if (chars > 0) {
    const std::span<const uint8_t> bytes =
        record.Span(offString, chars, text.wide ? 2 : 1, "characters");
    text.text.reserve(chars);
    for (size_t i = 0; i < bytes.size(); i += text.wide ? 2 : 1) {
      text.text.push_back(
          static_cast<char16_t>(text.wide ? bytes[i] | (bytes[i + 1] << 8) : bytes[i]));
    }
    if (offDx != 0) {
      // With ETO_PDY the array holds an x and a y advance per character.
      const uint64_t entries = (text.options & 0x2000) != 0 ? uint64_t{chars} * 2 : chars;
      // Example: 5 characters with ETO_PDY need 10 entries, which is 40 bytes at offDx.
      const std::span<const uint8_t> dx = record.Span(offDx, entries, 4, "character advances");
      text.dx.reserve(static_cast<size_t>(entries));
      for (size_t i = 0; i < dx.size(); i += 4) {
        text.dx.push_back(static_cast<int32_t>(LoadU32(dx.data() + i)));
      }
    }
  }
  return text;
}

EmfBlt ReadBlt(const EmfRecord& record) {
  EmfBlt blt;
  blt.bounds = record.Rect(8);
  const auto type = static_cast<EmfRecordType>(record.Type());
  // Each case reads its own layout; every other type, PLGBLT included, fails.
  switch (type) {
    case EmfRecordType::kStretchDIBits:
    case EmfRecordType::kSetDIBitsToDevice: {
      blt.xDest = record.I32(24);
      blt.yDest = record.I32(28);
      blt.xSrc = record.I32(32);
      blt.ySrc = record.I32(36);
      blt.cxSrc = record.I32(40);
      blt.cySrc = record.I32(44);
      // For both types the bitmap fields lie at 48 to 63 and the usage at 64.
      const uint32_t usage = record.U32(64);
      if (type == EmfRecordType::kStretchDIBits) {
        blt.rop = record.U32(68);
        blt.cxDest = record.I32(72);
        blt.cyDest = record.I32(76);
      } else {
        // SETDIBITSTODEVICE has no destination size, so the source size stands in for it.
        blt.startScan = record.U32(68);
        blt.scans = record.U32(72);
        blt.cxDest = blt.cxSrc;
        blt.cyDest = blt.cySrc;
      }
      blt.source = ReadDib(record, 48, usage);
      return blt;
    }
    case EmfRecordType::kBitBlt:
    case EmfRecordType::kStretchBlt:
    case EmfRecordType::kMaskBlt:
    case EmfRecordType::kAlphaBlend:
    case EmfRecordType::kTransparentBlt: {
      // Shared layout: the destination at 24 to 39, the raster operation at 40, the source origin
      // at 44, the transform at 52, the background color at 76, the usage at 80 and the bitmap
      // fields at 84.
      blt.xDest = record.I32(24);
      blt.yDest = record.I32(28);
      blt.cxDest = record.I32(32);
      blt.cyDest = record.I32(36);
      // TRANSPARENTBLT keeps its transparent color where the other types keep the raster
      // operation.
      if (type == EmfRecordType::kTransparentBlt) {
        blt.transparent = record.U32(40);
      } else {
        blt.rop = record.U32(40);
      }
      blt.xSrc = record.I32(44);
      blt.ySrc = record.I32(48);
      blt.xformSrc = record.Transform(52);
      blt.bkColorSrc = record.U32(76);
      blt.source = ReadDib(record, 84, record.U32(80));
      // BITBLT and MASKBLT copy at the destination size. The stretching types read the source size
      // at 100, where MASKBLT keeps the mask origin instead.
      if (type == EmfRecordType::kBitBlt || type == EmfRecordType::kMaskBlt) {
        blt.cxSrc = blt.cxDest;
        blt.cySrc = blt.cyDest;
      } else {
        blt.cxSrc = record.I32(100);
        blt.cySrc = record.I32(104);
      }
      if (type == EmfRecordType::kMaskBlt) {
        blt.xMask = record.I32(100);
        blt.yMask = record.I32(104);
        // The mask has its own usage at 108 and its own bitmap fields at 112.
        blt.mask = ReadDib(record, 112, record.U32(108));
      }
      return blt;
    }
    default:
      record.Fail("it is not a bitmap record");
  }
}

}  // namespace platform
