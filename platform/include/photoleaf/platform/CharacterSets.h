// Windows character-set numbers, the code pages they stand for, the system's default character
// set (from the locale) and the conversion of code-page text to UTF-16. Recorded drawings and
// text requests name their characters this way, so the writer keeps the numbers and this header
// says what each one means on this system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A Windows character-set number (the byte a logical font carries).
using Charset = uint8_t;

inline constexpr Charset kAnsiCharset = 0;     // Western European, code page 1252
inline constexpr Charset kDefaultCharset = 1;  // "whatever the system uses": see ResolveCharset
inline constexpr Charset kSymbolCharset = 2;   // symbol fonts: codes are glyph positions
inline constexpr Charset kMacCharset = 77;
inline constexpr Charset kShiftJisCharset = 128;    // Japanese, 932
inline constexpr Charset kHangulCharset = 129;      // Korean, 949
inline constexpr Charset kJohabCharset = 130;       // Korean, 1361
inline constexpr Charset kGb2312Charset = 134;      // simplified Chinese, 936
inline constexpr Charset kBig5Charset = 136;        // traditional Chinese, 950
inline constexpr Charset kGreekCharset = 161;       // 1253
inline constexpr Charset kTurkishCharset = 162;     // 1254
inline constexpr Charset kVietnameseCharset = 163;  // 1258
inline constexpr Charset kHebrewCharset = 177;      // 1255
inline constexpr Charset kArabicCharset = 178;      // 1256
inline constexpr Charset kBalticCharset = 186;      // 1257
inline constexpr Charset kCyrillicCharset = 204;    // 1251
inline constexpr Charset kThaiCharset = 222;        // 874
inline constexpr Charset kEastEuropeCharset = 238;  // Central European, 1250
inline constexpr Charset kOemCharset = 255;

// The character sets whose coverage the font services report for each face, ascending.
inline constexpr Charset kReportedCharsets[] = {
    kAnsiCharset,   kSymbolCharset, kShiftJisCharset, kHangulCharset,     kGb2312Charset,
    kBig5Charset,   kGreekCharset,  kTurkishCharset,  kVietnameseCharset, kHebrewCharset,
    kArabicCharset, kBalticCharset, kCyrillicCharset, kThaiCharset,       kEastEuropeCharset,
};

// The Windows code page of a character set: 0 → 1252, 128 → 932, 204 → 1251 and so on; 77 →
// 10000 (Mac Roman). kDefaultCharset is resolved first; sets without a code page of their own
// (symbol, OEM, unknown numbers) give 1252, as desktop text conversion treats them.
int CodePageForCharset(Charset charset);

// Whether text in this character set is single-byte (every byte one character) rather than a
// double-byte code page where some bytes lead a two-byte character.
bool IsDoubleByteCharset(Charset charset);

// The character set a locale's text uses by default, from the language (and, for Chinese, the
// territory or script) of a POSIX locale name such as "ja_JP.UTF-8", "zh_TW", "sr_RS@latin" or
// "ru". "C", "POSIX", empty names and languages written in Western European letters give
// kAnsiCharset.
Charset CharsetForLocale(std::string_view localeName);

// The system's default character set: CharsetForLocale of the locale that governs character
// handling, taken from the environment the way setlocale(LC_CTYPE, "") does (LC_ALL, then
// LC_CTYPE, then LANG), so it is the same whether or not the program has called setlocale.
Charset SystemDefaultCharset();

// `charset`, with kDefaultCharset replaced by SystemDefaultCharset().
Charset ResolveCharset(Charset charset);

// Converts text in a Windows code page (1250–1258, 874, 932, 936, 949, 950, 1361, 10000; 1252 for
// anything unknown, as CodePageForCharset gives it) to UTF-16. Bytes the code page leaves
// undefined become U+FFFD, except that undefined bytes 0x80–0x9F of single-byte code pages stand
// for the C1 control of the same number, as desktop conversion gives them. A double-byte
// character cut off at the end of the text also becomes U+FFFD. Throws PlatformError only when
// the system cannot convert from the code page at all.
std::u16string DecodeCodePage(int codePage, std::string_view text);

}  // namespace platform
