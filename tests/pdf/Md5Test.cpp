// MD5 against the RFC 1321 test suite, and incremental hashing against one-shot hashing.
#include "pdf/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

namespace {

struct Rfc1321Case {
  const char* name;
  const char* message;
  const char* digest;
};

// RFC 1321, appendix A.5.
const Rfc1321Case kRfc1321Suite[] = {
    {"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"A", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"Abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"MessageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"Alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"AlphaNumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"EightyDigits",
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

class Md5Rfc1321 : public ::testing::TestWithParam<Rfc1321Case> {};

TEST_P(Md5Rfc1321, DigestMatches) {
  EXPECT_EQ(pdf::Md5Hex(GetParam().message), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(Suite, Md5Rfc1321, ::testing::ValuesIn(kRfc1321Suite),
                         [](const auto& row) { return std::string(row.param.name); });

std::string ToHex(const std::array<uint8_t, 16>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}

TEST(Md5, UpdateInPiecesEqualsOneShot) {
  const std::string message = kRfc1321Suite[6].message;
  // Pieces that cross the 64-byte block boundary inside Update, plus empty ones.
  pdf::Md5 md5;
  md5.Update("", 0);
  md5.Update(std::string_view(message).substr(0, 1));
  md5.Update(std::string_view(message).substr(1, 62));
  md5.Update("", 0);
  md5.Update(std::string_view(message).substr(63));
  EXPECT_EQ(ToHex(md5.Final()), kRfc1321Suite[6].digest);
  // Final starts a new message.
  md5.Update("abc");
  EXPECT_EQ(ToHex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, MillionBytesAtOddBoundaries) {
  // One million "a": the widely published digest 7707d6ae4e027c70eea2a935c2296f21.
  const std::string message(1000000, 'a');
  EXPECT_EQ(pdf::Md5Hex(message), "7707d6ae4e027c70eea2a935c2296f21");
  pdf::Md5 md5;
  const size_t pieces[] = {1, 3, 7, 55, 56, 57, 63, 64, 65, 127, 129, 4099};
  size_t offset = 0;
  for (size_t n = 0; offset < message.size(); ++n) {
    size_t size = std::min(pieces[n % std::size(pieces)], message.size() - offset);
    md5.Update(message.data() + offset, size);
    offset += size;
  }
  EXPECT_EQ(ToHex(md5.Final()), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
