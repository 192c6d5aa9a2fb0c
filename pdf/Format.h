// Formatting of numbers and strings exactly as they appear in the file. Every real number the
// writer produces goes through FormatReal, every literal string through EscapeString; neither
// depends on the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pdf {

// Rounds to four decimals (halves away from zero, on the value's 18 significant decimal digits)
// and writes the shortest form: "0.5", "300", "0.3333", "-1.25"; a value that rounds to zero is
// "0". Infinite and NaN values, which PDF cannot express, are written as "0".
std::string FormatReal(double value);
// The same appended to `out`, without building a string of its own: for the content operators,
// where most of a page's numbers are written.
void AppendReal(std::string& out, double value);

// True for a number as PDF syntax writes it (ISO 32000-1, 7.3.3): an optional sign, then digits
// with at most one decimal point and at least one digit. No exponent, no spaces.
bool IsPdfNumber(std::string_view text);

// Decimal digits of value, padded on the left with "0" up to width; wider values are unchanged.
std::string PadInteger(uint64_t value, int width);

// Escapes a byte string for a PDF literal string: ( ) \ become \( \) \\, CR and LF become \r and
// \n; every other byte is copied unchanged.
std::string EscapeString(std::string_view bytes);

// The text with its ASCII letters upper-cased and every other byte unchanged, as face names are
// compared ("Marlett", "MARLETT").
std::string AsciiUpper(std::string_view text);

// Upper-case hexadecimal, high nibble first.
std::string ByteToHex(uint8_t value);
std::string WordToHex(uint16_t value);

// Lower-case hexadecimal of a byte string (file identifiers, encryption values).
std::string BytesToLowerHex(std::string_view bytes);

// Windows character set number to the code page used for its 8-bit text; 1 (the default character
// set) stands for the system's default, which on this platform is the Western set (1252).
int CharsetToCodePage(int charset);

}  // namespace pdf
