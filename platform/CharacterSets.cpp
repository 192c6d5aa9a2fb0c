// Character sets, code pages, the locale's default character set and code-page conversion over
// the C library's iconv.
#include "photoleaf/platform/CharacterSets.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "photoleaf/platform/Ascii.h"
#include "photoleaf/platform/PlatformError.h"

namespace platform {

namespace {

// Every character set with a code page of its own, the name iconv knows that code page by, and
// whether some of its characters take two bytes. Anything not listed is read as 1252.
struct CodePageRow {
  Charset charset;
  int codePage;
  const char* iconvName;
  bool doubleByte;
};

// RowForCharset and RowForCodePage fall back to kCodePages[0], so the 1252 row must stay first.
// Each charset and each code page appears in exactly one row, so the linear searches find at most
// one match.
constexpr CodePageRow kCodePages[] = {
    {kAnsiCharset, 1252, "CP1252", false},    {kMacCharset, 10000, "MACINTOSH", false},
    {kShiftJisCharset, 932, "CP932", true},   {kHangulCharset, 949, "CP949", true},
    {kJohabCharset, 1361, "JOHAB", true},     {kGb2312Charset, 936, "CP936", true},
    {kBig5Charset, 950, "CP950", true},       {kGreekCharset, 1253, "CP1253", false},
    {kTurkishCharset, 1254, "CP1254", false}, {kVietnameseCharset, 1258, "CP1258", false},
    {kHebrewCharset, 1255, "CP1255", false},  {kArabicCharset, 1256, "CP1256", false},
    {kBalticCharset, 1257, "CP1257", false},  {kCyrillicCharset, 1251, "CP1251", false},
    {kThaiCharset, 874, "CP874", false},      {kEastEuropeCharset, 1250, "CP1250", false},
};

// Compares the charset exactly as given; the public functions pass it through ResolveCharset first
// so that the default charset is mapped through the locale rather than falling through to the 1252
// row.
const CodePageRow& RowForCharset(Charset charset) {
  for (const CodePageRow& row : kCodePages) {
    if (row.charset == charset) return row;
  }
  return kCodePages[0];
}

const CodePageRow& RowForCodePage(int codePage) {
  for (const CodePageRow& row : kCodePages) {
    if (row.codePage == codePage) return row;
  }
  return kCodePages[0];
}

}  // namespace

// Example: kDefaultCharset with LANG=ko_KR.UTF-8 resolves to kHangulCharset and so to 949; the
// environment is read again on every call.
int CodePageForCharset(Charset charset) {
  return RowForCharset(ResolveCharset(charset)).codePage;
}

// True only for the 932, 949, 1361, 936 and 950 rows; an unlisted charset reads as 1252 and so as
// single-byte.
bool IsDoubleByteCharset(Charset charset) {
  return RowForCharset(ResolveCharset(charset)).doubleByte;
}

// Only the language, territory and modifier decide; the codeset is ignored, so "ru_RU.UTF-8" still
// gives kCyrillicCharset. Unknown languages and names such as "C" or "POSIX" end at kAnsiCharset.
Charset CharsetForLocale(std::string_view localeName) {
  // language[_territory][.codeset][@modifier]
  const std::string name = AsciiLower(localeName);
  const size_t languageEnd = name.find_first_of("_.@");
  const std::string language = name.substr(0, languageEnd);
  std::string territory;
  if (languageEnd != std::string::npos && name[languageEnd] == '_') {
    const size_t end = name.find_first_of(".@", languageEnd + 1);
    // Example: "zh_TW.Big5" lowers to "zh_tw.big5"; languageEnd is 2 and end is 5, so territory is
    // substr(3, 2) = "tw". Without a '.' or '@' the npos length takes the rest of the name.
    territory =
        name.substr(languageEnd + 1, end == std::string::npos ? end : end - languageEnd - 1);
  }
  const size_t at = name.find('@');
  // The modifier runs to the end of the name, so "sr_RS@latin" gives "latin" and so
  // kEastEuropeCharset.
  const std::string modifier = at == std::string::npos ? "" : name.substr(at + 1);

  const auto is = [&language](std::initializer_list<const char*> languages) {
    for (const char* l : languages) {
      if (language == l) return true;
    }
    return false;
  };
  if (is({"ja"})) return kShiftJisCharset;
  if (is({"ko"})) return kHangulCharset;
  // Chinese counts as traditional for the Taiwan, Hong Kong and Macau territories or the "hant"
  // modifier, otherwise as simplified.
  if (is({"zh"})) {
    const bool traditional =
        territory == "tw" || territory == "hk" || territory == "mo" || modifier == "hant";
    return traditional ? kBig5Charset : kGb2312Charset;
  }
  if (is({"el"})) return kGreekCharset;
  if (is({"tr", "az", "uz"})) return modifier == "cyrillic" ? kCyrillicCharset : kTurkishCharset;
  if (is({"vi"})) return kVietnameseCharset;
  if (is({"he", "iw", "yi"})) return kHebrewCharset;
  if (is({"ar", "fa", "ur", "ps", "sd", "ug", "ckb"})) return kArabicCharset;
  if (is({"lt", "lv", "et", "ltg"})) return kBalticCharset;
  if (is({"sr"})) return modifier == "latin" ? kEastEuropeCharset : kCyrillicCharset;
  if (is({"ru", "uk", "be", "bg", "mk", "kk", "ky", "tg", "tt", "mn", "ba", "cv", "os", "ce",
          "sah"})) {
    return kCyrillicCharset;
  }
  if (is({"th"})) return kThaiCharset;
  if (is({"cs", "sk", "pl", "hu", "sl", "hr", "bs", "ro", "sq", "hsb", "dsb", "szl"})) {
    return kEastEuropeCharset;
  }
  return kAnsiCharset;
}

// The variables are checked in the order of POSIX precedence, and the first one that is set and
// non-empty decides, so LC_ALL=C overrides LANG=ja_JP and yields kAnsiCharset.
Charset SystemDefaultCharset() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return CharsetForLocale(value);
  }
  return kAnsiCharset;
}

// Only kDefaultCharset is replaced; every other value passes through unchanged, even one with no
// row.
Charset ResolveCharset(Charset charset) {
  return charset == kDefaultCharset ? SystemDefaultCharset() : charset;
}

namespace {

// Unlisted code pages take the 1252 row, so a code page such as 437 is converted as CP1252.
const char* IconvName(int codePage) {
  return RowForCodePage(codePage).iconvName;
}

bool IsSingleByteCodePage(int codePage) {
  return !RowForCodePage(codePage).doubleByte;
}

// Owns one iconv descriptor that converts from the code page to UTF-16LE. Copying is deleted
// because the destructor closes the descriptor and a copy would close it twice. Construction
// throws PlatformError when iconv_open fails.
class Converter {
 public:
  explicit Converter(int codePage) : handle_(iconv_open("UTF-16LE", IconvName(codePage))) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw PlatformError(std::string("The system cannot convert text from code page ") +
                          IconvName(codePage) + ".");
    }
  }
  ~Converter() { iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t Handle() const { return handle_; }

 private:
  iconv_t handle_;
};

// Joins each pair of output bytes, low byte first, into one UTF-16 code unit; surrogate pairs pass
// through as two units.
void AppendUtf16Le(std::u16string& out, const char* bytes, size_t count) {
  for (size_t i = 0; i + 1 < count; i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
}

}  // namespace

// Output is capped at 256 bytes per iconv call. E2BIG only means the buffer filled, so the loop
// appends what was written and calls again from where iconv stopped.
std::u16string DecodeCodePage(int codePage, std::string_view text) {
  const Converter converter(codePage);
  const bool singleByte = IsSingleByteCodePage(codePage);
  std::u16string out;
  out.reserve(text.size());
  char buffer[256];
  // The converters of code pages with combining marks (1255, 1258) hold a letter back until they
  // know no mark follows; this writes out what is held and starts afresh.
  const auto flush = [&] {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(converter.Handle(), nullptr, nullptr, &outPtr, &outLeft);
    AppendUtf16Le(out, buffer, sizeof buffer - outLeft);
  };
  // iconv takes a non-const input pointer but only reads through it.
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t result = iconv(converter.Handle(), &in, &inLeft, &outPtr, &outLeft);
    AppendUtf16Le(out, buffer, sizeof buffer - outLeft);
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // An undefined byte (EILSEQ) or a double-byte character cut short (EINVAL): one replacement
    // for the byte, then go on after it.
    flush();
    const auto byte = static_cast<unsigned char>(*in);
    if (codePage == 936 && byte == 0x80) {
      out.push_back(u'\u20AC');  // Windows's 936 has the euro sign as a single byte
    } else {
      // On single-byte pages an undefined byte in 0x80–0x9F becomes the C1 control of the same
      // value, so 0x81 in CP1252 gives U+0081; every other failing byte gives U+FFFD.
      out.push_back(singleByte && byte >= 0x80 && byte <= 0x9F ? char16_t{byte} : u'\uFFFD');
    }
    ++in;
    --inLeft;
  }
  // Writes out any letter still held back at the end of the input.
  flush();
  return out;
}

}  // namespace platform
