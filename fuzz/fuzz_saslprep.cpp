// Fuzz target: passwords as typed, prepared by SASLprep for the AES-256 handler. Any bytes must
// give either prepared UTF-8 text, which SASLprep leaves as it is, or a fault that names a
// character of the text; the password check of every key length must agree with it and never
// read outside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/SaslPrep.h"
#include "pdf/TextString.h"
#include "photoleaf/pdf/Password.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const pdf::SaslPrepResult result = pdf::SaslPrep(text);
  using Fault = pdf::SaslPrepResult::Fault;
  const auto problem = pdf::PasswordProblem(text, pdf::klAES256);
  if (result.fault == Fault::kNone) {
    if (!pdf::DecodeUtf8(result.prepared)) __builtin_trap();
    const pdf::SaslPrepResult again = pdf::SaslPrep(result.prepared);
    if (again.fault != Fault::kNone || again.prepared != result.prepared) __builtin_trap();
    if (problem.has_value() != (result.prepared.empty() && !text.empty())) __builtin_trap();
  } else {
    if (!problem) __builtin_trap();
    if (result.fault != Fault::kNotUtf8 &&
        (result.character > 0x10FFFF || problem->character != pdf::EncodeUtf8(result.character) ||
         problem->codePoint != result.character)) {
      __builtin_trap();
    }
  }
  // The RC4 check takes any bytes too.
  const auto rc4 = pdf::PasswordProblem(text, pdf::kl128);
  if (rc4 && rc4->character.empty()) __builtin_trap();
  return 0;
}
