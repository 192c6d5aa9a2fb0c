// RC4 stream cipher: the encryption of strings and streams by the standard security handler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdf {

// One RC4 key stream. The constructor runs the key schedule; each Crypt call continues the same
// key stream, so encrypting a buffer in two calls equals encrypting it in one. Encryption and
// decryption are the same operation.
class TRC4 {
 public:
  // Keys of 1 to 256 bytes; any other length throws std::runtime_error (kRc4InvalidKeyLength).
  explicit TRC4(const uint8_t* key, size_t keyLength);
  explicit TRC4(std::string_view key);

  // XORs the next `size` key stream bytes into `data`, in place.
  void Crypt(uint8_t* data, size_t size);
  void Crypt(std::string& data);

 private:
  std::array<uint8_t, 256> state_{};
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

// `data` encrypted (or decrypted) with a fresh key schedule of `key`.
std::string Rc4Crypt(std::string_view key, std::string_view data);

}  // namespace pdf
