// Text strings (document information and the like) are given as UTF-8 and written in one of the
// two forms a PDF text string can take, so that every reader shows the characters typed.
#pragma once

#include <string>
#include <string_view>

namespace pdf {

// PDFDocEncoding when every character has a code there (so ASCII stays byte for byte as typed),
// otherwise UTF-16BE with the byte-order mark FE FF. Input that is not valid UTF-8 is taken as
// already-encoded 8-bit bytes and returned unchanged, so no byte a caller passes is lost.
std::string EncodeTextString(std::string_view utf8);

}  // namespace pdf
