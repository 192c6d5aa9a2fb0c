// The standard security handler: revision 2 with a 40-bit key or revision 3 with a 128-bit key,
// RC4 and MD5 (ISO 32000-1, 7.6.3), and revision 6 with a 256-bit key, AES and SHA-2 (ISO 32000-2,
// 7.6.4). One instance per generation holds the values computed when the generation starts and
// encrypts strings and streams for the object that contains them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "photoleaf/pdf/Types.h"

namespace pdf {

class TPDFDocument;

// The 32-byte password padding string of the standard security handler.
extern const std::array<uint8_t, 32> kPasswordPadding;

// The bytes a password stands for in the handler: the PDFDocEncoding form of UTF-8 text, or the
// bytes themselves when they are not UTF-8.
std::string PasswordBytes(std::string_view password);

// The first 32 bytes of the password followed by as much of the padding string as is needed.
std::array<uint8_t, 32> PadPassword(std::string_view password);

// The /P value: the permissions granted to a user who opens the file with the user password.
int32_t PermissionFlags(TPDFCtiptoOptions options, TPDFKeyLength keyLength);

// Algorithm 3 of ISO 32000-1: the /O value. When the owner password is empty the user password
// takes its place, so a protected file cannot be opened with the empty password as owner.
std::array<uint8_t, 32> ComputeOValue(std::string_view ownerPassword, std::string_view userPassword,
                                      TPDFKeyLength keyLength);

// Algorithm 2: the file encryption key, 5 or 16 bytes.
std::string ComputeEncryptionKey(std::string_view userPassword, const std::array<uint8_t, 32>& o,
                                 int32_t permissions, std::string_view fileIdBytes,
                                 TPDFKeyLength keyLength);

// Algorithms 4 and 5: the /U value. Revision 3 fills its last 16 bytes from `randomTail`.
std::array<uint8_t, 32> ComputeUValue(std::string_view encryptionKey, std::string_view fileIdBytes,
                                      TPDFKeyLength keyLength,
                                      const std::array<uint8_t, 16>& randomTail);

// The RC4 key of one object (generation 0), algorithm 1.
std::string ObjectKey(std::string_view encryptionKey, int objectNumber);

// ---- revision 6 (ISO 32000-2: algorithms 2.A, 2.B and 8 to 10) -------------------------------

// The bytes a password stands for in revision 6: the UTF-8 text prepared by SASLprep, cut after
// 127 bytes (also inside a character, as readers cut it). The document's setters let no password
// through that SASLprep refuses.
std::string PreparePasswordR6(std::string_view password);

// Algorithm 2.B: the 32-byte hash of a prepared password with an 8-byte salt and, for the owner
// password, the 48-byte /U value (empty for the user password).
std::string HashR6(std::string_view password, std::string_view salt, std::string_view userValue);

// The values of a revision-6 encryption dictionary.
struct R6Values {
  std::string u;      // 48 bytes: hash, validation salt, key salt
  std::string ue;     // 32 bytes: the file key encrypted with the user password's key
  std::string o;      // 48 bytes, as /U for the owner password and /U
  std::string oe;     // 32 bytes
  std::string perms;  // 16 bytes: the permissions, encrypted with the file key
};

// Algorithms 8, 9 and 10 from prepared passwords, the 32-byte file key, the permissions, the four
// 8-byte salts in the order user validation, user key, owner validation, owner key (32 bytes),
// and the 4 arbitrary bytes that end the permissions block. When the owner password is empty the
// user password takes its place, as in the RC4 revisions.
R6Values ComputeR6Values(std::string_view userPassword, std::string_view ownerPassword,
                         std::string_view fileKey, int32_t permissions, std::string_view salts,
                         std::string_view permsTail);

// Encrypts the data of one string or stream piece by piece: the outputs of Update and Finish, in
// order, are the bytes stored in the file.
class TDataCipher {
 public:
  virtual ~TDataCipher() = default;
  // Replaces `out` with the stored bytes that encrypting the next `size` bytes gives.
  virtual void Update(const char* data, size_t size, std::string& out) = 0;
  // Replaces `out` with the stored bytes that end the data.
  virtual void Finish(std::string& out) = 0;
};

class TPDFSecurity {
 public:
  // Computes the permission flags and, when the document is protected, the owner value and the
  // encryption key, from the document's properties and file identifier.
  explicit TPDFSecurity(TPDFDocument& document);

  TPDFKeyLength KeyLength() const { return keyLength_; }
  int32_t Permissions() const { return permissions_; }
  // The file key: 5 or 16 bytes for RC4, 32 for AES-256.
  const std::string& EncryptionKey() const { return key_; }
  // The RC4 revisions' /O value.
  const std::array<uint8_t, 32>& OValue() const { return oValue_; }

  // RC4 leaves empty data empty; AES-256 stores a fresh random IV before every string and stream,
  // and pads the data to whole blocks, so empty data takes 32 bytes.
  std::string EncryptString(std::string_view value, int objectNumber) const;
  void EncryptStream(std::string& data, int objectNumber) const;
  // The cipher for a stream of `size` bytes of object `objectNumber`; null when the data is
  // stored as it is (RC4 and no data).
  std::unique_ptr<TDataCipher> NewCipher(int objectNumber, uint64_t size) const;
  // How many bytes `size` bytes of data take once encrypted.
  uint64_t EncryptedSize(uint64_t size) const;

  // Writes the encryption dictionary as a new object and returns its number in `objectNumber`.
  void WriteEncryptionDictionary(int& objectNumber);

 private:
  TPDFDocument& document_;
  TPDFKeyLength keyLength_;
  int32_t permissions_ = 0;
  std::array<uint8_t, 32> oValue_{};
  std::string key_;
  std::string fileIdBytes_;
  R6Values r6_;
};

}  // namespace pdf
