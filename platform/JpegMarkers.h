// The JPEG marker codes the structure walks and the orientation reader look for (ITU T.81,
// table B.1). Private to the platform library.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint8_t kSOI = 0xD8;  // start of image
inline constexpr uint8_t kEOI = 0xD9;  // end of image
inline constexpr uint8_t kSOS = 0xDA;  // start of scan
inline constexpr uint8_t kTEM = 0x01;  // a marker without a segment

// RST0..RST7: markers without a segment, inside scan data.
inline constexpr bool IsRestart(uint8_t marker) {
  return marker >= 0xD0 && marker <= 0xD7;
}

}  // namespace platform
