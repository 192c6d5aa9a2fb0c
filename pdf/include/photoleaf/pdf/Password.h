// Checking a password before a protected document is started. Passwords are given as UTF-8, and
// what a password may hold depends on the security handler:
//  - RC4 (kl40, kl128; ISO 32000-1, 7.6.3.3) hashes the PDFDocEncoding form of the text, which is
//    what readers hand it, so only characters with a PDFDocEncoding code can be part of one. Text
//    that is not valid UTF-8 is taken as raw bytes and is always accepted.
//  - AES-256 (klAES256; ISO 32000-2, algorithm 2.A) hashes the UTF-8 text prepared by SASLprep
//    (RFC 4013): any language's letters may be used, but not control or private-use characters,
//    code points unassigned in Unicode 3.2, right-to-left text mixed with left-to-right text, or
//    text that is not UTF-8. A password made only of characters SASLprep leaves out (soft hyphens,
//    zero-width spaces) is refused too: it would protect the file with the empty password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "photoleaf/pdf/Types.h"

namespace pdf {

enum class TPasswordFault {
  kNoPdfDocEncoding,      // RC4: a character without a PDFDocEncoding code
  kProhibited,            // AES-256: a character SASLprep forbids
  kUnassigned,            // AES-256: a code point unassigned in Unicode 3.2
  kMixedDirections,       // AES-256: right-to-left text breaking the bidirectional rule
  kNotUtf8,               // AES-256: the text is not valid UTF-8
  kOnlyIgnoredCharacters  // AES-256: nothing is left once SASLprep has left characters out
};

struct TPasswordProblem {
  TPasswordFault fault;
  // The character at fault, as UTF-8; empty for kNotUtf8 and kOnlyIgnoredCharacters. For mixed
  // directions: the first left-to-right character, or else the first or last character of the
  // text when it is not a right-to-left one.
  std::string character;
  char32_t codePoint = 0;  // the same character's code point; 0 when there is none
};

// Why `password` cannot protect a document with the handler of `keyLength`; nullopt when it can.
// TPDFDocument::SetUserPassword, SetOwnerPassword and StartGeneration refuse exactly these.
std::optional<TPasswordProblem> PasswordProblem(std::string_view password, TPDFKeyLength keyLength);

// The first character of `password` that the handler of `keyLength` cannot take, as UTF-8, for a
// message; nullopt when the password can be used. For a fault that lies in the text as a whole
// (AES-256: not UTF-8, or only ignored characters) it is the empty string.
std::optional<std::string> UnencodablePasswordCharacter(std::string_view password,
                                                        TPDFKeyLength keyLength = kl40);

}  // namespace pdf
