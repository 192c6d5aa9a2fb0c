// A small INI reader and writer for settings files that people also edit by hand. Lookups
// behave like Windows profile files: section and key names match without regard to ASCII letter
// case, values are trimmed of surrounding blanks, and the first occurrence of a key wins. Writing
// a value rewrites only the line that holds it (or adds one); comments, other sections, unknown
// lines, line endings and a byte-order mark are kept byte for byte.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace conversion {

// Longest value, in characters, that a read hands back; longer values are cut.
inline constexpr size_t kIniMaxValueLength = 2047;

class TIniFile {
 public:
  TIniFile() = default;

  // Any bytes are accepted; lines that are neither a section header, a "key=value" pair, a
  // comment (";" or "#") nor blank are kept and otherwise ignored.
  static TIniFile Parse(std::string_view text);
  // The file's contents; an empty document when there is no file at `path`. Throws
  // std::system_error when the file exists but cannot be read.
  static TIniFile Load(const std::filesystem::path& path);

  // The trimmed value, or nullopt when the section or the key is missing. Keys written before
  // the first section header belong to no section.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // The value cut to kIniMaxValueLength characters, or `defaultValue` when missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;

  // Sets a value so that Value() gives it back trimmed. The line of the key keeps its spelling
  // and layout up to the value; a new key goes after the last key of its section, a new section
  // at the end. Throws std::invalid_argument, changing nothing, for a name that could not be
  // read back (empty, surrounding blanks, line breaks, "]" in a section, "=" in a key, a key
  // starting like a comment or a header) and for a value holding a line break.
  void SetValue(std::string_view section, std::string_view key, std::string_view value);

  std::string Serialize() const;
  // Replaces the file at `path` (or the file a link there points to) in one step: the text goes
  // to a temporary file beside it, flushed to the disk, which is then renamed over it, so a crash
  // or a power failure leaves either the old or the new file. An existing file keeps its
  // permissions. Throws std::system_error.
  void Save(const std::filesystem::path& path) const;

 private:
  struct Line {
    std::string text;    // without its line break
    std::string ending;  // "\n", "\r\n", or empty for a last line without one
  };

  std::string bom_;
  std::vector<Line> lines_;
  std::string newline_ = "\n";  // used for added lines: the file's own first line break
};

// Cuts `text` after `maxCharacters` UTF-8 characters, never inside one.
std::string CutToCharacters(std::string_view text, size_t maxCharacters);

}  // namespace conversion
