/*
 * Translates between encryption choices and their text names through one shared table, so both
 * directions agree; names are matched without regard to ASCII letter case.
 */
#include "photoleaf/conversion/Encryption.h"

#include "photoleaf/platform/Ascii.h"

namespace conversion {

namespace {

constexpr struct {
  TEncryption encryption;
  const char* name;
} kNames[] = {
    {TEncryption::Rc4_40, "rc4-40"},
    {TEncryption::Rc4_128, "rc4-128"},
    {TEncryption::Aes256, "aes-256"},
};

}  // namespace

const char* EncryptionName(TEncryption encryption) {
  for (const auto& entry : kNames) {
    if (entry.encryption == encryption) return entry.name;
  }
  // A value missing from the table is named like the first entry, "rc4-40".
  return kNames[0].name;
}

std::optional<TEncryption> EncryptionFromName(std::string_view name) {
  for (const auto& entry : kNames) {
    if (platform::EqualIgnoringAsciiCase(name, entry.name)) return entry.encryption;
  }
  return std::nullopt;
}

}  // namespace conversion
