// CCITT fax encoder for one-bit pictures: the data of "/CCITTFaxDecode" image streams, coded as
// ITU-T T.4 (Group 3, one- and two-dimensional) or ITU-T T.6 (Group 4).
#pragma once

#include <cstdint>
#include <string>

#include "photoleaf/platform/Bitmap.h"

namespace pdf {

class TCCITTCompression {
 public:
  // Values of `mode` for Encode, matching the /K decode parameter 0, 1 and -1 in that order.
  static constexpr int kGroup3OneD = 0;  // modified Huffman, no end-of-line codes
  static constexpr int kGroup3TwoD = 1;  // EOL and tag bit "0" before every row, all rows 2-D
  static constexpr int kGroup4 = 2;      // T.6, ended by the end-of-facsimile-block code

  // Appends the coded rows of `bitmap`, top row first, to `*output`. A clear bit is coded white
  // and a set bit black whatever the palette says, so a reader shows the palette's colours only
  // when it is told /BlackIs1 to match. The last byte is padded with 0 bits; nothing else is
  // byte-aligned. An empty bitmap appends nothing.
  // Throws std::runtime_error (kCcittNoOutput) for a null `output`, std::runtime_error
  // (kCcittNotBlackWhite) for a bitmap that is not one bit per pixel, std::invalid_argument for a
  // mode other than the three above.
  static void Encode(const platform::Bitmap& bitmap, std::string* output, int mode);

 private:
  TCCITTCompression(std::string* output, int mode, int columns);

  void EncodeRows(const platform::Bitmap& bitmap);
  void CodeRowOneD(const uint8_t* row);
  void CodeRowTwoD(const uint8_t* row, const uint8_t* reference);

  void PutBits(uint32_t code, int length);
  void PutRun(int length, bool black);
  void FlushBits();

  // First position at or after `start` whose pixel is not `black`, or columns_ if none.
  int NextChange(const uint8_t* row, int start, bool black) const;
  bool PixelIsBlack(const uint8_t* row, int x) const {
    return ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0;
  }

  std::string* output_;
  int mode_;
  int columns_;
  uint32_t bitBuffer_ = 0;  // pending bits in the low bitCount_ positions, oldest highest
  int bitCount_ = 0;
};

}  // namespace pdf
