#include "photoleaf/platform/JpegOrientation.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "JpegMarkers.h"

namespace platform {

namespace {

constexpr uint8_t kAPP1 = 0xE1;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr char kExifSignature[] = {'E', 'x', 'i', 'f', '\0', '\0'};

// Every segment before the first scan is at most 64 KiB; a camera writes a handful of them.
// The file is read in growing pieces from the first, and beyond this much the Exif block is no
// longer looked for.
constexpr size_t kFirstRead = size_t{64} << 10;
constexpr size_t kMaxHeaderBytes = size_t{1} << 20;

// Reads integers from a TIFF block in its declared byte order; every read is checked against the
// block's end, and a failed read leaves `ok` false for good.
class TiffReader {
 public:
  TiffReader(const uint8_t* data, size_t size, bool bigEndian)
      : data_(data), size_(size), bigEndian_(bigEndian) {}
  uint16_t U16(size_t at) {
    if (at > size_ || size_ - at < 2) return Fail();
    return bigEndian_ ? static_cast<uint16_t>(data_[at] << 8 | data_[at + 1])
                      : static_cast<uint16_t>(data_[at + 1] << 8 | data_[at]);
  }
  uint32_t U32(size_t at) {
    if (at > size_ || size_ - at < 4) return Fail();
    const uint32_t high = U16(bigEndian_ ? at : at + 2);
    const uint32_t low = U16(bigEndian_ ? at + 2 : at);
    return high << 16 | low;
  }
  bool Ok() const { return ok_; }

 private:
  uint16_t Fail() {
    ok_ = false;
    return 0;
  }
  const uint8_t* data_;
  size_t size_;
  bool bigEndian_;
  bool ok_ = true;
};

// IFD0 of a TIFF block (the part of an Exif APP1 after its signature); 1 when it says nothing
// usable.
int OrientationFromTiff(const uint8_t* tiff, size_t size) {
  if (size < 8) return 1;
  bool bigEndian;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] == 'I' && tiff[1] == 'I') {
    bigEndian = false;
  } else {
    return 1;
  }
  TiffReader reader(tiff, size, bigEndian);
  if (reader.U16(2) != 42) return 1;
  const size_t ifd = reader.U32(4);
  const uint16_t entries = reader.U16(ifd);
  if (!reader.Ok()) return 1;
  // A directory that claims more entries than its block holds is damaged as a whole: none of its
  // entries is believed.
  if ((size - ifd - 2) / 12 < entries) return 1;
  // Entries are 12 bytes: tag, type, count, then the value itself when it fits in 4 bytes.
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    const uint16_t tag = reader.U16(entry);
    if (!reader.Ok()) return 1;
    if (tag != kOrientationTag) continue;
    const uint16_t type = reader.U16(entry + 2);
    const uint32_t count = reader.U32(entry + 4);
    const uint16_t value = reader.U16(entry + 8);
    if (!reader.Ok() || type != kTypeShort || count != 1) return 1;
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

}  // namespace

namespace {

// The orientation the segments before the picture data give; nothing when the bytes end before
// those segments do, so more of the file could still tell.
std::optional<JpegOrientation> FindOrientation(const uint8_t* data, size_t size) {
  if (size < 2) return std::nullopt;
  if (data[0] != 0xFF || data[1] != kSOI) return JpegOrientation::kTopLeft;
  size_t at = 2;
  // Marker segments: FF (fill bytes FF), the code, then a big-endian length that counts itself.
  while (at < size) {
    if (data[at] != 0xFF) return JpegOrientation::kTopLeft;
    while (at < size && data[at] == 0xFF) ++at;
    if (at >= size) break;
    const uint8_t code = data[at++];
    if (code == kSOS || code == kEOI) return JpegOrientation::kTopLeft;
    if (code == kTEM || IsRestart(code)) continue;  // no segment follows
    if (size - at < 2) break;
    const size_t length = static_cast<size_t>(data[at] << 8 | data[at + 1]);
    if (length < 2) return JpegOrientation::kTopLeft;
    if (size - at < length) break;
    const uint8_t* payload = data + at + 2;
    const size_t payloadSize = length - 2;
    if (code == kAPP1 && payloadSize >= sizeof kExifSignature &&
        std::memcmp(payload, kExifSignature, sizeof kExifSignature) == 0) {
      // The first Exif block decides, as readers take the first one.
      return static_cast<JpegOrientation>(OrientationFromTiff(payload + sizeof kExifSignature,
                                                              payloadSize - sizeof kExifSignature));
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace

JpegOrientation ReadJpegOrientation(const uint8_t* data, size_t size) {
  return FindOrientation(data, size).value_or(JpegOrientation::kTopLeft);
}

JpegOrientation ReadJpegOrientationFromFile(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) return JpegOrientation::kTopLeft;
  // Only as much of the file as its segments take: a photo's Exif block sits in its first
  // kilobytes, and the picture data after it is read again when it is copied into the document.
  std::vector<uint8_t> head;
  for (size_t want = kFirstRead;; want = std::min(want * 4, kMaxHeaderBytes)) {
    const size_t have = head.size();
    head.resize(want);
    const size_t got = std::fread(head.data() + have, 1, want - have, file.get());
    head.resize(have + got);
    if (const auto found = FindOrientation(head.data(), head.size())) return *found;
    if (have + got < want || want == kMaxHeaderBytes) return JpegOrientation::kTopLeft;
  }
}

}  // namespace platform
