/*
 * Wraps OpenSSL's libcrypto for the security handler: random bytes, SHA-2 digests, unpadded AES in
 * one call, and a streaming AES-256-CBC encryptor that keeps one cipher context across calls.
 * Every library failure goes through Fail, which throws TPDFException with OpenSSL's reason
 * attached, while wrong key, IV or data lengths throw std::logic_error before OpenSSL is called.
 * Callers of AesCbcEncryptor call Update any number of times, then Finish once.
 */
#include "Crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

#include "Resources.h"
#include "photoleaf/pdf/Exception.h"

namespace pdf {

namespace {

// The writer's message with OpenSSL's reason for the most recent failure, when it gave one.
[[noreturn]] void Fail(const char* message) {
  std::string text = message;
  // ERR_get_error takes one code off OpenSSL's thread-local error queue; clearing the rest
  // afterwards keeps a stale reason from being attached to a later, unrelated failure.
  const unsigned long code = ERR_get_error();
  if (code != 0) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    text += std::string(": ") + reason;
  }
  ERR_clear_error();
  throw TPDFException(text);
}

const unsigned char* Bytes(std::string_view data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

int IntSize(size_t size) {
  // OpenSSL takes lengths as int, so sizes beyond INT_MAX / 2 fail here instead of being truncated
  // by the cast.
  if (size > static_cast<size_t>(INT_MAX / 2)) Fail(pdfResources::kCryptoFailed);
  return static_cast<int>(size);
}

struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

std::string RandomBytes(size_t size) {
  std::string bytes(size, '\0');
  // A zero size skips the generator and returns an empty string.
  if (size > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), IntSize(size)) != 1) {
    Fail(pdfResources::kRandomFailed);
  }
  return bytes;
}

std::string ShaDigest(int bits, std::string_view data) {
  // Any `bits` other than 256 or 384 selects SHA-512; the digest is 32, 48 or 64 bytes.
  const EVP_MD* md = bits == 256 ? EVP_sha256() : bits == 384 ? EVP_sha384() : EVP_sha512();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, md, nullptr) != 1) {
    Fail(pdfResources::kCryptoFailed);
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string AesNoPadding(bool encrypt, std::string_view key, std::string_view iv,
                         std::string_view data) {
  const bool ecb = iv.empty();
  // The cipher is picked before the lengths are checked, but it is only used once the check has
  // passed.
  const EVP_CIPHER* cipher = key.size() == 16 ? (ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc())
                                              : (ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc());
  if ((key.size() != 16 && key.size() != 32) || (!ecb && iv.size() != 16) ||
      data.size() % 16 != 0) {
    throw std::logic_error("AesNoPadding: wrong key, IV or data length");
  }
  std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
  std::string out(data.size(), '\0');
  int written = 0;
  // With padding off and whole blocks in, one update yields every byte, so a shorter `written` is
  // treated as failure.
  if (!context ||
      EVP_CipherInit_ex(context.get(), cipher, nullptr, Bytes(key), ecb ? nullptr : Bytes(iv),
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                       Bytes(data), IntSize(data.size())) != 1 ||
      static_cast<size_t>(written) != data.size()) {
    Fail(pdfResources::kCryptoFailed);
  }
  return out;
}

void AesCbcEncryptor::ContextDeleter::operator()(evp_cipher_ctx_st* context) const {
  EVP_CIPHER_CTX_free(context);
}

AesCbcEncryptor::AesCbcEncryptor(std::string_view key, std::string_view iv)
    : context_(EVP_CIPHER_CTX_new()) {
  if (key.size() != 32 || iv.size() != 16) {
    throw std::logic_error("AesCbcEncryptor: wrong key or IV length");
  }
  if (!context_ ||
      EVP_EncryptInit_ex(context_.get(), EVP_aes_256_cbc(), nullptr, Bytes(key), Bytes(iv)) != 1) {
    Fail(pdfResources::kCryptoFailed);
  }
}

AesCbcEncryptor::~AesCbcEncryptor() = default;

void AesCbcEncryptor::Update(const char* data, size_t size, std::string& out) {
  // An update can emit bytes held back from earlier calls: 10 bytes held plus 20 new yields 16,
  // keeping 14, so size + 16 always suffices.
  out.resize(size + 16);
  int written = 0;
  if (EVP_EncryptUpdate(context_.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                        reinterpret_cast<const unsigned char*>(data), IntSize(size)) != 1) {
    Fail(pdfResources::kCryptoFailed);
  }
  out.resize(static_cast<size_t>(written));
}

void AesCbcEncryptor::Finish(std::string& out) {
  // With PKCS #7 padding the final call always writes exactly one 16-byte block.
  out.resize(16);
  int written = 0;
  if (EVP_EncryptFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(out.data()), &written) !=
      1) {
    Fail(pdfResources::kCryptoFailed);
  }
  out.resize(static_cast<size_t>(written));
}

}  // namespace pdf
