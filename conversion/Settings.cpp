/*
 * Finds the folder that holds the program's settings and keeps the last used values in an INI file
 * there. The data folder comes from the install file beside the executable when that file names
 * one. Otherwise it is a fixed folder below the user's documents folder, which is found through
 * the XDG user-dirs file and HOME; each load and save works it out anew. Loading falls back to
 * defaults for a missing file, key or unknown value. Saving reads the existing file, lets a
 * callback set values, makes the folder and writes, turning any failure into a TSettingsError that
 * names the file.
 */
#include "photoleaf/conversion/Settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "IniFile.h"

namespace conversion {

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigFile = "Config.ini";
constexpr const char* kInstallFile = "Install.ini";
constexpr const char* kInstallSection = "Install";
constexpr const char* kDataFolderKey = "DBFolder";
constexpr const char* kDataFolderBelowDocuments = "Velmora/Pictabind/";

constexpr const char* kLastSection = "Last";
constexpr const char* kFileNameKey = "FileName";
constexpr const char* kTitleKey = "Title";
constexpr const char* kSubjectKey = "Subject";
constexpr const char* kAuthorKey = "Author";
constexpr const char* kKeywordsKey = "Keywords";
constexpr const char* kFolderKey = "Folder";
constexpr const char* kLayoutKey = "PageLayout";
constexpr const char* kAutoRotateKey = "AutoRotate";
constexpr const char* kEncryptionKey = "Encryption";

constexpr const char* kDefaultFileName = "Test.pdf";
constexpr const char* kDefaultTitle = "My First PDF";
constexpr const char* kDefaultSubject = "Convert JPG to PDF";
constexpr const char* kDefaultAuthor = "Velmora Software Ltd";
constexpr const char* kDefaultKeywords = "Convert JPG to PDF";

// An empty folder stays empty rather than becoming the root "/".
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// A lone "/" is kept: "/a//" gives "/a", but "/" stays the root.
std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Only the first "%s" is replaced; a pattern without one comes back unchanged.
std::string Substitute(std::string_view pattern, std::string_view argument) {
  std::string text(pattern);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

// A settings file that is missing or cannot be read gives the defaults.
TIniFile LoadOrEmpty(const fs::path& path) {
  // Only std::system_error is turned into an empty file; any other exception from loading passes
  // through.
  try {
    return TIniFile::Load(path);
  } catch (const std::system_error&) {
    return TIniFile();
  }
}

// Uses HOME when it is set and non-empty, otherwise the password entry of the real user id; the
// result is empty when neither gives a folder.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit, and 16384 bytes is used then.
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr && result->pw_dir != nullptr) {
    return result->pw_dir;
  }
  return {};
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// The XDG_DOCUMENTS_DIR line of a user-dirs.dirs file: XDG_DOCUMENTS_DIR="$HOME/Documents" or an
// absolute path in double quotes, with backslash escapes. The last valid line wins, as in the
// shell that the file is written for.
std::optional<std::string> DocumentsFromUserDirs(std::string_view text, const std::string& home) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is taken whole.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    SkipBlanks(line);
    constexpr std::string_view kName = "XDG_DOCUMENTS_DIR";
    if (!StartsWith(line, kName)) continue;
    line.remove_prefix(kName.size());
    SkipBlanks(line);
    if (!StartsWith(line, "=")) continue;
    line.remove_prefix(1);
    SkipBlanks(line);
    if (!StartsWith(line, "\"")) continue;
    line.remove_prefix(1);
    bool belowHome = false;
    if (StartsWith(line, "$HOME")) {
      line.remove_prefix(5);
      belowHome = true;
      if (StartsWith(line, "/")) {
        line.remove_prefix(1);
      } else if (!StartsWith(line, "\"")) {
        continue;
      }
    } else if (!StartsWith(line, "/")) {
      continue;
    }
    std::string value;
    bool closed = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') {
        closed = true;
        break;
      }
      // A backslash takes the next character literally, so an escaped quote does not close the
      // value; a lone backslash at the end is kept.
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    if (!closed) continue;
    if (belowHome) value = value.empty() ? home : home + "/" + value;
    found = WithoutTrailingSlashes(value);
  }
  return found;
}

// The file's text; empty when it is missing or unreadable.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Read from the Linux /proc link; empty when that fails, otherwise ending in a slash.
std::string ExecutableFolder() {
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !executable.has_parent_path()) return {};
  return WithSlash(executable.parent_path().string());
}

std::string UserDocumentsFolder() {
  const std::string home = WithoutTrailingSlashes(HomeFolder());
  if (home.empty()) return {};
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const fs::path configFolder = configHome != nullptr && configHome[0] == '/'
                                    ? fs::path(configHome)
                                    : fs::path(home) / ".config";
  const std::optional<std::string> documents =
      DocumentsFromUserDirs(ReadWholeFile(configFolder / "user-dirs.dirs"), home);
  // Without a valid line, the documents folder is taken to be home + "/Documents"; the result is
  // empty only when no home is known.
  return documents ? *documents : home + "/Documents";
}

// Example: with the program in /opt/p/ and the key set to "data", the result is "/opt/p/data/"; an
// absolute value is used as given. The result always ends in a slash unless it is empty, which
// happens only when neither a documents folder nor the executable folder is known.
std::string TSettings::GetDataFolder() const {
  const std::string documents = UserDocumentsFolder();
  const std::string fallback = documents.empty() ? WithSlash(executableFolder_)
                                                 : WithSlash(documents) + kDataFolderBelowDocuments;
  // Without an executable folder there is no install file to look in.
  if (executableFolder_.empty()) return fallback;
  const TIniFile install = LoadOrEmpty(fs::path(executableFolder_) / kInstallFile);
  const std::string folder = install.ReadString(kInstallSection, kDataFolderKey, "");
  // An empty value would put the settings in whatever the current folder happens to be, and a
  // relative one likewise: both are taken as the installer meant them, from the program's folder.
  if (folder.empty()) return fallback;
  if (fs::path(folder).is_relative()) return WithSlash(WithSlash(executableFolder_) + folder);
  return WithSlash(folder);
}

std::string TSettings::GetConfigFileName() const {
  return GetDataFolder() + kConfigFile;
}

TLastSettings TSettings::LoadSettings() const {
  const std::string dataFolder = GetDataFolder();
  const TIniFile config = LoadOrEmpty(dataFolder + kConfigFile);
  TLastSettings values;
  // Each key falls back on its own, and the default output file lies in the data folder.
  values.FileName = config.ReadString(kLastSection, kFileNameKey, dataFolder + kDefaultFileName);
  values.Title = config.ReadString(kLastSection, kTitleKey, kDefaultTitle);
  values.Subject = config.ReadString(kLastSection, kSubjectKey, kDefaultSubject);
  values.Author = config.ReadString(kLastSection, kAuthorKey, kDefaultAuthor);
  values.Keywords = config.ReadString(kLastSection, kKeywordsKey, kDefaultKeywords);
  const std::string layout = config.ReadString(kLastSection, kLayoutKey, "");
  // Names are matched ignoring case; an unknown one keeps the default of TLastSettings.
  values.Layout = PictureLayoutFromName(layout).value_or(values.Layout);
  const std::string autoRotate = config.ReadString(kLastSection, kAutoRotateKey, "");
  // Only exactly "0" or "1" is accepted; anything else keeps the default.
  if (autoRotate == "0" || autoRotate == "1") values.AutoRotate = autoRotate == "1";
  const std::string encryption = config.ReadString(kLastSection, kEncryptionKey, "");
  // When EncryptionFromName yields no value, the default stays.
  values.Encryption = EncryptionFromName(encryption).value_or(values.Encryption);
  return values;
}

// Every key of the Last section except Folder is written; Write loads the file first, so Folder
// and any other keys survive.
void TSettings::SaveSettings(const TLastSettings& values) const {
  Write([&](TIniFile& config) {
    config.SetValue(kLastSection, kFileNameKey, values.FileName);
    config.SetValue(kLastSection, kTitleKey, values.Title);
    config.SetValue(kLastSection, kSubjectKey, values.Subject);
    config.SetValue(kLastSection, kAuthorKey, values.Author);
    config.SetValue(kLastSection, kKeywordsKey, values.Keywords);
    // Stored by name, so LoadSettings reads it back through PictureLayoutFromName.
    config.SetValue(kLastSection, kLayoutKey, PictureLayoutName(values.Layout));
    config.SetValue(kLastSection, kAutoRotateKey, values.AutoRotate ? "1" : "0");
    config.SetValue(kLastSection, kEncryptionKey, EncryptionName(values.Encryption));
  });
}

std::string TSettings::ReadLastFolder() const {
  const std::string dataFolder = GetDataFolder();
  // Without a stored folder, the data folder itself is offered.
  return LoadOrEmpty(dataFolder + kConfigFile).ReadString(kLastSection, kFolderKey, dataFolder);
}

void TSettings::WriteLastFolder(const std::string& folder) const {
  Write([&](TIniFile& config) { config.SetValue(kLastSection, kFolderKey, folder); });
}

// Works the data folder out anew, loads the file, lets fill change it, makes the folder and saves;
// any failure becomes one TSettingsError naming the file.
void TSettings::Write(const std::function<void(TIniFile&)>& fill) const {
  const std::string dataFolder = GetDataFolder();
  const std::string configFile = dataFolder + kConfigFile;
  try {
    // An existing file that cannot be read is not replaced: its other contents would be lost.
    TIniFile config = TIniFile::Load(configFile);
    fill(config);
    // No installer makes a per-user folder, so the first value written makes the data folder.
    // Should that fail, saving fails and says which file could not be written.
    std::error_code ignored;
    if (!dataFolder.empty()) fs::create_directories(dataFolder, ignored);
    config.Save(configFile);
  } catch (const std::system_error& error) {
    // The system's reason (no permission, disk full, ...) tells the user what to mend.
    throw TSettingsError(Substitute(kUnableToWrite, configFile) + ": " + error.code().message());
  } catch (const std::exception& error) {
    // std::system_error is caught first because it derives from std::exception; other exceptions,
    // such as one thrown by fill, give their what() text.
    throw TSettingsError(Substitute(kUnableToWrite, configFile) + ": " + error.what());
  }
}

}  // namespace conversion
