#include "photoleaf/platform/JpegOrientation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "JpegMarkers.h"

namespace platform {

namespace {

constexpr uint8_t kAPP0 = 0xE0;
constexpr uint8_t kAPP1 = 0xE1;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kXResolutionTag = 0x011A;
constexpr uint16_t kYResolutionTag = 0x011B;
constexpr uint16_t kResolutionUnitTag = 0x0128;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeRational = 5;
constexpr char kExifSignature[] = {'E', 'x', 'i', 'f', '\0', '\0'};
constexpr char kJfifSignature[] = {'J', 'F', 'I', 'F', '\0'};
constexpr double kCentimetresPerInch = 2.54;

// Every segment before the first scan is at most 64 KiB; a camera writes a handful of them.
// The file is read in growing pieces from the first, and beyond this much the blocks are no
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

// What the first JFIF and Exif blocks said, as far as they have been read.
struct Found {
  bool jfifSeen = false;
  bool exifSeen = false;
  std::optional<PixelDensity> jfifDensity;
  std::optional<PixelDensity> exifDensity;
  JpegOrientation orientation = JpegOrientation::kTopLeft;
};

std::optional<PixelDensity> Believable(double x, double y) {
  const auto inRange = [](double value) { return value >= kMinDensity && value <= kMaxDensity; };
  if (!inRange(x) || !inRange(y)) return std::nullopt;
  if (std::max(x, y) > kMaxDensityRatio * std::min(x, y)) return std::nullopt;
  return PixelDensity{x, y};
}

// Units 1 (per inch) or 2 (per centimetre), then the two 16-bit densities (JFIF 1.02, "APP0
// marker"); units 0 give only the pixels' aspect ratio.
std::optional<PixelDensity> DensityFromJfif(const uint8_t* payload, size_t size) {
  constexpr size_t kUnits = sizeof kJfifSignature + 2;  // after the signature and the version
  if (size < kUnits + 5) return std::nullopt;
  const int units = payload[kUnits];
  const double x = payload[kUnits + 1] << 8 | payload[kUnits + 2];
  const double y = payload[kUnits + 3] << 8 | payload[kUnits + 4];
  if (units == 1) return Believable(x, y);
  if (units == 2) return Believable(x * kCentimetresPerInch, y * kCentimetresPerInch);
  return std::nullopt;
}

// IFD0 of a TIFF block (the part of an Exif APP1 after its signature): the orientation and the
// density, each as stated or the default.
void ReadTiff(const uint8_t* tiff, size_t size, Found& found) {
  if (size < 8) return;
  bool bigEndian;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] == 'I' && tiff[1] == 'I') {
    bigEndian = false;
  } else {
    return;
  }
  TiffReader reader(tiff, size, bigEndian);
  if (reader.U16(2) != 42) return;
  const size_t ifd = reader.U32(4);
  const uint16_t entries = reader.U16(ifd);
  if (!reader.Ok()) return;
  // A directory that claims more entries than its block holds is damaged as a whole: none of its
  // entries is believed.
  if ((size - ifd - 2) / 12 < entries) return;

  // Entries are 12 bytes: tag, type, count, then the value itself when it fits in 4 bytes, else
  // its offset from the start of the block. Every read below stays inside the directory, except a
  // rational's, which is checked on its own.
  // A tag written twice counts the first time only.
  std::optional<double> resolution[2];
  int unit = 2;  // inches when the tag is missing
  constexpr uint16_t kTags[] = {kOrientationTag, kXResolutionTag, kYResolutionTag,
                                kResolutionUnitTag};
  bool seen[std::size(kTags)] = {};
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    const uint16_t tag = reader.U16(entry);
    const auto known = std::find(std::begin(kTags), std::end(kTags), tag);
    if (known == std::end(kTags) || std::exchange(seen[known - std::begin(kTags)], true)) continue;
    const uint16_t type = reader.U16(entry + 2);
    const uint32_t count = reader.U32(entry + 4);
    if (tag == kOrientationTag) {
      const uint16_t value = reader.U16(entry + 8);
      if (type == kTypeShort && count == 1 && value >= 1 && value <= 8) {
        found.orientation = static_cast<JpegOrientation>(value);
      }
    } else if (tag == kXResolutionTag || tag == kYResolutionTag) {
      if (type != kTypeRational || count != 1) continue;
      TiffReader value = reader;
      const size_t at = value.U32(entry + 8);
      const uint32_t numerator = value.U32(at);
      const uint32_t denominator = value.U32(at + 4);
      if (value.Ok() && denominator != 0) {
        resolution[tag - kXResolutionTag] = static_cast<double>(numerator) / denominator;
      }
    } else if (tag == kResolutionUnitTag) {
      unit = type == kTypeShort && count == 1 ? reader.U16(entry + 8) : 0;
    }
  }
  if (!resolution[0] || !resolution[1]) return;
  if (unit == 2) found.exifDensity = Believable(*resolution[0], *resolution[1]);
  if (unit == 3) {
    found.exifDensity =
        Believable(*resolution[0] * kCentimetresPerInch, *resolution[1] * kCentimetresPerInch);
  }
}

// Walks the segments before the picture data into `found`. False when the bytes end before those
// segments do, so more of the file could still tell.
bool Walk(const uint8_t* data, size_t size, Found& found) {
  if (size < 2) return false;
  if (data[0] != 0xFF || data[1] != kSOI) return true;
  size_t at = 2;
  // Marker segments: FF (fill bytes FF), the code, then a big-endian length that counts itself.
  while (at < size) {
    if (data[at] != 0xFF) return true;
    while (at < size && data[at] == 0xFF) ++at;
    if (at >= size) break;
    const uint8_t code = data[at++];
    if (code == kSOS || code == kEOI) return true;
    if (code == kTEM || IsRestart(code)) continue;  // no segment follows
    if (size - at < 2) break;
    const size_t length = static_cast<size_t>(data[at] << 8 | data[at + 1]);
    if (length < 2) return true;
    if (size - at < length) break;
    const uint8_t* payload = data + at + 2;
    const size_t payloadSize = length - 2;
    // The first block of each kind decides, as readers take the first one.
    if (code == kAPP0 && !found.jfifSeen && payloadSize >= sizeof kJfifSignature &&
        std::memcmp(payload, kJfifSignature, sizeof kJfifSignature) == 0) {
      found.jfifSeen = true;
      found.jfifDensity = DensityFromJfif(payload, payloadSize);
    } else if (code == kAPP1 && !found.exifSeen && payloadSize >= sizeof kExifSignature &&
               std::memcmp(payload, kExifSignature, sizeof kExifSignature) == 0) {
      found.exifSeen = true;
      ReadTiff(payload + sizeof kExifSignature, payloadSize - sizeof kExifSignature, found);
    }
    // A JFIF block stands right after the start marker (JFIF 1.02), so by the Exif block it has
    // been seen or is not there; the segments after it are not worth reading.
    if (found.exifSeen) return true;
    at += length;
  }
  return false;
}

JpegMetadata Result(const Found& found) {
  return {found.orientation, found.jfifDensity ? found.jfifDensity : found.exifDensity};
}

}  // namespace

JpegMetadata ReadJpegMetadata(const uint8_t* data, size_t size) {
  Found found;
  Walk(data, size, found);
  return Result(found);
}

JpegMetadata ReadJpegMetadataFromFile(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) return {};
  // Only as much of the file as its segments take: a photo's blocks sit in its first kilobytes,
  // and the picture data after them is read again when it is copied into the document.
  std::vector<uint8_t> head;
  for (size_t want = kFirstRead;; want = std::min(want * 4, kMaxHeaderBytes)) {
    const size_t have = head.size();
    head.resize(want);
    const size_t got = std::fread(head.data() + have, 1, want - have, file.get());
    head.resize(have + got);
    Found found;
    if (Walk(head.data(), head.size(), found) || have + got < want || want == kMaxHeaderBytes) {
      return Result(found);
    }
  }
}

JpegOrientation ReadJpegOrientation(const uint8_t* data, size_t size) {
  return ReadJpegMetadata(data, size).orientation;
}

JpegOrientation ReadJpegOrientationFromFile(const std::string& path) {
  return ReadJpegMetadataFromFile(path).orientation;
}

}  // namespace platform
