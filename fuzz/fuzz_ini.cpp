// Fuzz target: INI text, the settings files that people edit by hand. Parsing any bytes must keep
// them exactly; lookups must never read outside the text; setting a key must either be refused
// with nothing changed or read back after a save and a fresh parse, leaving every other value as
// it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/IniFile.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The names the application uses, in other letter cases too, and one that is never there.
const std::vector<std::pair<std::string, std::string>> kLookups = {
    {"Last", "FileName"}, {"Last", "Title"},      {"last", "SUBJECT"},     {"Last", "Author"},
    {"Last", "Keywords"}, {"Last", "Folder"},     {"Install", "DBFolder"}, {"install", "dbfolder"},
    {"A", "B"},           {"Nowhere", "Nothing"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const conversion::TIniFile original = conversion::TIniFile::Parse(text);
  if (original.Serialize() != text) __builtin_trap();

  std::vector<std::optional<std::string>> before;
  for (const auto& [section, key] : kLookups) {
    before.push_back(original.Value(section, key));
    const std::string read = original.ReadString(section, key, "default");
    if (before.back() && before.back()->compare(0, read.size(), read) != 0) __builtin_trap();
  }

  // What to set: a name of the table, or one taken from the input (which may be refused); the
  // value is the input's last bytes.
  const uint8_t selector = size > 0 ? data[0] : 0;
  std::string section = kLookups[selector % kLookups.size()].first;
  std::string key = kLookups[(selector / 16) % kLookups.size()].second;
  if ((selector & 0x80) != 0 && size > 1) key = std::string(text.substr(1, selector % 7 + 1));
  const std::string value(text.substr(size - std::min<size_t>(size, 40)));

  conversion::TIniFile edited = original;
  try {
    edited.SetValue(section, key, value);
  } catch (const std::invalid_argument&) {
    if (edited.Serialize() != text) __builtin_trap();
    return 0;
  }
  const conversion::TIniFile reread = conversion::TIniFile::Parse(edited.Serialize());
  if (reread.Value(section, key) != Trim(value)) __builtin_trap();
  for (size_t i = 0; i < kLookups.size(); ++i) {
    const auto& [otherSection, otherKey] = kLookups[i];
    if (SameName(otherSection, section) && SameName(otherKey, key)) continue;
    if (reread.Value(otherSection, otherKey) != before[i]) __builtin_trap();
  }
  return 0;
}
