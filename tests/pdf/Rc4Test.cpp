// RC4 against the RFC 6229 key stream vectors, and the key length check.
#include "pdf/Rc4.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/Resources.h"
#include "photoleaf/pdf/Exception.h"

namespace {

// One row of the table: the key is built by CountingKey(keyLength), and 16 key stream bytes are
// read starting at offset.
struct KeyStreamCase {
  const char* name;
  size_t keyLength;  // the key is the bytes 0x01, 0x02, ... of this length
  size_t offset;     // of the 16 key stream bytes
  // 32 lowercase hex digits, the form ToHex produces, so the two strings compare directly.
  const char* expected;
};

// RFC 6229, section 2, keys 0x0102030405... .
const KeyStreamCase kRfc6229[] = {
    {"Key40Offset0", 5, 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"Key40Offset16", 5, 16, "6982944f18fc82d589c403a47a0d0919"},
    {"Key40Offset240", 5, 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"Key40Offset256", 5, 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"Key40Offset1520", 5, 1520, "3294f744d8f9790507e70f62e5bbceea"},
    {"Key40Offset1536", 5, 1536, "d8729db41882259bee4f825325f5a130"},
    {"Key40Offset4080", 5, 4080, "068326a2118416d21f9d04b2cd1ca050"},
    {"Key40Offset4096", 5, 4096, "ff25b58995996707e51fbdf08b34d875"},
    {"Key56Offset0", 7, 0, "293f02d47f37c9b633f2af5285feb46b"},
    {"Key56Offset4096", 7, 4096, "e74b0b9731227fd37c0ec08a47ddd8b8"},
    {"Key64Offset0", 8, 0, "97ab8a1bf0afb96132f2f67258da15a8"},
    {"Key64Offset4096", 8, 4096, "3fb46e2c8f0f068edce8cdcd7dfc5862"},
    {"Key80Offset0", 10, 0, "ede3b04643e586cc907dc21851709902"},
    {"Key80Offset4096", 10, 4096, "08b6be45124a43e2eb77953f84dc8553"},
    {"Key128Offset0", 16, 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"Key128Offset16", 16, 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"Key128Offset240", 16, 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"Key128Offset256", 16, 256, "d39d566bc6bce3010768151549f3873f"},
    {"Key128Offset1520", 16, 1520, "b40110c4190b5622a96116b0017ed297"},
    {"Key128Offset1536", 16, 1536, "ffa0b514647ec04f6306b892ae661181"},
    {"Key128Offset4080", 16, 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {"Key128Offset4096", 16, 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    {"Key192Offset0", 24, 0, "0595e57fe5f0bb3c706edac8a4b2db11"},
    {"Key192Offset4096", 24, 4096, "3cb0f3b5020a98b82af9fe154484a168"},
    {"Key256Offset0", 32, 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"Key256Offset4096", 32, 4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"},
};

// Byte i is i + 1 truncated to 8 bits, so a 257-byte key ends 0xff, 0x00, 0x01.
std::vector<uint8_t> CountingKey(size_t length) {
  std::vector<uint8_t> key(length);
  for (size_t i = 0; i < length; ++i) key[i] = static_cast<uint8_t>(i + 1);
  return key;
}

// High nibble first, lowercase: the byte 0xb2 becomes "b2", so 16 bytes give 32 characters.
std::string ToHex(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0f];
  }
  return hex;
}

class Rc4Rfc6229 : public ::testing::TestWithParam<KeyStreamCase> {};

// The whole prefix is encrypted in one call because the cipher state only advances. For offset
// 4096 the buffer holds 4112 zero bytes and the check reads bytes 4096 to 4111.
TEST_P(Rc4Rfc6229, KeyStreamMatches) {
  const KeyStreamCase& c = GetParam();
  std::vector<uint8_t> key = CountingKey(c.keyLength);
  pdf::TRC4 rc4(key.data(), key.size());
  // Encrypting zero bytes gives the key stream itself.
  std::vector<uint8_t> stream(c.offset + 16, 0);
  rc4.Crypt(stream.data(), stream.size());
  EXPECT_EQ(ToHex(stream.data() + c.offset, 16), c.expected);
}

// The row name becomes the test name, so names must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(Vectors, Rc4Rfc6229, ::testing::ValuesIn(kRfc6229),
                         [](const auto& row) { return std::string(row.param.name); });

// Splitting the work across several calls must give the same bytes as the one-shot Rc4Crypt, so
// each call has to continue the key stream where the previous one stopped.
TEST(Rc4, CryptContinuesTheKeyStreamAndUndoesItself) {
  const std::string key = "\x01\x02\x03\x04\x05";
  std::string zeros(4112, '\0');
  std::string oneShot = pdf::Rc4Crypt(key, zeros);

  pdf::TRC4 rc4(key);
  std::string pieces = zeros;
  rc4.Crypt(reinterpret_cast<uint8_t*>(pieces.data()), 1);
  // A zero-length call must leave the state untouched, or the 4095 bytes after it would shift.
  rc4.Crypt(reinterpret_cast<uint8_t*>(pieces.data()) + 1, 0);
  rc4.Crypt(reinterpret_cast<uint8_t*>(pieces.data()) + 1, 4095);
  // The last 16 bytes go through the string overload on a copy and are then written back in place.
  std::string tail = pieces.substr(4096);
  rc4.Crypt(tail);
  pieces.replace(4096, 16, tail);
  EXPECT_EQ(pieces, oneShot);
  // Offset 4096 of the 5-byte counting key matches the Key40Offset4096 row of the table.
  EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(oneShot.data()) + 4096, 16),
            "ff25b58995996707e51fbdf08b34d875");

  const std::string text = "Plaintext";
  // Encryption is an XOR with the key stream, so applying it twice with the same key restores the
  // text.
  EXPECT_EQ(pdf::Rc4Crypt(key, pdf::Rc4Crypt(key, text)), text);
}

TEST(Rc4, KeyLengthsOutsideOneTo256AreRefused) {
  // The buffer holds 257 bytes, so the 257-length attempt reads only memory the vector owns.
  std::vector<uint8_t> key = CountingKey(257);
  for (size_t length : {size_t{0}, size_t{257}}) {
    try {
      pdf::TRC4 rc4(key.data(), length);
      ADD_FAILURE() << "accepted a key of " << length << " bytes";
    } catch (const pdf::TPDFException&) {
      ADD_FAILURE() << "the writer's exception instead of the general kind";
    } catch (const std::runtime_error& error) {
      // The message must equal the resource string exactly.
      EXPECT_STREQ(error.what(), pdf::pdfResources::kRc4InvalidKeyLength);
    }
  }
  // The limits themselves, 1 and 256, are accepted.
  EXPECT_NO_THROW(pdf::TRC4(key.data(), 1));
  EXPECT_NO_THROW(pdf::TRC4(key.data(), 256));
}

}  // namespace
