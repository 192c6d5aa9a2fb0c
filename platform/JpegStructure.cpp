#include "photoleaf/platform/JpegStructure.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PHOTOLEAF_HAVE_AVX2_SCAN 1
#endif

#include <algorithm>
#include <cstring>

#include "JpegMarkers.h"

namespace platform {

namespace {

// Passing over entropy-coded data is where the walk spends its time, and pictures are walked
// while they are copied into the document, so this sets the price of the check. Both versions
// return the first 0xFF byte in [at, end) that is neither stuffing (FF 00) nor a restart marker
// (FF D0..D7), or a 0xFF that is the last byte (what follows is not known yet); nullptr when
// there is none.
const uint8_t* SkipEntropyDataBytewise(const uint8_t* at, const uint8_t* const end) {
  while ((at = static_cast<const uint8_t*>(std::memchr(at, 0xFF, end - at))) != nullptr &&
         end - at > 1 && (at[1] == 0x00 || IsRestart(at[1]))) {
    at += 2;
  }
  return at;
}

#ifdef PHOTOLEAF_HAVE_AVX2_SCAN
// Stuffed 0xFF bytes come every few hundred bytes in real pictures, so one search per 0xFF byte
// costs a call and a mispredicted branch each time. This tests 64 bytes at once without a branch
// on the data: every byte against 0xFF, the byte after it against 00 and D0..D7; it stops only at
// real markers. About half the cost of the bytewise search on camera-like data.
// The 0xFF bytes among the 32 at `p` that are neither stuffing nor a restart, one bit each.
__attribute__((target("avx2"))) inline uint32_t MarkerBytesAvx2(const uint8_t* p) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i passed = _mm256_or_si256(
      _mm256_cmpeq_epi8(next, _mm256_setzero_si256()),
      _mm256_cmpeq_epi8(_mm256_and_si256(next, _mm256_set1_epi8(static_cast<char>(0xF8))),
                        _mm256_set1_epi8(static_cast<char>(0xD0))));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(
      passed, _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0xFF))))));
}

__attribute__((target("avx2"))) const uint8_t* SkipEntropyDataAvx2(const uint8_t* at,
                                                                   const uint8_t* const end) {
  while (end - at > 64) {  // each block also reads the byte after it
    const uint64_t stop = (uint64_t{MarkerBytesAvx2(at + 32)} << 32) | MarkerBytesAvx2(at);
    if (stop != 0) return at + __builtin_ctzll(stop);
    at += 64;
  }
  return SkipEntropyDataBytewise(at, end);
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

const uint8_t* SkipEntropyData(const uint8_t* at, const uint8_t* const end) {
#ifdef PHOTOLEAF_HAVE_AVX2_SCAN
  if (kHaveAvx2) return SkipEntropyDataAvx2(at, end);
#endif
  return SkipEntropyDataBytewise(at, end);
}

}  // namespace

std::string CheckJpegStructure(const uint8_t* data, size_t size) {
  JpegStructureWalk walk;
  walk.Feed(data, size);
  return walk.Verdict();
}

void JpegStructureWalk::Marker(uint8_t code) {
  if (code == kEOI) {
    state_ = State::kComplete;
  } else if (code == kSOI || code == 0x00) {
    state_ = State::kDamaged;
    damage_ = "a segment marker is invalid";
  } else if (IsRestart(code) || code == kTEM) {
    state_ = State::kMarker;  // markers without a length
  } else {
    code_ = code;
    length_ = 0;
    lengthBytes_ = 0;
    state_ = State::kLength;
  }
}

bool JpegStructureWalk::Feed(const uint8_t* data, size_t size) {
  const uint64_t before = fed_;
  fed_ += size;
  size_t pos = 0;
  while (pos < size) {
    switch (state_) {
      case State::kComplete:
      case State::kDamaged:
        return false;
      case State::kStart:
        if (data[pos] != (before + pos == 0 ? 0xFF : kSOI)) {
          state_ = State::kDamaged;
          damage_ = "it does not start like a JPEG file";
        } else if (before + pos == 1) {
          state_ = State::kMarker;
        }
        ++pos;
        break;
      case State::kMarker:
        if (data[pos] != 0xFF) {
          state_ = State::kDamaged;
          damage_ = "a segment marker is missing where one must stand";
        } else {
          state_ = State::kMarkerCode;
        }
        ++pos;
        break;
      case State::kMarkerCode:
        if (data[pos] != 0xFF) Marker(data[pos]);  // 0xFF bytes before the code are fill
        ++pos;
        break;
      case State::kLength:
        length_ = (length_ << 8) | data[pos++];
        if (++lengthBytes_ < 2) break;
        if (length_ < 2) {
          state_ = State::kDamaged;
          damage_ = "a segment length is invalid";
          break;
        }
        segmentLeft_ = length_ - 2;
        state_ = State::kSegment;
        [[fallthrough]];
      case State::kSegment: {
        const size_t step = std::min(segmentLeft_, size - pos);
        pos += step;
        segmentLeft_ -= step;
        if (segmentLeft_ == 0) state_ = code_ == kSOS ? State::kScan : State::kMarker;
        break;
      }
      case State::kScan: {
        // Entropy-coded data: a 0xFF byte is either stuffing (FF 00), a restart marker, fill bytes
        // before a marker, or the start of the next marker. Stuffing and restarts are passed over
        // here, as this loop is where the walk spends its time.
        const uint8_t* const at = SkipEntropyData(data + pos, data + size);
        if (at == nullptr) {
          pos = size;
        } else {
          pos = static_cast<size_t>(at - data) + 1;
          state_ = State::kScanFF;
        }
        break;
      }
      case State::kScanFF: {
        const uint8_t code = data[pos++];
        if (code == 0xFF) break;
        if (code == 0x00 || IsRestart(code)) {
          state_ = State::kScan;
        } else {
          Marker(code);
        }
        break;
      }
    }
  }
  return state_ != State::kComplete && state_ != State::kDamaged;
}

std::string JpegStructureWalk::Verdict() const {
  // Damage is settled by the bytes that show it, whatever follows; otherwise a file too short to
  // hold a start and an end marker is not a JPEG file.
  if (fed_ < 4 && state_ != State::kDamaged) return "it does not start like a JPEG file";
  switch (state_) {
    case State::kComplete:
      return "";
    case State::kDamaged:
      return damage_;
    case State::kStart:
      return "it does not start like a JPEG file";
    case State::kMarker:
      return "a segment marker is missing where one must stand";
    case State::kMarkerCode:
      return "it ends inside a segment marker";
    case State::kLength:
      return "it ends inside a segment header";
    case State::kSegment:
      return "it ends inside a segment";
    case State::kScan:
    case State::kScanFF:
      break;
  }
  return "it ends inside the picture data (no end-of-image marker)";
}

std::string CheckJpegCompleteness(const uint8_t* data, size_t size) {
  size_t headerEnd = 0;
  const std::string header = ScanJpegHeader(data, size, size, &headerEnd);
  if (!header.empty()) return header;
  if (EndsWithEndOfImage(data, size)) return "";
  return CheckJpegStructure(data, size);
}

bool EndsWithEndOfImage(const uint8_t* data, size_t size) {
  return size >= 2 && data[size - 2] == 0xFF && data[size - 1] == kEOI;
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
