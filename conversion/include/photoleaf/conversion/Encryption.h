// The kinds of encryption a protected document can have, by the names the command line and the
// settings file use for them.
#pragma once

#include <optional>
#include <string_view>

namespace conversion {

enum class TEncryption {
  Rc4_40,   // "rc4-40": RC4 with a 40-bit key, what every PDF reader has opened since PDF 1.1
  Rc4_128,  // "rc4-128": RC4 with a 128-bit key (PDF 1.4)
  Aes256,   // "aes-256": AES with a 256-bit key (PDF 1.7 extension level 8, PDF 2.0)
};

inline constexpr TEncryption kDefaultEncryption = TEncryption::Rc4_40;

// "rc4-40", "rc4-128" or "aes-256".
const char* EncryptionName(TEncryption encryption);

// The kind a name stands for (exactly as EncryptionName writes it); nullopt for any other text.
std::optional<TEncryption> EncryptionFromName(std::string_view name);

}  // namespace conversion
