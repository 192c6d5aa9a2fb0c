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

int CodePageForCharset(Charset charset) {
  switch (ResolveCharset(charset)) {
    case kMacCharset:
      return 10000;
    case kShiftJisCharset:
      return 932;
    case kHangulCharset:
      return 949;
    case kJohabCharset:
      return 1361;
    case kGb2312Charset:
      return 936;
    case kBig5Charset:
      return 950;
    case kGreekCharset:
      return 1253;
    case kTurkishCharset:
      return 1254;
    case kVietnameseCharset:
      return 1258;
    case kHebrewCharset:
      return 1255;
    case kArabicCharset:
      return 1256;
    case kBalticCharset:
      return 1257;
    case kCyrillicCharset:
      return 1251;
    case kThaiCharset:
      return 874;
    case kEastEuropeCharset:
      return 1250;
    default:
      return 1252;
  }
}

bool IsDoubleByteCharset(Charset charset) {
  switch (ResolveCharset(charset)) {
    case kShiftJisCharset:
    case kHangulCharset:
    case kJohabCharset:
    case kGb2312Charset:
    case kBig5Charset:
      return true;
    default:
      return false;
  }
}

Charset CharsetForLocale(std::string_view localeName) {
  // language[_territory][.codeset][@modifier]
  const std::string name = AsciiLower(localeName);
  const size_t languageEnd = name.find_first_of("_.@");
  const std::string language = name.substr(0, languageEnd);
  std::string territory;
  if (languageEnd != std::string::npos && name[languageEnd] == '_') {
    const size_t end = name.find_first_of(".@", languageEnd + 1);
    territory =
        name.substr(languageEnd + 1, end == std::string::npos ? end : end - languageEnd - 1);
  }
  const size_t at = name.find('@');
  const std::string modifier = at == std::string::npos ? "" : name.substr(at + 1);

  const auto is = [&language](std::initializer_list<const char*> languages) {
    for (const char* l : languages) {
      if (language == l) return true;
    }
    return false;
  };
  if (is({"ja"})) return kShiftJisCharset;
  if (is({"ko"})) return kHangulCharset;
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

Charset SystemDefaultCharset() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return CharsetForLocale(value);
  }
  return kAnsiCharset;
}

Charset ResolveCharset(Charset charset) {
  return charset == kDefaultCharset ? SystemDefaultCharset() : charset;
}

namespace {

const char* IconvName(int codePage) {
  switch (codePage) {
    case 874:
      return "CP874";
    case 932:
      return "CP932";
    case 936:
      return "CP936";
    case 949:
      return "CP949";
    case 950:
      return "CP950";
    case 1250:
      return "CP1250";
    case 1251:
      return "CP1251";
    case 1253:
      return "CP1253";
    case 1254:
      return "CP1254";
    case 1255:
      return "CP1255";
    case 1256:
      return "CP1256";
    case 1257:
      return "CP1257";
    case 1258:
      return "CP1258";
    case 1361:
      return "JOHAB";
    case 10000:
      return "MACINTOSH";
    default:
      return "CP1252";
  }
}

bool IsSingleByteCodePage(int codePage) {
  return codePage != 932 && codePage != 936 && codePage != 949 && codePage != 950 &&
         codePage != 1361;
}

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

void AppendUtf16Le(std::u16string& out, const char* bytes, size_t count) {
  for (size_t i = 0; i + 1 < count; i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
}

}  // namespace

std::u16string DecodeCodePage(int codePage, std::string_view text) {
  const Converter converter(codePage);
  const bool singleByte = IsSingleByteCodePage(codePage);
  std::u16string out;
  out.reserve(text.size());
  char buffer[256];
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
    const auto byte = static_cast<unsigned char>(*in);
    if (codePage == 936 && byte == 0x80) {
      out.push_back(u'\u20AC');  // Windows's 936 has the euro sign as a single byte
    } else {
      out.push_back(singleByte && byte >= 0x80 && byte <= 0x9F ? char16_t{byte} : u'\uFFFD');
    }
    ++in;
    --inLeft;
    iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace platform
