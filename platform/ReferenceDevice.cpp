/*
 * Rounds an integer scaled by a ratio, and builds a reference device only from pixel densities
 * above zero.
 */
#include "photoleaf/platform/ReferenceDevice.h"

#include <cstdint>
#include <cstdlib>

#include "photoleaf/platform/PlatformError.h"

namespace platform {

int MulDiv(int number, int numerator, int denominator) {
  // A zero denominator gives -1.
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t half = std::llabs(denominator) / 2;
  bool negative = (product < 0) != (denominator < 0);
  // Divides the magnitudes, rounding halves up, then puts the sign back: MulDiv(5, 3, 2) gives (15
  // + 1) / 2 = 8, and MulDiv(-5, 3, 2) gives -8.
  int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

ReferenceDevice::ReferenceDevice(int pixelsPerInchX, int pixelsPerInchY)
    : pixelsPerInchX_(pixelsPerInchX), pixelsPerInchY_(pixelsPerInchY) {
  if (pixelsPerInchX <= 0 || pixelsPerInchY <= 0) {
    throw PlatformError("A reference device needs positive pixel densities");
  }
}

}  // namespace platform
