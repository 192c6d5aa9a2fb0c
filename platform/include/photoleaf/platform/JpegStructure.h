// A structural walk over a JPEG file's markers, without decoding: tells whether the file is
// complete (every segment present and an end-of-image marker reached). The pass-through path
// stores JPEG bytes unchanged, so this is how it refuses files cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Returns an empty string for a complete file, otherwise a short reason ("it ends inside a
// segment", "it has no end-of-image marker", ...). Bytes after the end-of-image marker are allowed,
// as cameras and editors often leave padding there.
std::string CheckJpegStructure(const uint8_t* data, size_t size);

// The same walk over a file given piece by piece, so a large file can be checked through a small
// buffer. Feeding a file in any number of pieces, and stopping once Feed returns false, gives the
// verdict CheckJpegStructure gives for the whole.
class JpegStructureWalk {
 public:
  // Walks the next bytes of the file. Returns false once the verdict is settled (the end-of-image
  // marker reached, or damage found); later bytes are then not looked at.
  bool Feed(const uint8_t* data, size_t size);
  // The verdict on the bytes fed so far, taken as the whole file: empty when complete.
  std::string Verdict() const;

 private:
  enum class State {
    kStart,       // the first two bytes: the start-of-image marker
    kMarker,      // the 0xFF that begins a marker
    kMarkerCode,  // fill bytes (0xFF), then the marker's code
    kLength,      // the two bytes of a segment's length
    kSegment,     // the rest of a segment
    kScan,        // entropy-coded data
    kScanFF,      // a 0xFF (and fill bytes) inside entropy-coded data
    kComplete,
    kDamaged,
  };
  void Marker(uint8_t code);

  State state_ = State::kStart;
  uint64_t fed_ = 0;
  uint8_t code_ = 0;        // the marker whose segment is being read
  size_t lengthBytes_ = 0;  // of kLength, read so far
  size_t length_ = 0;       // of kLength, its value so far
  size_t segmentLeft_ = 0;  // of kSegment
  const char* damage_ = nullptr;
};

// The check a picture stored unchanged gets, whatever its size: the segments before the picture
// data must be whole and the file must end with its end-of-image marker; a file with anything
// after the end it should have gets the full walk, which finds where the picture really ends.
// Inside the picture data only that end is looked for: readers draw what the data holds, while a
// full walk of every picture would cost more than copying it. Empty when the file passes.
std::string CheckJpegCompleteness(const uint8_t* data, size_t size);
// Whether the last two bytes are an end-of-image marker.
bool EndsWithEndOfImage(const uint8_t* data, size_t size);

// Walks the segments before the picture data. `headerEnd` is set to the offset where the first
// scan's data begins. Returns an empty string when the walk reached that point, "more" when the
// bytes given end before it (with more of the file to come, as `fileSize` says), otherwise the
// reason the file is damaged.
std::string ScanJpegHeader(const uint8_t* data, size_t size, uint64_t fileSize, size_t* headerEnd);

}  // namespace platform
