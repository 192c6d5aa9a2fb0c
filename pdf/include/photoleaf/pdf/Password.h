// Checking a password before a protected document is started. Passwords are given as UTF-8; the
// RC4 security handler (ISO 32000-1, 7.6.3.3) hashes their PDFDocEncoding form, which is what
// readers hand it, so only characters with a PDFDocEncoding code can be part of one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pdf {

// The first character of `password` that has no PDFDocEncoding code, as UTF-8, for a message;
// nullopt when the password can be used. Text that is not valid UTF-8 is taken as raw bytes and
// is always accepted. TPDFDocument::SetUserPassword and SetOwnerPassword refuse exactly the
// passwords for which this returns a character.
std::optional<std::string> UnencodablePasswordCharacter(std::string_view password);

}  // namespace pdf
