#include "photoleaf/platform/JpegStructure.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace platform {
namespace {

// A start marker, one scan header, `scan` as entropy-coded data, and an end marker.
std::string Stream(const std::string& scan) {
  return std::string("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 12) + scan +
         std::string("\xFF\xD9", 2);
}

// Scan data as encoders write it: no bare 0xFF, but stuffed FF 00 and restart markers often.
std::string ScanData(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string data;
  while (data.size() < size) {
    const auto r = static_cast<uint32_t>(random());
    if (r % 97 == 0) {
      data += std::string("\xFF\x00", 2);
    } else if (r % 389 == 0) {
      data += '\xFF';
      data += static_cast<char>(0xD0 + r % 8);
    } else {
      data += static_cast<char>(r % 255);  // never 0xFF
    }
  }
  return data;
}

std::string WalkInPieces(const std::string& bytes, size_t piece) {
  JpegStructureWalk walk;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t size = std::min(piece, bytes.size() - at);
    if (!walk.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, size)) break;
  }
  return walk.Verdict();
}

// The scan data is passed over in blocks; a marker must be found at every offset within and
// across them, and stuffing or restarts at every offset must pass, whatever the pieces fed.
TEST(JpegStructureWalk, FindsMarkersInScanDataAtEveryOffset) {
  const std::string scan = ScanData(300, 7);
  for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{65}, size_t{4096}}) {
    EXPECT_EQ(WalkInPieces(Stream(scan), piece), "") << "pieces of " << piece;
  }
  for (size_t offset = 0; offset <= 200; ++offset) {
    std::string damaged = scan;
    damaged.insert(offset, std::string("\xFF\xD8", 2));  // a start marker inside the picture data
    std::string filled = scan;
    filled.insert(offset, std::string("\xFF\x00\xFF\xD7", 4));
    for (size_t piece : {size_t{1}, size_t{64}, size_t{4096}}) {
      EXPECT_EQ(WalkInPieces(Stream(damaged), piece), "a segment marker is invalid")
          << "offset " << offset << ", pieces of " << piece;
      EXPECT_EQ(WalkInPieces(Stream(filled), piece), "")
          << "offset " << offset << ", pieces of " << piece;
    }
  }
}

TEST(JpegStructureWalk, ScanDataCutShortHasNoEnd) {
  const std::string whole = Stream(ScanData(1000, 3));
  for (size_t cut : {size_t{13}, size_t{100}, size_t{999}, whole.size() - 1}) {
    EXPECT_NE(WalkInPieces(whole.substr(0, cut), 64), "") << "cut at " << cut;
  }
}

}  // namespace
}  // namespace platform
