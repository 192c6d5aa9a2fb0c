#include "Ccitt.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "Resources.h"

namespace pdf {

namespace {

struct Code {
  uint16_t bits = 0;
  uint8_t length = 0;
};

// Turns a code written as in the ITU-T tables ("0011 0101" without the space) into bits.
constexpr Code ToCode(std::string_view text) {
  Code code;
  for (char c : text) code.bits = static_cast<uint16_t>((code.bits << 1) | (c == '1' ? 1 : 0));
  code.length = static_cast<uint8_t>(text.size());
  return code;
}

template <size_t N>
constexpr std::array<Code, N> ToCodes(const std::string_view (&texts)[N]) {
  std::array<Code, N> codes{};
  for (size_t i = 0; i < N; ++i) codes[i] = ToCode(texts[i]);
  return codes;
}

// ITU-T T.4 terminating codes for runs of 0 to 63 pixels.
constexpr std::string_view kWhiteTerminatingText[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};

constexpr std::string_view kBlackTerminatingText[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};

// ITU-T T.4 make-up codes for 64, 128, ... 1728 pixels.
constexpr std::string_view kWhiteMakeUpText[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};

constexpr std::string_view kBlackMakeUpText[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};

// ITU-T T.4 extended make-up codes for 1792, 1856, ... 2560 pixels, shared by both colours.
constexpr std::string_view kExtendedMakeUpText[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

constexpr auto kWhiteTerminating = ToCodes(kWhiteTerminatingText);
constexpr auto kBlackTerminating = ToCodes(kBlackTerminatingText);
constexpr auto kWhiteMakeUp = ToCodes(kWhiteMakeUpText);
constexpr auto kBlackMakeUp = ToCodes(kBlackMakeUpText);
constexpr auto kExtendedMakeUp = ToCodes(kExtendedMakeUpText);

// ITU-T T.4 two-dimensional mode codes (VR2 and VR3 are never used), and the end-of-line code.
constexpr Code kPass = ToCode("0001");
constexpr Code kHorizontal = ToCode("001");
constexpr Code kVertical0 = ToCode("1");
constexpr Code kVerticalRight1 = ToCode("011");
constexpr Code kVerticalLeft[4] = {{}, ToCode("010"), ToCode("000010"), ToCode("0000010")};
constexpr Code kEndOfLine = ToCode("000000000001");

constexpr int kMaxMakeUp = 2560;

// Number of leading 0 bits (white) and leading 1 bits (black) of a byte, most significant first.
constexpr std::array<uint8_t, 256> MakeLeadingTable(bool ones) {
  std::array<uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int count = 0;
    while (count < 8 && (((value >> (7 - count)) & 1) != 0) == ones) ++count;
    table[value] = static_cast<uint8_t>(count);
  }
  return table;
}
constexpr auto kLeadingZeros = MakeLeadingTable(false);
constexpr auto kLeadingOnes = MakeLeadingTable(true);

}  // namespace

void TCCITTCompression::Encode(const platform::Bitmap& bitmap, std::string* output, int mode) {
  if (output == nullptr) throw std::runtime_error(pdfResources::kCcittNoOutput);
  if (bitmap.Format() != platform::PixelFormat::k1Bit) {
    throw std::runtime_error(pdfResources::kCcittNotBlackWhite);
  }
  if (mode != kGroup3OneD && mode != kGroup3TwoD && mode != kGroup4) {
    throw std::invalid_argument("TCCITTCompression: unknown mode " + std::to_string(mode));
  }
  if (bitmap.IsEmpty()) return;
  TCCITTCompression encoder(output, mode, bitmap.Width());
  encoder.EncodeRows(bitmap);
}

TCCITTCompression::TCCITTCompression(std::string* output, int mode, int columns)
    : output_(output), mode_(mode), columns_(columns) {}

void TCCITTCompression::EncodeRows(const platform::Bitmap& bitmap) {
  const size_t rowBytes = (static_cast<size_t>(columns_) + 7) / 8;
  // The reference row of the first row is an imaginary white row (ITU-T T.4, T.6).
  std::vector<uint8_t> row(rowBytes);
  std::vector<uint8_t> reference(rowBytes, 0);
  for (int y = 0; y < bitmap.Height(); ++y) {
    // Inverted, a set bit of the source codes white.
    const uint8_t* source = bitmap.Row(y);
    for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~source[i]);
    switch (mode_) {
      case kGroup3OneD:
        CodeRowOneD(row.data());
        break;
      case kGroup3TwoD:
        PutBits(kEndOfLine.bits, kEndOfLine.length);
        PutBits(0, 1);  // tag bit: the next row is coded two-dimensionally
        CodeRowTwoD(row.data(), reference.data());
        std::swap(row, reference);
        break;
      default:
        CodeRowTwoD(row.data(), reference.data());
        std::swap(row, reference);
        break;
    }
  }
  if (mode_ == kGroup4) {
    // End of facsimile block (ITU-T T.6): two end-of-line codes.
    PutBits(kEndOfLine.bits, kEndOfLine.length);
    PutBits(kEndOfLine.bits, kEndOfLine.length);
  }
  FlushBits();
}

void TCCITTCompression::CodeRowOneD(const uint8_t* row) {
  // Alternating runs starting with white, the first one possibly empty (ITU-T T.4).
  int x = 0;
  bool black = false;
  for (;;) {
    int end = NextChange(row, x, black);
    PutRun(end - x, black);
    x = end;
    if (x >= columns_) break;
    black = !black;
  }
}

void TCCITTCompression::CodeRowTwoD(const uint8_t* row, const uint8_t* reference) {
  // Modified READ coding (ITU-T T.4, T.6). a0 starts on an imaginary white pixel before the
  // row; `black` is the colour of a0. A changing element is found as the first pixel from a
  // position on whose colour differs from a given one.
  int a0 = -1;
  bool black = false;
  while (a0 < columns_) {
    const int a1 = NextChange(row, a0 + 1, black);
    // b1: the first change on the reference row right of a0 towards the colour opposite to a0's.
    // Skip what has the opposite colour at a0, then what has a0's colour; before the row the
    // imaginary pixel is white, like a0 itself, so only the second skip applies.
    const int runStart = a0 < 0 ? 0 : NextChange(reference, a0, !black);
    const int b1 = NextChange(reference, runStart, black);
    const int b2 = NextChange(reference, b1, !black);

    if (b2 < a1) {
      PutBits(kPass.bits, kPass.length);
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 1) {
      // Vertical mode. Changes 2 or 3 pixels right of b1 are left to horizontal mode.
      const Code& code = a1 == b1 ? kVertical0 : a1 > b1 ? kVerticalRight1 : kVerticalLeft[b1 - a1];
      PutBits(code.bits, code.length);
      a0 = a1;
      black = !black;
    } else {
      const int a2 = NextChange(row, a1, !black);
      PutBits(kHorizontal.bits, kHorizontal.length);
      PutRun(a1 - std::max(a0, 0), black);
      PutRun(a2 - a1, !black);
      a0 = a2;
    }
  }
}

int TCCITTCompression::NextChange(const uint8_t* row, int start, bool black) const {
  if (start >= columns_) return columns_;
  const auto& leading = black ? kLeadingOnes : kLeadingZeros;
  // The partial byte holding `start`: bits shifted in from the right are 0, which can only
  // lengthen a white run, so a run reaching the byte's end is checked further.
  size_t index = static_cast<size_t>(start) >> 3;
  const int offset = start & 7;
  int run = leading[static_cast<uint8_t>(row[index] << offset)];
  if (run < 8 - offset) return std::min(start + run, columns_);
  int x = start - offset + 8;
  ++index;
  // Whole bytes of the run's colour, eight pixels at a time.
  const uint8_t same = black ? 0xFF : 0x00;
  while (x < columns_ && row[index] == same) {
    x += 8;
    ++index;
  }
  if (x >= columns_) return columns_;
  return std::min(x + leading[row[index]], columns_);
}

void TCCITTCompression::PutRun(int length, bool black) {
  // Make-up codes for the multiples of 64, then the terminating code (ITU-T T.4).
  const auto& terminating = black ? kBlackTerminating : kWhiteTerminating;
  const auto& makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
  auto putMakeUp = [&](int multiple) {
    const Code& code =
        multiple <= 1728 ? makeUp[multiple / 64 - 1] : kExtendedMakeUp[(multiple - 1792) / 64];
    PutBits(code.bits, code.length);
  };
  // Runs of 2624 or more take 2560 make-up codes until the rest is below that.
  while (length >= kMaxMakeUp + 64) {
    putMakeUp(kMaxMakeUp);
    length -= kMaxMakeUp;
  }
  if (length >= 64) {
    putMakeUp(length / 64 * 64);
    length %= 64;
  }
  PutBits(terminating[length].bits, terminating[length].length);
}

void TCCITTCompression::PutBits(uint32_t code, int length) {
  bitBuffer_ = (bitBuffer_ << length) | (code & ((1u << length) - 1));
  bitCount_ += length;
  while (bitCount_ >= 8) {
    bitCount_ -= 8;
    output_->push_back(static_cast<char>(bitBuffer_ >> bitCount_));
  }
  bitBuffer_ &= (1u << bitCount_) - 1;
}

void TCCITTCompression::FlushBits() {
  if (bitCount_ > 0) PutBits(0, 8 - bitCount_);
}

}  // namespace pdf
