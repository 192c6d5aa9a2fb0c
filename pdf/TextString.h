// Text strings (document information and the like) are given as UTF-8 and written in one of the
// two forms a PDF text string can take, so that every reader shows the characters typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// PDFDocEncoding when every character has a code there (so ASCII stays byte for byte as typed),
// otherwise UTF-16BE with the byte-order mark FE FF. Input that is not valid UTF-8 is taken as
// already-encoded 8-bit bytes and returned unchanged, so no byte a caller passes is lost.
std::string EncodeTextString(std::string_view utf8);

// The PDFDocEncoding form of `utf8`, one byte per character. Input that is not valid UTF-8 is taken
// as already-encoded bytes and returned unchanged. When a character has no code there, returns
// nullopt and, when `missing` is given, stores that character in it.
std::optional<std::string> EncodePdfDocEncoding(std::string_view utf8, char32_t* missing = nullptr);

// The code points of UTF-8 text; nullopt for malformed input (overlong forms, surrogates, values
// beyond U+10FFFF, truncated sequences).
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text);

// One code point as UTF-8.
std::string EncodeUtf8(char32_t codePoint);

}  // namespace pdf
