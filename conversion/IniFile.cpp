/*
 * Reads, edits and writes INI text kept as a list of lines, each holding its text and its own line
 * ending. Parse splits bytes into lines and records the byte-order mark and the first line break,
 * and Load reads a file whole and hands it to Parse. Value and SetValue classify every line again
 * on each call, so lines_ is the only state they share. Serialize joins texts and endings back in
 * order, and Save writes that text.
 */
#include "IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "photoleaf/platform/Ascii.h"
#include "photoleaf/platform/FileDescriptor.h"
#include "photoleaf/platform/ReplaceFile.h"

namespace conversion {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  return platform::EqualIgnoringAsciiCase(a, b);
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // trimmed
  size_t valueStart = 0;   // where the value begins: after "=" and the blanks that follow it
};

// Section and comment tests look at the trimmed line, but the key's "=" is found in the raw text,
// so valueStart is an offset into the untrimmed line that SetValue can cut at; "  a = b" gives
// name "a", valueStart 6 and value "b".
ParsedLine Classify(std::string_view text) {
  ParsedLine line;
  const std::string_view content = Trim(text);
  if (content.empty() || content.front() == ';' || content.front() == '#') return line;
  if (content.front() == '[') {
    const size_t close = content.find(']');
    line.kind = LineKind::Section;
    // "[Main]" has close 5, so the name is the 4 bytes after "["; without "]" the length is npos
    // and the name runs to the line's end.
    line.name = Trim(content.substr(1, close == std::string_view::npos ? close : close - 1));
    return line;
  }
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return line;
  line.kind = LineKind::Key;
  line.name = Trim(text.substr(0, equals));
  line.valueStart = equals + 1;
  while (line.valueStart < text.size() && IsBlank(text[line.valueStart])) ++line.valueStart;
  line.value = Trim(text.substr(line.valueStart));
  return line;
}

void CheckSectionName(std::string_view section) {
  if (section.empty() || Trim(section) != section || HasLineBreak(section) ||
      section.find(']') != std::string_view::npos) {
    throw std::invalid_argument("Invalid INI section name \"" + std::string(section) + "\"");
  }
}

void CheckKeyName(std::string_view key) {
  if (key.empty() || Trim(key) != key || HasLineBreak(key) ||
      key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '#' ||
      key.front() == '[') {
    throw std::invalid_argument("Invalid INI key name \"" + std::string(key) + "\"");
  }
}

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

using platform::FileDescriptor;

}  // namespace

// Only lead bytes are counted, since bytes of the form 10xxxxxx continue a character; cutting
// "aéb" (a, C3 A9, b) to 2 stops at "b" and keeps the 3 bytes of "aé".
std::string CutToCharacters(std::string_view text, size_t maxCharacters) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte of the current character
    if (characters == maxCharacters) return std::string(text.substr(0, i));
    ++characters;
  }
  return std::string(text);
}

// Lines split on "\n" only; a "\r" right before it moves into the line's ending, and a lone "\r"
// stays in the text. A last line without a break gets an empty ending, so Serialize returns the
// input byte for byte.
TIniFile TIniFile::Parse(std::string_view text) {
  TIniFile ini;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) {
    ini.bom_ = kBom;
    text.remove_prefix(kBom.size());
  }
  bool newlineSeen = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    Line line;
    if (end == std::string_view::npos) {
      line.text = text;
      text = {};
    } else {
      std::string_view body = text.substr(0, end);
      line.ending = "\n";
      if (!body.empty() && body.back() == '\r') {
        body.remove_suffix(1);
        line.ending = "\r\n";
      }
      line.text = body;
      text.remove_prefix(end + 1);
      // Only the first break found sets newline_; text with no break keeps the default "\n".
      if (!newlineSeen) {
        ini.newline_ = line.ending;
        newlineSeen = true;
      }
    }
    ini.lines_.push_back(std::move(line));
  }
  return ini;
}

TIniFile TIniFile::Load(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    // These errors mean there is no such file, which counts as an empty document; any other open
    // error throws.
    if (errno == ENOENT || errno == ENOTDIR) return TIniFile();
    ThrowErrno("open " + path.string());
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      // A read interrupted by a signal is retried rather than treated as a failure.
      if (errno == EINTR) continue;
      ThrowErrno("read " + path.string());
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return Parse(text);
}

// Every header decides inSection again, so a repeated section is searched too and the first
// matching key in file order wins; keys before any header never match.
std::optional<std::string> TIniFile::Value(std::string_view section, std::string_view key) const {
  bool inSection = false;
  for (const Line& line : lines_) {
    const ParsedLine parsed = Classify(line.text);
    if (parsed.kind == LineKind::Section) {
      inSection = SameName(parsed.name, section);
    } else if (parsed.kind == LineKind::Key && inSection && SameName(parsed.name, key)) {
      return std::string(parsed.value);
    }
  }
  return std::nullopt;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  const std::optional<std::string> value = Value(section, key);
  if (!value) return std::string(defaultValue);
  return CutToCharacters(*value, kIniMaxValueLength);
}

void TIniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  // Every check comes before any change, so a throw leaves lines_ as it was.
  CheckSectionName(section);
  CheckKeyName(key);
  if (HasLineBreak(value)) {
    throw std::invalid_argument("An INI value cannot hold a line break");
  }

  // The first occurrence is the one reads find, so that is the one to change. A new key goes
  // after the last key of the first section of that name (or right after its header).
  std::optional<size_t> insertAfter;
  bool inSection = false;
  bool inFirstSection = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const ParsedLine parsed = Classify(lines_[i].text);
    if (parsed.kind == LineKind::Section) {
      inSection = SameName(parsed.name, section);
      // Once insertAfter is set, later sections of the same name are still searched for the key
      // but never receive a new one.
      inFirstSection = inSection && !insertAfter;
      if (inFirstSection) insertAfter = i;
    } else if (parsed.kind == LineKind::Key && inSection) {
      if (SameName(parsed.name, key)) {
        // The text up to valueStart is kept, so the key's spelling and the blanks around "=" stay;
        // only the old value and its trailing blanks are replaced.
        lines_[i].text = lines_[i].text.substr(0, parsed.valueStart) + std::string(value);
        return;
      }
      if (inFirstSection) insertAfter = i;
    }
  }

  Line keyLine{std::string(key) + "=" + std::string(value), newline_};
  if (insertAfter) {
    Line& previous = lines_[*insertAfter];
    // A line without a break would otherwise run straight into the added key.
    if (previous.ending.empty()) previous.ending = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insertAfter) + 1,
                  std::move(keyLine));
    return;
  }
  if (!lines_.empty()) {
    if (lines_.back().ending.empty()) lines_.back().ending = newline_;
    // A blank line is added to separate the new section from text above it, unless the last line
    // is already blank.
    if (!Trim(lines_.back().text).empty()) lines_.push_back(Line{"", newline_});
  }
  lines_.push_back(Line{"[" + std::string(section) + "]", newline_});
  lines_.push_back(std::move(keyLine));
}

std::string TIniFile::Serialize() const {
  std::string text = bom_;
  for (const Line& line : lines_) {
    text += line.text;
    text += line.ending;
  }
  return text;
}

void TIniFile::Save(const std::filesystem::path& path) const {
  // Settings are small and hard to retype: they reach the disk before they replace the old file.
  platform::FileReplacement file(path.string(), {.flushToDisk = true});
  // The old file is replaced only by Commit, which runs after the whole text is written; a write
  // error throws before it is reached.
  if (const std::error_code error = platform::WriteAll(file.Descriptor(), Serialize())) {
    throw std::system_error(error, "write " + file.TemporaryPath());
  }
  file.Commit();
}

}  // namespace conversion
