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

// Walks the segments before the picture data. `headerEnd` is set to the offset where the first
// scan's data begins. Returns an empty string when the walk reached that point, "more" when the
// bytes given end before it (with more of the file to come, as `fileSize` says), otherwise the
// reason the file is damaged.
std::string ScanJpegHeader(const uint8_t* data, size_t size, uint64_t fileSize, size_t* headerEnd);

}  // namespace platform
