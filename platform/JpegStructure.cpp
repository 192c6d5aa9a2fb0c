#include "photoleaf/platform/JpegStructure.h"

#include <cstring>

namespace platform {

namespace {

constexpr uint8_t kSOI = 0xD8;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kSOS = 0xDA;
constexpr uint8_t kTEM = 0x01;

bool IsRestart(uint8_t marker) {
  return marker >= 0xD0 && marker <= 0xD7;
}

}  // namespace

std::string CheckJpegStructure(const uint8_t* data, size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != kSOI) return "it does not start like a JPEG file";
  size_t pos = 2;
  bool inScan = false;
  while (true) {
    if (inScan) {
      // Entropy-coded data: a 0xFF byte is either stuffing (FF 00), a restart marker, fill bytes
      // before a marker, or the start of the next marker.
      const void* found = pos < size ? std::memchr(data + pos, 0xFF, size - pos) : nullptr;
      if (found == nullptr) return "it ends inside the picture data (no end-of-image marker)";
      pos = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
      size_t next = pos + 1;
      while (next < size && data[next] == 0xFF) ++next;
      if (next >= size) return "it ends inside the picture data (no end-of-image marker)";
      const uint8_t code = data[next];
      if (code == 0x00 || IsRestart(code)) {
        pos = next + 1;
        continue;
      }
      inScan = false;
      pos = next - 1;  // at the 0xFF that introduces the marker
    }

    // A marker, possibly preceded by fill bytes.
    if (pos >= size || data[pos] != 0xFF) return "a segment marker is missing where one must stand";
    while (pos < size && data[pos] == 0xFF) ++pos;
    if (pos >= size) return "it ends inside a segment marker";
    const uint8_t marker = data[pos++];
    if (marker == kEOI) return "";
    if (marker == kSOI || marker == 0x00) return "a segment marker is invalid";
    if (IsRestart(marker) || marker == kTEM) continue;  // markers without a length
    if (pos + 2 > size) return "it ends inside a segment header";
    const size_t length = (size_t{data[pos]} << 8) | data[pos + 1];
    if (length < 2) return "a segment length is invalid";
    if (pos + length > size) return "it ends inside a segment";
    pos += length;
    if (marker == kSOS) inScan = true;
  }
}

std::string ScanJpegHeader(const uint8_t* data, size_t size, uint64_t fileSize, size_t* headerEnd) {
  const bool whole = size >= fileSize;
  const std::string more = whole ? "it ends before the picture data" : "more";
  if (size < 2) return whole ? "it does not start like a JPEG file" : "more";
  if (data[0] != 0xFF || data[1] != kSOI) return "it does not start like a JPEG file";
  size_t pos = 2;
  while (true) {
    if (pos >= size) return more;
    if (data[pos] != 0xFF) return "a segment marker is missing where one must stand";
    while (pos < size && data[pos] == 0xFF) ++pos;
    if (pos >= size) return more;
    const uint8_t marker = data[pos++];
    if (marker == kEOI) return "it ends before the picture data";
    if (marker == kSOI || marker == 0x00) return "a segment marker is invalid";
    if (IsRestart(marker) || marker == kTEM) continue;
    if (pos + 2 > size) return more;
    const size_t length = (size_t{data[pos]} << 8) | data[pos + 1];
    if (length < 2) return "a segment length is invalid";
    if (pos + length > fileSize) return "it ends inside a segment";
    if (pos + length > size) return more;
    pos += length;
    if (marker == kSOS) {
      *headerEnd = pos;
      return "";
    }
  }
}

}  // namespace platform
