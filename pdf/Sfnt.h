// The tables of a TrueType or OpenType face, reached by tag, and bounds-checked big-endian reading
// of their data. Whatever delivers a face (a font file in memory, a collection, a font service)
// hands its tables to the readers through TFontTableFetch, so they depend on nothing but bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pdf {

// Returns the whole table with the four-character tag ("cmap", "cvt "), or nothing when the face
// has no such table. It may throw std::runtime_error (kUnknownFontFormat) when the face is
// damaged where that table should be.
using TFontTableFetch = std::function<std::optional<std::string>(std::string_view tag)>;

// The table source of one face in a font file held in memory: a TrueType or OpenType file (face
// index 0) or a TrueType collection ("ttcf", face 0 to SfntFaceCount - 1). The header and the
// table directory are checked at once: a file that is not an sfnt, or whose directory runs past
// its end, throws std::runtime_error (kUnknownFontFormat); a face index the file does not hold
// throws std::runtime_error (kCannotReceiveFontData). A directory entry pointing outside the file
// throws kUnknownFontFormat only when that table is fetched, so a broken table that nobody reads
// does not stop the rest. The returned source owns the bytes.
TFontTableFetch SfntTables(std::string fileBytes, uint32_t faceIndex = 0);

// Throws std::runtime_error (kUnknownFontFormat): the face is damaged where it was read.
[[noreturn]] void ThrowDamagedFace();

// The table `tag` of a face; throws std::runtime_error (kCannotReceiveFontData) when the face has
// none.
std::string RequiredTable(const TFontTableFetch& fetch, std::string_view tag);

// Faces in the file: the count of a collection, 1 for a single font. Throws as SfntTables does
// for a file that is neither.
uint32_t SfntFaceCount(std::string_view fileBytes);

// Big-endian values at byte offsets of one table. Every read is checked against the table's size;
// a read past the end throws std::runtime_error (kUnknownFontFormat), so a damaged face ends in
// that message instead of a read outside the data.
class TSfntReader {
 public:
  explicit TSfntReader(std::string_view data) : data_(data) {}

  size_t Size() const { return data_.size(); }
  // True when `length` bytes from `offset` lie inside the table (without overflow).
  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= data_.size() && length <= data_.size() - offset;
  }
  // Throws unless Has(offset, length).
  void Require(uint64_t offset, uint64_t length) const;

  uint8_t U8(uint64_t offset) const;
  uint16_t U16(uint64_t offset) const;
  int16_t S16(uint64_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint32_t U32(uint64_t offset) const;
  int32_t S32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }

 private:
  std::string_view data_;
};

// The four-character tag as the 32-bit value a table directory stores; 0 for a tag of another
// length.
constexpr uint32_t SfntTag(std::string_view tag) {
  if (tag.size() != 4) return 0;
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[3]));
}

}  // namespace pdf
