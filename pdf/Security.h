// The standard security handler (ISO 32000-1, 7.6.3): revision 2 with a 40-bit key or revision 3
// with a 128-bit key, RC4 and MD5. One instance per generation holds the values computed when the
// generation starts and encrypts strings and streams for the object that contains them.
#pragma once

#include <array>
#include <cstdint>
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

class TPDFSecurity {
 public:
  // Computes the permission flags and, when the document is protected, the owner value and the
  // encryption key, from the document's properties and file identifier.
  explicit TPDFSecurity(TPDFDocument& document);

  int32_t Permissions() const { return permissions_; }
  const std::string& EncryptionKey() const { return key_; }
  const std::array<uint8_t, 32>& OValue() const { return oValue_; }

  std::string EncryptString(std::string_view value, int objectNumber) const;
  void EncryptStream(std::string& data, int objectNumber) const;

  // Writes the encryption dictionary as a new object and returns its number in `objectNumber`.
  void WriteEncryptionDictionary(int& objectNumber);

 private:
  TPDFDocument& document_;
  TPDFKeyLength keyLength_;
  int32_t permissions_ = 0;
  std::array<uint8_t, 32> oValue_{};
  std::string key_;
  std::string fileIdBytes_;
};

}  // namespace pdf
