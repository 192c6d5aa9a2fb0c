// Reading enhanced metafiles safely. EmfReader checks the header and the chain of record sizes
// once, up front; EmfRecord then hands out the fields of one record, and the Read* functions give
// typed views of the records that carry counts, offsets or bitmaps. Every field access is checked
// against the record's own size, so a damaged record can never lead a caller past its end or past
// the end of the file.
//
// Two kinds of failure, for two reactions:
//   - a file that is not an enhanced metafile, or whose header or record chain lies about its
//     sizes, is refused as a whole by the EmfReader constructor with a PlatformError;
//   - a record whose counts, offsets or sizes do not fit inside it raises EmfRecordError from the
//     accessor that noticed; a replay skips that record and goes on with the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "photoleaf/platform/EmfTypes.h"
#include "photoleaf/platform/PlatformError.h"

namespace platform {

// A record whose contents do not fit inside its size. The message names the record, its position
// and what did not fit.
class EmfRecordError : public PlatformError {
 public:
  explicit EmfRecordError(const std::string& message) : PlatformError(message) {}
};

// The header record's fields that a reader relies on.
struct EmfHeader {
  RectL bounds;  // inclusive, device units; right < left when nothing was drawn
  RectL frame;   // inclusive, 0.01 mm
  uint32_t version = 0;
  uint32_t bytes = 0;    // size of the whole metafile
  uint32_t records = 0;  // records announced, header and end-of-file included
  uint16_t handles = 0;  // object table size, slot 0 included
  uint32_t paletteEntries = 0;
  SizeL device;       // reference device in pixels
  SizeL millimeters;  // reference device in millimetres
  SizeL micrometers;  // reference device in micrometres; zero when the header is 88 bytes long
  std::u16string description;
  uint32_t headerSize = 0;  // size of the header record
};

// One record: its type, size, position and checked field access. It points into the metafile's
// bytes and lives no longer than they do.
class EmfRecord {
 public:
  EmfRecord(const uint8_t* data, uint32_t size, size_t offset, uint32_t index)
      : data_(data), size_(size), offset_(offset), index_(index) {}

  uint32_t Type() const;
  uint32_t Size() const { return size_; }
  size_t Offset() const { return offset_; }  // within the metafile
  uint32_t Index() const { return index_; }  // 0 for the header
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }

  // Fields at a byte offset from the record's start; EmfRecordError when they do not fit.
  uint8_t U8(size_t at) const;
  uint16_t U16(size_t at) const;
  int16_t I16(size_t at) const;
  uint32_t U32(size_t at) const;
  int32_t I32(size_t at) const;
  float F32(size_t at) const;
  PointL Point(size_t at) const;
  SizeL Size2(size_t at) const;
  RectL Rect(size_t at) const;
  XForm Transform(size_t at) const;

  // `count` elements of `elementSize` bytes from `at`, checked with 64-bit arithmetic.
  std::span<const uint8_t> Span(size_t at, uint64_t count, size_t elementSize,
                                const char* what) const;
  // `count` points from `at`: pairs of 32-bit values, or of 16-bit values when `small`.
  std::vector<PointL> Points(size_t at, uint64_t count, bool small) const;

  // Requires the record to hold at least `bytes` bytes (its fixed part).
  void Require(size_t bytes) const;

  // Raises EmfRecordError for this record with `what` as the reason.
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  const uint8_t* data_;
  uint32_t size_;
  size_t offset_;
  uint32_t index_;
};

// The records of a metafile whose chain EmfReader has checked, in order. Nothing is kept per
// record: iterating decodes each record's position and size from the bytes as it goes, so walking
// a metafile of any length costs the same few bytes. The records it hands out point into the
// metafile's bytes, like every EmfRecord, and stay valid as long as those do, not only as long as
// the range or the reader.
class EmfRecords {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = EmfRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const EmfRecord*;
    using reference = const EmfRecord&;

    Iterator() = default;

    // The record lives in the iterator: a reference to it lasts until the iterator moves on. Keep
    // a copy (a small view) to hold on to a record longer.
    const EmfRecord& operator*() const { return record_; }
    const EmfRecord* operator->() const { return &record_; }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.record_.Index() == b.record_.Index();
    }

   private:
    friend class EmfRecords;
    Iterator(const uint8_t* data, uint32_t count, const EmfRecord& record);

    const uint8_t* data_ = nullptr;  // the metafile's first byte
    uint32_t count_ = 0;
    EmfRecord record_{nullptr, 0, 0, 0};
  };

  EmfRecords() = default;  // no records

  Iterator begin() const;
  Iterator end() const;
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The record at `index`, found by walking from the header: linear in `index`, so a loop should
  // iterate instead. std::out_of_range past the last record.
  EmfRecord operator[](size_t index) const;

 private:
  // Only a reader makes a range: the walk trusts the sizes its constructor checked.
  friend class EmfReader;
  EmfRecords(const uint8_t* data, uint32_t headerSize, uint32_t count)
      : data_(data), headerSize_(headerSize), count_(count) {}

  const uint8_t* data_ = nullptr;
  uint32_t headerSize_ = 0;
  uint32_t count_ = 0;
};

// Checks the header and the record chain of an enhanced metafile held in memory (not copied: the
// bytes must outlive the reader). Refuses with PlatformError a buffer that is not an EMF (wrong
// type or signature), a header whose sizes do not fit the buffer, and a record chain that breaks
// (a size below 8, not a multiple of 4, or past the announced end). Records after the end-of-file
// record are ignored; the announced record count is reported but not insisted upon.
class EmfReader {
 public:
  EmfReader(const uint8_t* data, size_t size);
  explicit EmfReader(std::span<const uint8_t> bytes) : EmfReader(bytes.data(), bytes.size()) {}

  const EmfHeader& Header() const { return header_; }

  // Every record in order, the header first and the end-of-file record (when present) last. The
  // chain was checked when the reader was made; walking it again fails no more.
  EmfRecords Records() const { return records_; }

 private:
  EmfHeader header_;
  EmfRecords records_;
};

// ---- typed views --------------------------------------------------------------------------------

// POLYBEZIER, POLYGON, POLYLINE, POLYBEZIERTO, POLYLINETO and their 16-bit forms.
struct EmfPoly {
  RectL bounds;
  std::vector<PointL> points;
};
EmfPoly ReadPoly(const EmfRecord& record);

// POLYPOLYLINE, POLYPOLYGON and their 16-bit forms: the point counts of the figures add up to the
// points present.
struct EmfPolyPoly {
  RectL bounds;
  std::vector<uint32_t> counts;
  std::vector<PointL> points;
};
EmfPolyPoly ReadPolyPoly(const EmfRecord& record);

// POLYDRAW and POLYDRAW16: a point type byte for every point.
struct EmfPolyDraw {
  RectL bounds;
  std::vector<PointL> points;
  std::vector<uint8_t> types;
};
EmfPolyDraw ReadPolyDraw(const EmfRecord& record);

// Region data (RGNDATA): the rectangles in device units.
struct EmfRegion {
  RectL bounds;
  std::vector<RectL> rects;
};
// FILLRGN, PAINTRGN, FRAMERGN, INVERTRGN and EXTSELECTCLIPRGN; `hasRegion` is false for a clip
// record without region data (which resets the clip).
struct EmfRegionRecord {
  RectL bounds;        // the record's bounds; zero for EXTSELECTCLIPRGN
  uint32_t brush = 0;  // object index, FILLRGN and FRAMERGN only
  uint32_t mode = 0;   // combine mode, EXTSELECTCLIPRGN only
  bool hasRegion = false;
  EmfRegion region;
};
EmfRegionRecord ReadRegionRecord(const EmfRecord& record);

// A logical pen from CREATEPEN or EXTCREATEPEN.
struct EmfPen {
  uint32_t index = 0;  // object table slot
  uint32_t style = 0;  // style, cap, join and type bits
  int32_t width = 0;
  ColorRef color = 0;
  uint32_t brushStyle = 0;  // EXTCREATEPEN only
  uint32_t hatch = 0;       // EXTCREATEPEN only
  std::vector<uint32_t> dashes;
  bool extended = false;
};
EmfPen ReadPen(const EmfRecord& record);

// A logical brush from CREATEBRUSHINDIRECT.
struct EmfBrush {
  uint32_t index = 0;
  uint32_t style = 0;
  ColorRef color = 0;
  uint32_t hatch = 0;
};
EmfBrush ReadBrush(const EmfRecord& record);

// A logical font from EXTCREATEFONTINDIRECTW; the face name stops at its first zero.
struct EmfFont {
  uint32_t index = 0;
  int32_t height = 0;
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::u16string faceName;
};
EmfFont ReadFont(const EmfRecord& record);

// EXTTEXTOUTA, EXTTEXTOUTW and SMALLTEXTOUT. For the narrow forms (EXTTEXTOUTA and SMALLTEXTOUT
// with 8-bit characters) every byte becomes one code unit of `text`.
struct EmfText {
  RectL bounds;  // EXTTEXTOUT only
  uint32_t graphicsMode = 0;
  float xScale = 0;
  float yScale = 0;
  PointL reference;
  uint32_t options = 0;
  RectL rect;            // the opaque/clip rectangle; zero when the record has none
  bool hasRect = false;  // SMALLTEXTOUT without kTextNoRect, or EXTTEXTOUT
  bool wide = false;     // the record stored 16-bit characters
  std::u16string text;
  std::vector<int32_t> dx;  // empty when the record has no advances
};
EmfText ReadText(const EmfRecord& record);

// A device-independent bitmap inside a record: its header with palette or masks, and its bits.
// Both are empty when the record carries no bitmap.
struct EmfDib {
  std::span<const uint8_t> info;
  std::span<const uint8_t> bits;
  uint32_t usage = 0;  // 0 RGB colours, 1 palette indices
  bool Present() const { return !info.empty() && !bits.empty(); }
};

// BITBLT, STRETCHBLT, MASKBLT, TRANSPARENTBLT, ALPHABLEND, STRETCHDIBITS and SETDIBITSTODEVICE,
// unified: fields a record type does not have stay zero.
struct EmfBlt {
  RectL bounds;
  int32_t xDest = 0, yDest = 0, cxDest = 0, cyDest = 0;
  int32_t xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
  uint32_t rop = 0;          // raster operation; blend function for ALPHABLEND
  uint32_t transparent = 0;  // TRANSPARENTBLT: the colour left out
  XForm xformSrc;            // the blits with a source context
  ColorRef bkColorSrc = 0;
  uint32_t startScan = 0;  // SETDIBITSTODEVICE
  uint32_t scans = 0;      // SETDIBITSTODEVICE
  EmfDib source;
  int32_t xMask = 0, yMask = 0;  // MASKBLT
  EmfDib mask;                   // MASKBLT
};
EmfBlt ReadBlt(const EmfRecord& record);

// CREATEDIBPATTERNBRUSHPT and CREATEMONOBRUSH: the brush's slot and its bitmap.
struct EmfPatternBrush {
  uint32_t index = 0;
  EmfDib dib;
};
EmfPatternBrush ReadPatternBrush(const EmfRecord& record);

}  // namespace platform
