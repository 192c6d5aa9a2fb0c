// Number and string formatting as it appears in the file, independent of the process locale.
#include "pdf/Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "pdf/TextString.h"

namespace {

struct RealCase {
  double value;
  const char* written;
};

// Rounding goes to four decimal places and trailing zeros are dropped. Halves round away from
// zero: 1.03125 is exact in binary and gives "1.0313", not "1.0312". Anything that rounds to zero,
// -0.0 included, is written "0", never "-0".
const RealCase kRealCases[] = {
    {0.5, "0.5"},
    {300, "300"},
    {1.0 / 3, "0.3333"},
    {2.0 / 3, "0.6667"},
    {-1.25, "-1.25"},
    {12.30, "12.3"},
    {0.00005, "0.0001"},
    {0.00004, "0"},
    {-0.00004, "0"},
    {1000000, "1000000"},
    {595.2756, "595.2756"},
    {0, "0"},
    {-0.5, "-0.5"},
    {0.99996, "1"},
    {72, "72"},
    {-0.0, "0"},
    {9.99995, "10"},
    {-9.99995, "-10"},
    {1e20, "100000000000000000000"},
    {0.1 + 0.2, "0.3"},
    {1.03125, "1.0313"},
    {-1.03125, "-1.0313"},
};

// Both the default-locale test and the comma-locale test use this, so they check the same
// expectations.
void ExpectRealTable() {
  for (const RealCase& c : kRealCases) {
    EXPECT_EQ(pdf::FormatReal(c.value), c.written) << "value " << c.value;
  }
}

TEST(FormatReal, WritesTheTableOfValues) {
  ExpectRealTable();
}

// A comma decimal separator in the C or C++ locale must not reach the file.
TEST(FormatReal, IgnoresACommaLocale) {
  // If formatting followed this facet, it would write "0,5" and group large numbers as
  // "1.000.000".
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The previous global locale is kept here so it can be restored afterwards.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // setlocale returns null when the locale is not installed. The test still runs against the C++
  // locale and skips only once both locales are restored.
  const char* cLocale = std::setlocale(LC_ALL, "de_DE.UTF-8");
  ExpectRealTable();
  // With the facet's grouping of three, locale-aware output would put separators inside the padded
  // digits.
  EXPECT_EQ(pdf::PadInteger(1234567, 10), "0001234567");
  // This resets the C locale to "C", not to whatever it was before.
  std::setlocale(LC_ALL, "C");
  std::locale::global(previous);
  if (cLocale == nullptr)
    GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh makes it); only the "
                    "C++ locale was tried";
}

TEST(FormatReal, NonFiniteValuesBecomeZero) {
  EXPECT_EQ(pdf::FormatReal(std::numeric_limits<double>::infinity()), "0");
  EXPECT_EQ(pdf::FormatReal(std::numeric_limits<double>::quiet_NaN()), "0");
}

// The width is only a minimum: 123 at width 2 stays "123" and is never cut. The last case needs
// more than 32 bits.
TEST(PadInteger, PadsOnTheLeftOnly) {
  EXPECT_EQ(pdf::PadInteger(0, 10), "0000000000");
  EXPECT_EQ(pdf::PadInteger(15, 10), "0000000015");
  EXPECT_EQ(pdf::PadInteger(123, 2), "123");
  EXPECT_EQ(pdf::PadInteger(9999999999ULL, 10), "9999999999");
}

// The five special bytes are '(', ')', '\\', CR and LF. The size check counts seven input bytes
// plus three added backslashes, which gives 10. The last case is built with an explicit length so
// its NUL byte is kept, and it passes through unchanged.
TEST(EscapeString, EscapesOnlyTheFiveSpecialBytes) {
  EXPECT_EQ(pdf::EscapeString(""), "");
  EXPECT_EQ(pdf::EscapeString("a(b)c\\d"), "a\\(b\\)c\\\\d");
  EXPECT_EQ(pdf::EscapeString("a(b)c\\d").size(), 10u);
  EXPECT_EQ(pdf::EscapeString("x\r\ny"), "x\\r\\ny");
  EXPECT_EQ(pdf::EscapeString(std::string("\t\xE9\x00\x7F", 4)), std::string("\t\xE9\x00\x7F", 4));
}

// Each byte gives two upper-case hex digits, and a 16-bit word gives four, high byte first.
TEST(Hex, UpperCaseHighNibbleFirst) {
  EXPECT_EQ(pdf::ByteToHex(0x00), "00");
  EXPECT_EQ(pdf::ByteToHex(0xAF), "AF");
  EXPECT_EQ(pdf::WordToHex(0x0102), "0102");
  EXPECT_EQ(pdf::WordToHex(0xFEDC), "FEDC");
}

// Charsets 0, 1, 2 and 255 all map to 1252.
TEST(CharsetToCodePage, MapsTheCharacterSets) {
  const std::pair<int, int> table[] = {
      {0, 1252},   {1, 1252},   {2, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361},
      {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
      {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 1252}};
  for (const auto& [charset, codePage] : table) {
    EXPECT_EQ(pdf::CharsetToCodePage(charset), codePage) << charset;
  }
}

// When every character has a single-byte code, that code is used: the euro becomes 0xA0 and the em
// dash 0x84. Otherwise the whole string becomes UTF-16BE behind FE FF, so U+1F600 becomes D83D
// DE00. Input that is not valid UTF-8 is kept byte for byte.
TEST(TextString, PicksPdfDocEncodingOrUtf16) {
  const std::pair<std::string, std::string> table[] = {
      {"Report (final)", "Report (final)"},  // ASCII stays as typed
      {"", ""},
      {"\xC3\x89t\xC3\xA9", "\xC9t\xE9"},                    // Été in Latin-1 range
      {"\xE2\x82\xAC 5 \xE2\x80\x94 ok", "\xA0 5 \x84 ok"},  // euro and em dash
      {"\xCE\xA9", std::string("\xFE\xFF\x03\xA9", 4)},      // Omega: UTF-16BE with BOM
      {"a\xF0\x9F\x98\x80", std::string("\xFE\xFF\x00\x61\xD8\x3D\xDE\x00", 8)},  // surrogates
      {"\xC2\xAD", std::string("\xFE\xFF\x00\xAD", 4)},  // soft hyphen has no code
      {"\xFF\xFE raw", "\xFF\xFE raw"},                  // not UTF-8: bytes kept
      {"\xC3", "\xC3"},                                  // truncated sequence
  };
  for (const auto& [input, expected] : table) {
    EXPECT_EQ(pdf::EncodeTextString(input), expected) << input;
  }
}

}  // namespace
