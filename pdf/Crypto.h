// AES, SHA-2 and random bytes from OpenSSL's libcrypto, for the AES-256 security handler. Every
// failure of the library (it has none in normal operation) throws TPDFException; there is no
// weaker fallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct evp_cipher_ctx_st;

namespace pdf {

// `size` bytes from a cryptographically secure generator.
std::string RandomBytes(size_t size);

// SHA-256, SHA-384 or SHA-512 (`bits` 256, 384 or 512) of `data`.
std::string ShaDigest(int bits, std::string_view data);

// AES without padding: `data` (a multiple of 16 bytes) encrypted or decrypted with a 16- or
// 32-byte key, in CBC mode from `iv` (16 bytes) or, when `iv` is empty, in ECB mode.
std::string AesNoPadding(bool encrypt, std::string_view key, std::string_view iv,
                         std::string_view data);

// AES-256-CBC encryption with PKCS #7 padding, fed piece by piece: the concatenated outputs of
// Update and Finish are the ciphertext (16 bytes longer than the input, rounded up to 16).
class AesCbcEncryptor {
 public:
  AesCbcEncryptor(std::string_view key, std::string_view iv);
  ~AesCbcEncryptor();
  AesCbcEncryptor(const AesCbcEncryptor&) = delete;
  AesCbcEncryptor& operator=(const AesCbcEncryptor&) = delete;

  // Replaces `out` with the ciphertext of the whole blocks complete so far.
  void Update(const char* data, size_t size, std::string& out);
  // Replaces `out` with the last, padded block.
  void Finish(std::string& out);

 private:
  struct ContextDeleter {
    void operator()(evp_cipher_ctx_st* context) const;
  };
  std::unique_ptr<evp_cipher_ctx_st, ContextDeleter> context_;
};

}  // namespace pdf
