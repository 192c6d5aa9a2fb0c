// The reference device: the pixel densities that size every page's recording surface and scale
// recorded drawing back into document units.
#pragma once

namespace platform {

// Rounds number * numerator / denominator to the nearest integer, halves away from zero, using
// 64-bit intermediates; returns -1 when denominator is 0 (the usual convention of this helper).
int MulDiv(int number, int numerator, int denominator);

class ReferenceDevice {
 public:
  // A device like the screen: 96 pixels per inch in both directions, the density desktop
  // systems report for an unscaled screen.
  ReferenceDevice() = default;
  ReferenceDevice(int pixelsPerInchX, int pixelsPerInchY);

  int PixelsPerInchX() const { return pixelsPerInchX_; }
  int PixelsPerInchY() const { return pixelsPerInchY_; }

 private:
  int pixelsPerInchX_ = 96;
  int pixelsPerInchY_ = 96;
};

}  // namespace platform
