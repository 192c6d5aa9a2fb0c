// SASLprep (RFC 4013, a profile of stringprep, RFC 3454): the form in which the AES-256 security
// handler (ISO 32000-2, algorithm 2.A) hashes a password, so that the same text typed in another
// normalization form, or with a different kind of space, opens the file all the same.
#pragma once

#include <string>
#include <string_view>

namespace pdf {

struct SaslPrepResult {
  enum class Fault {
    kNone,
    kNotUtf8,          // the input is not valid UTF-8
    kProhibited,       // a character SASLprep forbids (controls, private use, ...)
    kUnassigned,       // a code point unassigned in Unicode 3.2
    kMixedDirections,  // right-to-left text breaking the rule of RFC 3454, section 6
  };
  Fault fault = Fault::kNone;
  std::string prepared;    // UTF-8; set when fault is kNone
  char32_t character = 0;  // the character at fault: the first prohibited or unassigned one; for
                           // mixed directions the first left-to-right character, or else the
                           // first or last character when it is not a right-to-left one
};

// Maps (B.1 to nothing, C.1.2 to U+0020), normalizes with NFKC of Unicode 3.2, and checks the
// result as a stored string: prohibited characters, unassigned code points and the bidirectional
// rule all refuse it.
SaslPrepResult SaslPrep(std::string_view utf8);

}  // namespace pdf
