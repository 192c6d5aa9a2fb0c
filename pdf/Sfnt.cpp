/*
 * Reads the sfnt container. It checks the header of a single face or of a collection, builds one
 * face's table directory keyed by tag, and returns a closure that cuts a table out of a shared
 * copy of the file on request. Every fixed-width read of TSfntReader goes through Require, so an
 * offset out of range ends in ThrowDamagedFace. The directory's extent is checked when the source
 * is made, while each table's extent is checked only when that table is fetched.
 */
#include "Sfnt.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "Resources.h"

namespace pdf {

void ThrowDamagedFace() {
  throw std::runtime_error(pdfResources::kUnknownFontFormat);
}

std::string RequiredTable(const TFontTableFetch& fetch, std::string_view tag) {
  std::optional<std::string> table = fetch(tag);
  // A missing table is an error here, while the fetch itself reports it as nullopt.
  if (!table) throw std::runtime_error(pdfResources::kCannotReceiveFontData);
  return std::move(*table);
}

namespace {

constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kAppleTrueType = SfntTag("true");
constexpr uint32_t kOpenTypeCff = SfntTag("OTTO");
constexpr uint32_t kCollection = SfntTag("ttcf");

struct TableRecord {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The table directory of the face at `offset` (the offset table of OpenType), by tag. The first
// record of a tag wins should a damaged directory repeat it.
std::map<uint32_t, TableRecord> ReadDirectory(const TSfntReader& file, uint64_t offset) {
  const uint32_t version = file.U32(offset);
  // Only the three single-face versions are accepted. A collection header is turned into a face's
  // directory offset before this is called.
  if (version != kTrueTypeVersion && version != kAppleTrueType && version != kOpenTypeCff) {
    ThrowDamagedFace();
  }
  const uint16_t numTables = file.U16(offset + 4);
  // Each directory record is 16 bytes (tag, checksum, offset, length) after the 12-byte offset
  // table, so one check covers the loop. For example, 10 tables need bytes offset + 12 to offset +
  // 172.
  file.Require(offset + 12, uint64_t{numTables} * 16);
  std::map<uint32_t, TableRecord> tables;
  for (uint16_t n = 0; n < numTables; ++n) {
    const uint64_t record = offset + 12 + uint64_t{n} * 16;
    // The checksum at record + 4 is not kept. emplace leaves an existing tag untouched, which is
    // how the first record wins.
    tables.emplace(file.U32(record), TableRecord{file.U32(record + 8), file.U32(record + 12)});
  }
  return tables;
}

}  // namespace

void TSfntReader::Require(uint64_t offset, uint64_t length) const {
  if (!Has(offset, length)) ThrowDamagedFace();
}

uint8_t TSfntReader::U8(uint64_t offset) const {
  Require(offset, 1);
  return static_cast<uint8_t>(data_[offset]);
}

uint16_t TSfntReader::U16(uint64_t offset) const {
  Require(offset, 2);
  // Each byte is widened through uint8_t first, so a negative char does not spread sign bits into
  // the value.
  return static_cast<uint16_t>(static_cast<uint8_t>(data_[offset]) << 8 |
                               static_cast<uint8_t>(data_[offset + 1]));
}

uint32_t TSfntReader::U32(uint64_t offset) const {
  Require(offset, 4);
  uint32_t value = 0;
  for (uint64_t n = 0; n < 4; ++n) value = value << 8 | static_cast<uint8_t>(data_[offset + n]);
  return value;
}

uint32_t SfntFaceCount(std::string_view fileBytes) {
  const TSfntReader file(fileBytes);
  if (file.U32(0) != kCollection) {
    // The directory is read only to validate it, so a file that is not an sfnt throws here before
    // 1 is returned.
    ReadDirectory(file, 0);
    return 1;
  }
  return file.U32(8);
}

TFontTableFetch SfntTables(std::string fileBytes, uint32_t faceIndex) {
  // The shared_ptr lets the returned closure and every copy of it keep the bytes alive, while the
  // reader below only views them.
  auto bytes = std::make_shared<const std::string>(std::move(fileBytes));
  const TSfntReader file(*bytes);
  uint64_t directory = 0;
  if (file.U32(0) == kCollection) {
    // TrueType collection header: tag, version, numFonts, then one offset table offset per face.
    if (faceIndex >= file.U32(8)) throw std::runtime_error(pdfResources::kCannotReceiveFontData);
    // U32 throws when the offset entry for this face lies past the end of the file.
    directory = file.U32(12 + uint64_t{faceIndex} * 4);
  } else if (faceIndex != 0) {
    throw std::runtime_error(pdfResources::kCannotReceiveFontData);
  }
  auto tables = ReadDirectory(file, directory);
  return [bytes, tables = std::move(tables)](std::string_view tag) -> std::optional<std::string> {
    const auto found = tables.find(SfntTag(tag));
    if (tag.size() != 4 || found == tables.end()) return std::nullopt;
    // Table offsets are taken from the start of the whole file, also inside a collection, so the
    // check and the substr both use all the bytes.
    if (!TSfntReader(*bytes).Has(found->second.offset, found->second.length)) ThrowDamagedFace();
    return bytes->substr(found->second.offset, found->second.length);
  };
}

}  // namespace pdf
