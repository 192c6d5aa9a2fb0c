#include "Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "photoleaf/platform/CharacterSets.h"

namespace pdf {

namespace {

// Adds one unit in the last place of a decimal digit string; returns true on a carry out of the
// first digit.
bool IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// Any value, through strings; AppendReal uses it for values of 14 or more integer digits, where
// no digit after the point survives and nothing is rounded.
std::string FormatRealSlow(double value) {
  if (!std::isfinite(value) || value == 0.0) return "0";
  const bool negative = std::signbit(value);

  // 18 significant digits: one before the point and 17 after, in scientific form.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                              std::chars_format::scientific, 17);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t ePos = text.find('e');
  std::string digits;
  digits += text[0];
  digits += text.substr(2, ePos - 2);
  const int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());

  // Place the decimal point: integerDigits is how many digits stand before it.
  const int integerDigits = exponent + 1;
  std::string integerPart;
  std::string fraction;
  const int count = static_cast<int>(digits.size());
  if (integerDigits <= 0) {
    integerPart = "0";
    fraction = std::string(static_cast<size_t>(-integerDigits), '0') + digits;
  } else if (integerDigits >= count) {
    integerPart = digits + std::string(static_cast<size_t>(integerDigits - count), '0');
  } else {
    integerPart = digits.substr(0, static_cast<size_t>(integerDigits));
    fraction = digits.substr(static_cast<size_t>(integerDigits));
  }

  if (fraction.size() > 4) {
    const bool roundUp = fraction[4] >= '5';
    fraction.resize(4);
    if (roundUp) {
      std::string all = integerPart + fraction;
      if (IncrementDigits(all)) all.insert(all.begin(), '1');
      integerPart = all.substr(0, all.size() - 4);
      fraction = all.substr(all.size() - 4);
    }
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  const size_t firstNonZero = integerPart.find_first_not_of('0');
  integerPart = firstNonZero == std::string::npos ? "0" : integerPart.substr(firstNonZero);

  if (integerPart == "0" && fraction.empty()) return "0";
  std::string out = negative ? "-" : "";
  out += integerPart;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

}  // namespace

std::string FormatReal(double value) {
  std::string out;
  AppendReal(out, value);
  return out;
}

void AppendReal(std::string& out, double value) {
  if (!std::isfinite(value) || value == 0.0) {
    out += '0';
    return;
  }
  // Most numbers of a page are whole ten-thousandths already: pixels scaled by 3/4, halves. Below
  // 10^8 such a value lies within 10^-8 of its four-decimal form, which the general way below
  // then gives unchanged; written here from the integer, without the 18-digit expansion.
  if (std::fabs(value) < 1e8) {
    const double tenThousandths = value * 10000;
    if (tenThousandths == std::nearbyint(tenThousandths)) {
      const auto units = static_cast<uint64_t>(std::fabs(tenThousandths));
      if (units == 0) {
        out += '0';
        return;
      }
      if (value < 0) out += '-';
      char digits[24];
      auto end = std::to_chars(digits, digits + sizeof digits, units / 10000).ptr;
      out.append(digits, end);
      uint64_t fraction = units % 10000;
      if (fraction != 0) {
        int places = 4;
        while (fraction % 10 == 0) {
          fraction /= 10;
          --places;
        }
        char text[4];
        for (int i = places; i-- > 0; fraction /= 10)
          text[i] = static_cast<char>('0' + fraction % 10);
        out += '.';
        out.append(text, static_cast<size_t>(places));
      }
      return;
    }
  }
  // 18 significant digits: one before the point and 17 after, in scientific form.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, 17);
  const char* e = std::find(buffer, result.ptr, 'e');
  int exponent = 0;
  for (const char* p = e + 2; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  if (e[1] == '-') exponent = -exponent;
  // integerDigits is how many digits stand before the decimal point.
  const int integerDigits = exponent + 1;
  if (integerDigits >= 14) {
    out += FormatRealSlow(value);
    return;
  }
  if (integerDigits < -4) {  // below 0.00001: rounds to zero
    out += '0';
    return;
  }
  char digits[18];
  digits[0] = buffer[0];
  std::copy(buffer + 2, buffer + 19, digits + 1);

  // The value as whole digits and exactly four decimals, then rounded on the fifth decimal, which
  // is digit number integerDigits + 4 (0 to 17 here).
  const int whole = std::max(integerDigits, 0);
  char fixed[24];
  char* const fixedEnd = fixed + 1 + whole + 4;
  char* const first = fixed + 1;                   // fixed[0] takes a carry out of the first digit
  const int leadingZeros = whole - integerDigits;  // 0, or the zeros after the point
  std::fill(first, first + leadingZeros, '0');
  std::copy(digits, digits + (whole + 4 - leadingZeros), first + leadingZeros);
  char* begin = first;
  if (digits[integerDigits + 4] >= '5') {
    char* p = fixedEnd;
    while (p > first && *(p - 1) == '9') *--p = '0';
    if (p > first) {
      ++*(p - 1);
    } else {
      *--begin = '1';
    }
  }
  char* const point = fixedEnd - 4;
  char* fractionEnd = fixedEnd;
  while (fractionEnd > point && *(fractionEnd - 1) == '0') --fractionEnd;
  char* integerBegin = begin;
  while (integerBegin < point && *integerBegin == '0') ++integerBegin;
  if (integerBegin == point && fractionEnd == point) {
    out += '0';
    return;
  }
  if (std::signbit(value)) out += '-';
  if (integerBegin == point) {
    out += '0';
  } else {
    out.append(integerBegin, point);
  }
  if (fractionEnd > point) {
    out += '.';
    out.append(point, fractionEnd);
  }
}

bool IsPdfNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  int digits = 0;
  int points = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return false;
    }
  }
  return digits > 0 && points <= 1;
}

std::string PadInteger(uint64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  }
  return digits;
}

std::string EscapeString(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char c : bytes) {
    switch (c) {
      case '(':
        out += "\\(";
        break;
      case ')':
        out += "\\)";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string ByteToHex(uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string WordToHex(uint16_t value) {
  return ByteToHex(static_cast<uint8_t>(value >> 8)) +
         ByteToHex(static_cast<uint8_t>(value & 0xFF));
}

std::string BytesToLowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
  }
  return out;
}

int CharsetToCodePage(int charset) {
  // The default character set follows the system; ours is the Western (ANSI) set.
  if (charset == 1) charset = 0;
  if (charset < 0 || charset > 255) return 1252;
  return platform::CodePageForCharset(static_cast<platform::Charset>(charset));
}

}  // namespace pdf
