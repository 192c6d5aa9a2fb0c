// The settings: where the data folder is, the defaults of a first start, values surviving a
// restart, hand-edited files kept, and writes that fail with the file's name.
#include "photoleaf/conversion/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace conversion {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable (or removes it) for the lifetime of the object.
class ScopedEnv {
 public:
  // Keeps the earlier value (nullopt if the variable was unset) before setting the new one.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  // Restores the earlier value, or removes the variable if it was unset before.
  ~ScopedEnv() { Set(old_); }
  // Not copyable, so the restore runs exactly once.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // The third argument 1 to setenv overwrites an existing value.
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Stored as a pointer, so the string passed in must outlive the object; every use here passes a
  // literal.
  const char* name_;
  std::optional<std::string> old_;
};

// A home folder and an executable folder of our own in a temporary folder.
class SettingsTest : public ::testing::Test {
 protected:
  // Only the executable folder is made; home is left absent so tests can check that reading
  // creates nothing.
  SettingsTest() { fs::create_directories(bin_); }

  void WriteInstallIni(const std::string& text) {
    testsupport::WriteFile(bin_ / "Install.ini", text);
  }
  void WriteUserDirs(const std::string& text, const fs::path& configHome) {
    fs::create_directories(configHome);
    testsupport::WriteFile(configHome / "user-dirs.dirs", text);
  }
  std::string Home() const { return home_.string(); }
  // Ends in a separator, so file names such as Config.ini are appended directly.
  std::string DefaultDataFolder() const { return Home() + "/Documents/Velmora/Pictabind/"; }
  // A new TSettings on each call, which stands for a fresh program start; the folder is passed
  // with its trailing separator.
  TSettings Settings() const { return TSettings(bin_.string() + "/"); }

  testsupport::TempDir dir_;
  fs::path home_ = dir_.Path() / "home";
  fs::path bin_ = dir_.Path() / "bin";
  // Members initialise in declaration order, so HOME points inside dir_, and they are destroyed in
  // reverse, so the variables are restored before the folder goes.
  ScopedEnv homeEnv_{"HOME", home_.string()};
  // Unset, so the user-dirs file is looked for under home's .config.
  ScopedEnv configEnv_{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(SettingsTest, FirstStartGivesTheDefaultsAndCreatesNothing) {
  const TSettings settings = Settings();
  EXPECT_EQ(settings.GetDataFolder(), DefaultDataFolder());
  EXPECT_EQ(settings.GetConfigFileName(), DefaultDataFolder() + "Config.ini");
  const TLastSettings expected{DefaultDataFolder() + "Test.pdf", "My First PDF",
                               "Convert JPG to PDF", "Velmora Software Ltd", "Convert JPG to PDF"};
  EXPECT_EQ(settings.LoadSettings(), expected);
  EXPECT_EQ(settings.ReadLastFolder(), DefaultDataFolder());
  // Reading alone creates no folder or file, not even home.
  EXPECT_FALSE(fs::exists(home_));
}

TEST_F(SettingsTest, DataFolderFromUserDirsAndInstallIni) {
  const std::string other = (dir_.Path() / "xdg").string();
  struct Case {
    const char* name;
    std::optional<std::string> userDirs;  // ~/.config/user-dirs.dirs
    std::optional<std::string> configHome;
    std::optional<std::string> installIni;
    std::string expected;  // "~" stands for the home folder, "@" for the executable's folder
  };
  // Covers $HOME expansion, escaped quotes, the last line winning, relative values and a relative
  // XDG_CONFIG_HOME being ignored, and DBFolder matched without regard to case, trimmed, given a
  // separator, resolved against the executable folder, or ignored when empty or in another
  // section.
  const std::vector<Case> cases = {
      {"Default", std::nullopt, std::nullopt, std::nullopt, "~/Documents/Velmora/Pictabind/"},
      {"BelowHome", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       std::nullopt, std::nullopt, "~/Dokumente/Velmora/Pictabind/"},
      {"Absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", std::nullopt, std::nullopt,
       "/srv/docs/Velmora/Pictabind/"},
      {"HomeItself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", std::nullopt, std::nullopt,
       "~/Velmora/Pictabind/"},
      {"Escapes", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", std::nullopt, std::nullopt,
       "~/My \"Docs\"/Velmora/Pictabind/"},
      {"LastLineWins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n",
       std::nullopt, std::nullopt, "~/B/Velmora/Pictabind/"},
      {"RelativeIgnored", "XDG_DOCUMENTS_DIR=\"Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n",
       std::nullopt, std::nullopt, "~/Documents/Velmora/Pictabind/"},
      {"ConfigHomeHonoured", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n", other, std::nullopt,
       "~/Elsewhere/Velmora/Pictabind/"},
      {"RelativeConfigHomeIgnored", std::nullopt, "relative", std::nullopt,
       "~/Documents/Velmora/Pictabind/"},
      {"DBFolderWithSeparator", std::nullopt, std::nullopt, "[Install]\nDBFolder=/data/pl/\n",
       "/data/pl/"},
      {"DBFolderWithoutSeparator", std::nullopt, std::nullopt, "[install]\ndbfolder = /data/pl\n",
       "/data/pl/"},
      {"DBFolderRelative", std::nullopt, std::nullopt, "[Install]\nDBFolder=data\n", "@data/"},
      {"DBFolderEmpty", std::nullopt, std::nullopt, "[Install]\nDBFolder=\n",
       "~/Documents/Velmora/Pictabind/"},
      {"OtherSection", std::nullopt, std::nullopt, "[Setup]\nDBFolder=/data/pl/\n",
       "~/Documents/Velmora/Pictabind/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // The folders are shared by all cases, so each case first removes what the one before it
    // wrote.
    fs::remove_all(home_, ignored);
    fs::remove_all(dir_.Path() / "xdg", ignored);
    fs::remove(bin_ / "Install.ini", ignored);
    // Declared inside the loop, so the variable is restored at the end of each case.
    ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
    // The file goes where this case's config home says, or to home's .config otherwise.
    if (c.userDirs) WriteUserDirs(*c.userDirs, c.configHome ? fs::path(other) : home_ / ".config");
    if (c.installIni) WriteInstallIni(*c.installIni);

    std::string expected = c.expected;
    // Placeholders are expanded only here, because the real temporary paths are not known until
    // the test runs.
    if (expected.front() == '~') expected.replace(0, 1, Home());
    if (expected.front() == '@') expected.replace(0, 1, bin_.string() + "/");
    EXPECT_EQ(Settings().GetDataFolder(), expected);
  }
}

TEST_F(SettingsTest, ValuesSurviveARestartAndTheDataFolderIsMadeOnFirstWrite) {
  // Non-ASCII text, an apostrophe, and ';' and '=' inside a value must all be written and read
  // back unchanged.
  const TLastSettings values{"/home/u/out/Album.pdf", "Été à Nice", "Holiday", "Ann O'Neil",
                             "sea; sun = fun",        loA4,         false,     TEncryption::Aes256};
  Settings().SaveSettings(values);
  // The first save creates the data folder and Config.ini.
  EXPECT_TRUE(fs::is_regular_file(DefaultDataFolder() + "Config.ini"));
  // The last folder goes into the same file, as Folder in the [Last] section.
  Settings().WriteLastFolder("/home/u/Pictures/2024");

  const TSettings restarted = Settings();
  EXPECT_EQ(restarted.LoadSettings(), values);
  EXPECT_EQ(restarted.ReadLastFolder(), "/home/u/Pictures/2024");
  // A plain file a person can read and edit.
  EXPECT_EQ(testsupport::ReadFile(DefaultDataFolder() + "Config.ini"),
            "[Last]\nFileName=/home/u/out/Album.pdf\nTitle=Été à Nice\nSubject=Holiday\n"
            "Author=Ann O'Neil\nKeywords=sea; sun = fun\nPageLayout=a4\nAutoRotate=0\n"
            "Encryption=aes-256\nFolder=/home/u/Pictures/2024\n");
}

// The page layout and the encryption by their command-line names and the upright switch as 1 or
// 0; anything else, as an older or hand-edited file may hold, gives the defaults.
TEST_F(SettingsTest, PageLayoutAutoRotateAndEncryptionFromTheFile) {
  using enum TEncryption;
  const struct {
    std::string lines;
    TPictureLayout layout;
    bool autoRotate;
    TEncryption encryption;
  } cases[] = {
      {"", loSquareStretch, true, Rc4_40},
      {"PageLayout=letter\nAutoRotate=0\nEncryption=aes-256\n", loLetter, false, Aes256},
      {"pagelayout = Square-Fit\nautorotate = 1\nencryption = RC4-128 \n", loSquareFit, true,
       Rc4_128},
      {"PageLayout=picture\nEncryption=rc4-40\n", loPicture, true, Rc4_40},
      {"PageLayout=round\nAutoRotate=no\nEncryption=aes256\n", loSquareStretch, true, Rc4_40},
      {"PageLayout=\nAutoRotate=\nEncryption=\n", loSquareStretch, true, Rc4_40},
      {"PageLayout=a4 a4\nAutoRotate=10\nEncryption=aes-512\n", loSquareStretch, true, Rc4_40},
  };
  fs::create_directories(DefaultDataFolder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // Title=T is checked in every case, so an unknown value must not stop the other keys from
    // being read.
    testsupport::WriteFile(DefaultDataFolder() + "Config.ini", "[Last]\nTitle=T\n" + c.lines);
    const TLastSettings loaded = Settings().LoadSettings();
    EXPECT_EQ(loaded.Layout, c.layout);
    EXPECT_EQ(loaded.AutoRotate, c.autoRotate);
    EXPECT_EQ(loaded.Encryption, c.encryption);
    EXPECT_EQ(loaded.Title, "T");
  }
}

TEST_F(SettingsTest, PrivateConfigIniStaysPrivate) {
  const fs::path config = DefaultDataFolder() + "Config.ini";
  Settings().WriteLastFolder("/pictures");
  // The file is made private, while the umask of 022 would give a freshly created file 0644.
  fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write);
  testsupport::ScopedUmask mask(022);
  Settings().SaveSettings({"a.pdf", "t", "s", "a", "k"});
  Settings().WriteLastFolder("/elsewhere");
  // Two further writes keep the existing mode of 0600.
  EXPECT_EQ(testsupport::FileMode(config), 0600u);
  EXPECT_EQ(Settings().ReadLastFolder(), "/elsewhere");
  // Only Config.ini is in the folder, so the writes leave no side files behind.
  EXPECT_EQ(testsupport::FolderNames(config.parent_path()), std::vector<std::string>{"Config.ini"});
}

TEST_F(SettingsTest, DBFolderWithoutTrailingSeparatorHoldsConfigIni) {
  const fs::path data = dir_.Path() / "shared" / "data";
  WriteInstallIni("[Install]\nDBFolder=" + data.string() + "\n");
  const TSettings settings = Settings();
  // A separator is inserted between the folder and the file name.
  EXPECT_EQ(settings.GetConfigFileName(), data.string() + "/Config.ini");
  settings.WriteLastFolder("/pictures");
  EXPECT_TRUE(fs::is_regular_file(data / "Config.ini"));
  // The name joined without a separator is never created.
  EXPECT_FALSE(fs::exists(dir_.Path() / "shared" / "dataConfig.ini"));
  EXPECT_EQ(settings.ReadLastFolder(), "/pictures");
}

TEST_F(SettingsTest, FailedWritesNameTheFileAndChangeNothing) {
  // Permission bits do not stop root, but nothing can be created below a regular file.
  testsupport::WriteFile(dir_.Path() / "file.txt", "mine");
  // Nothing can be created below a regular file, so the write fails with "Not a directory".
  const std::string blocked = (dir_.Path() / "file.txt" / "sub").string();
  WriteInstallIni("[Install]\nDBFolder=" + blocked + "/\n");
  const TSettings settings = Settings();
  // The text names the file, then the system's reason.
  const std::string message = "Unable to write to " + blocked + "/Config.ini: Not a directory";

  const TLastSettings values{"a.pdf", "t", "s", "a", "k"};
  struct Case {
    const char* name;
    std::function<void()> write;
  };
  // Both ways of writing fail with the same text.
  const std::vector<Case> cases = {
      {"SaveSettings", [&] { settings.SaveSettings(values); }},
      {"WriteLastFolder", [&] { settings.WriteLastFolder("/pictures"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.write();
      // Reached only if the write did not throw.
      ADD_FAILURE() << "expected TSettingsError";
    } catch (const TSettingsError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // Still the default title, because nothing was written.
  EXPECT_EQ(settings.LoadSettings().Title, "My First PDF");
  EXPECT_EQ(testsupport::ReadFile(dir_.Path() / "file.txt"), "mine");
}

TEST_F(SettingsTest, ValueThatWouldBreakTheFileIsRefused) {
  const std::string config = DefaultDataFolder() + "Config.ini";
  // The value with a newline is refused before any folder is created.
  EXPECT_THROW(Settings().WriteLastFolder("/a\nb"), TSettingsError);
  EXPECT_FALSE(fs::exists(home_));
  Settings().WriteLastFolder("/pictures");
  const std::string before = testsupport::ReadFile(config);
  // A value that would start a new section in the file is refused, and so is a carriage return in
  // another field.
  EXPECT_THROW(Settings().WriteLastFolder("/evil\n[Install]\nDBFolder=/tmp/"), TSettingsError);
  EXPECT_THROW(Settings().SaveSettings({"x.pdf", "two\rlines", "", "", ""}), TSettingsError);
  // The file is byte for byte the same after the refused writes.
  EXPECT_EQ(testsupport::ReadFile(config), before);
}

TEST_F(SettingsTest, HandEditedConfigIniIsKept) {
  const std::string config = DefaultDataFolder() + "Config.ini";
  fs::create_directories(DefaultDataFolder());
  // CRLF endings, comments, other sections, a lower-case section and key with padding, and no
  // newline after the last line.
  testsupport::WriteFile(config,
                         "; Photoleaf settings, edited by hand\r\n"
                         "[Window]\r\n"
                         "Left=10\r\n"
                         "\r\n"
                         "[last]\r\n"
                         "title = Old title   \r\n"
                         "; keep me\r\n"
                         "Custom=value\r\n"
                         "\r\n"
                         "[Extra]\r\n"
                         "A=1");
  // The section and key are found without regard to case, and the value is trimmed.
  EXPECT_EQ(Settings().LoadSettings().Title, "Old title");

  Settings().SaveSettings({"/o.pdf", "New", "S", "A", "K"});
  Settings().WriteLastFolder("/p");
  // The existing key is rewritten in place with its own spelling and spacing, unknown lines stay,
  // new keys go at the end of the section before its blank line, CRLF is kept, and the last line
  // still has no newline.
  EXPECT_EQ(testsupport::ReadFile(config),
            "; Photoleaf settings, edited by hand\r\n"
            "[Window]\r\n"
            "Left=10\r\n"
            "\r\n"
            "[last]\r\n"
            "title = New\r\n"
            "; keep me\r\n"
            "Custom=value\r\n"
            "FileName=/o.pdf\r\n"
            "Subject=S\r\n"
            "Author=A\r\n"
            "Keywords=K\r\n"
            "PageLayout=square-stretch\r\n"
            "AutoRotate=1\r\n"
            "Encryption=rc4-40\r\n"
            "Folder=/p\r\n"
            "\r\n"
            "[Extra]\r\n"
            "A=1");
}

TEST(Settings, ExecutableFolderHoldsTheRunningProgram) {
  // The folder of the running test binary, with a trailing separator.
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::is_regular_file(folder + "conversion_tests"));
}

}  // namespace
}  // namespace conversion
