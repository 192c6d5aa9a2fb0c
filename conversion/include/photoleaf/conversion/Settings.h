// What the application remembers between runs: the side panel's output name, document texts,
// page layout, whether pictures are turned upright and the encryption, and the folder last chosen
// for Add Folder, in "Config.ini" (section "Last") in the data folder. Passwords are never
// remembered.
//
// The data folder is <documents>/Velmora/Pictabind/, <documents> being the user's documents
// folder as xdg-user-dirs names it (~/Documents when it names none). "Install.ini" beside the
// executable can point elsewhere (section "Install", key "DBFolder"). Nothing is cached: every
// call resolves the data folder and opens the files anew, so hand edits take effect at once.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "photoleaf/conversion/Encryption.h"
#include "photoleaf/conversion/PictureLayout.h"

namespace conversion {

class TIniFile;

// Raised when a value cannot be stored; the placeholder is the settings file's path. The
// message goes on with ": " and the reason (the system's, or why the value was refused).
inline constexpr const char* kUnableToWrite = "Unable to write to %s";

class TSettingsError : public std::runtime_error {
 public:
  explicit TSettingsError(const std::string& message) : std::runtime_error(message) {}
};

// The side panel's remembered values.
struct TLastSettings {
  std::string FileName;
  std::string Title;
  std::string Subject;
  std::string Author;
  std::string Keywords;
  // Key "PageLayout", the layout's command-line name; a name it does not know gives the default.
  TPictureLayout Layout = loSquareStretch;
  // Key "AutoRotate", 1 or 0; any other value gives the default.
  bool AutoRotate = true;
  // Key "Encryption", the command-line name (rc4-40, rc4-128, aes-256); a name it does not know
  // gives the default. Passwords are never remembered.
  TEncryption Encryption = kDefaultEncryption;
  friend bool operator==(const TLastSettings&, const TLastSettings&) = default;
};

// The folder of the running program's executable, with a trailing "/"; empty when unknown.
std::string ExecutableFolder();

// The user's documents folder, without a trailing separator: XDG_DOCUMENTS_DIR from
// user-dirs.dirs in $XDG_CONFIG_HOME (default ~/.config), else ~/Documents. Empty when the home
// folder is unknown.
std::string UserDocumentsFolder();

class TSettings {
 public:
  // `executableFolder` holds "Install.ini"; pass ExecutableFolder() in the application.
  explicit TSettings(std::string executableFolder)
      : executableFolder_(std::move(executableFolder)) {}

  // The data folder, ending in "/". A relative "DBFolder" is taken from the executable's
  // folder; an empty one counts as missing.
  std::string GetDataFolder() const;
  std::string GetConfigFileName() const;

  // Missing files, sections or keys (and an unreadable file) give the defaults.
  TLastSettings LoadSettings() const;
  // Writes all the values in one step; throws TSettingsError and changes nothing on failure.
  // The data folder is created, with its parents, when it does not exist yet.
  void SaveSettings(const TLastSettings& values) const;

  // The folder last confirmed in Add Folder; the data folder by default.
  std::string ReadLastFolder() const;
  // Throws TSettingsError on failure, as SaveSettings.
  void WriteLastFolder(const std::string& folder) const;

 private:
  // Loads Config.ini, lets `fill` set values, and saves it in one step.
  void Write(const std::function<void(TIniFile&)>& fill) const;

  std::string executableFolder_;
};

}  // namespace conversion
