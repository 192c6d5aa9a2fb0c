// The INI reader and writer: lookups as Windows profile files do them, edits that keep every
// other byte of a hand-written file, and saving that replaces the file in one step.
#include "conversion/IniFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/TestSupport.h"

namespace conversion {
namespace {

namespace fs = std::filesystem;

const char* const kHandWritten =
    "; comment=ignored\n"
    "orphan=before any section\n"
    "[Last]\n"
    "  Title =  My  Title  \n"
    "FILENAME=/tmp/out.pdf\n"
    "title=the second one is not read\n"
    "#Author=commented out\n"
    "Empty=\n"
    "no value here\n"
    "Sum=a=b\n"
    "[ other ]\n"
    "Key=other section\n"
    "[LAST]\n"
    "Subject=from a second section of that name\n"
    "[Broken\n"
    "Inside=under a header without bracket\n";

TEST(IniFile, Lookups) {
  // Lookups go by the rules kHandWritten exercises: names match in any case, and the key and value
  // lose their outer spaces but keep inner ones. The first of two equal keys wins, and the value
  // is everything after the first '='. A later section with the same name is still searched, and
  // "[Broken" still opens a section. A pair above any header is not found, even with an empty
  // section name.
  const TIniFile ini = TIniFile::Parse(kHandWritten);
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  const std::vector<Case> cases = {
      {"Last", "Title", "My  Title"},
      {"last", "filename", "/tmp/out.pdf"},
      {"Last", "Empty", ""},
      {"Last", "Sum", "a=b"},
      {"Last", "Author", std::nullopt},
      {"Last", "#Author", std::nullopt},
      {"Last", "no value here", std::nullopt},
      {"Last", "Key", std::nullopt},
      {"OTHER", "KEY", "other section"},
      {"Last", "Subject", "from a second section of that name"},
      {"Broken", "Inside", "under a header without bracket"},
      {"", "orphan", std::nullopt},
      {"Missing", "Title", std::nullopt},
  };
  for (const Case& c : cases) {
    // The section and key go to the failure message, so a failing row can be identified among the
    // rest.
    EXPECT_EQ(ini.Value(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
}

TEST(IniFile, ReadsAreCutTo2047Characters) {
  const std::string e = "\xC3\xA9";  // two bytes, one character
  std::string e2047;
  for (int i = 0; i < 2047; ++i) e2047 += e;
  struct Case {
    std::string stored;
    std::string read;
  };
  // The cut counts characters, not bytes. 2047 two-byte characters (4094 bytes) are kept whole. In
  // the last row the 2047th character ends at byte 2048 and is kept, not split; only the 'y' after
  // it is dropped.
  const std::vector<Case> cases = {
      {std::string(2046, 'x'), std::string(2046, 'x')},
      {std::string(2047, 'x'), std::string(2047, 'x')},
      {std::string(5000, 'x'), std::string(2047, 'x')},
      {e2047 + "x", e2047},
      {std::string(2046, 'x') + e + "y", std::string(2046, 'x') + e},
  };
  for (const Case& c : cases) {
    const TIniFile ini = TIniFile::Parse("[S]\nK=" + c.stored + "\n");
    EXPECT_EQ(ini.ReadString("S", "K", "default"), c.read) << c.stored.size() << " bytes";
  }
  // With neither the section nor the key present, ReadString returns the default it was given.
  EXPECT_EQ(TIniFile::Parse("").ReadString("S", "K", "default"), "default");
}

TEST(IniFile, SettingAValueKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  };
  // Only the value's text changes: the key's spelling, its indent and the spaces after '=' stay,
  // and the trailing space goes. A new key goes straight after the section's last pair, ahead of
  // comments and blank lines. A new section is appended after a blank line, except in an empty
  // file. The line break style and the BOM are copied, and of duplicate sections or keys only the
  // first is touched.
  const std::vector<Case> cases = {
      {"ExistingKeyKeepsLayoutAndSpelling", "; mine\n[Last]\n  TITLE =  old \nA=1\n", "last",
       "Title", "new", "; mine\n[Last]\n  TITLE =  new\nA=1\n"},
      {"NewKeyAfterLastKeyOfSection", "[Last]\nA=1\n; note\n\n[Other]\nB=2\n", "Last", "C", "3",
       "[Last]\nA=1\nC=3\n; note\n\n[Other]\nB=2\n"},
      {"NewKeyInEmptySection", "[Last]\n[Other]\n", "Last", "C", "3", "[Last]\nC=3\n[Other]\n"},
      {"NewSectionAtEnd", "[Other]\nB=2\n", "Last", "C", "3", "[Other]\nB=2\n\n[Last]\nC=3\n"},
      {"EmptyFile", "", "Last", "C", "3", "[Last]\nC=3\n"},
      {"NoFinalLineBreak", "[Last]\nA=1", "Last", "C", "3", "[Last]\nA=1\nC=3\n"},
      {"WindowsLineBreaksAndBom", "\xEF\xBB\xBF[Last]\r\nA=1\r\n", "Last", "C", "3",
       "\xEF\xBB\xBF[Last]\r\nA=1\r\nC=3\r\n"},
      {"FirstOfDuplicates", "[Last]\nA=1\n[Last]\nC=old\nC=older\n", "Last", "C", "new",
       "[Last]\nA=1\n[Last]\nC=new\nC=older\n"},
      {"NewKeyGoesToFirstOfDuplicates", "[Last]\nA=1\n[X]\n[Last]\nB=2\n", "Last", "C", "3",
       "[Last]\nA=1\nC=3\n[X]\n[Last]\nB=2\n"},
      {"EmptyValue", "[Last]\nA=1\n", "Last", "A", "", "[Last]\nA=\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIniFile ini = TIniFile::Parse(c.before);
    ini.SetValue(c.section, c.key, c.value);
    EXPECT_EQ(ini.Serialize(), c.after);
    // Parsing the output again must return the value just written, so every edit reads back as
    // set.
    EXPECT_EQ(TIniFile::Parse(ini.Serialize()).Value(c.section, c.key), c.value);
  }
  // A document parsed and never edited serializes to exactly its input, with comments, stray lines
  // and the broken header included.
  EXPECT_EQ(TIniFile::Parse(kHandWritten).Serialize(), kHandWritten);
}

TEST(IniFile, RefusesWhatCouldNotBeReadBack) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each row would read back differently if written: padded or empty names, a ']' or line break in
  // a section, and a key holding '=', starting with ';', '#' or '[', or ending in a space or CR. A
  // value holding a line break falls in the same group.
  const std::vector<Case> cases = {
      {"", "K", "v"},      {" S", "K", "v"}, {"S]", "K", "v"},  {"S\n", "K", "v"},
      {"S", "", "v"},      {"S", "K ", "v"}, {"S", "K=", "v"},  {"S", ";K", "v"},
      {"S", "#K", "v"},    {"S", "[K", "v"}, {"S", "K\r", "v"}, {"S", "K", "line\nbreak"},
      {"S", "K", "cr\rx"},
  };
  for (const Case& c : cases) {
    TIniFile ini = TIniFile::Parse("[S]\nK=old\n");
    EXPECT_THROW(ini.SetValue(c.section, c.key, c.value), std::invalid_argument)
        << c.section << "/" << c.key << "/" << c.value;
    // A refused SetValue throws before changing anything, so the document still serializes to its
    // input.
    EXPECT_EQ(ini.Serialize(), "[S]\nK=old\n");
  }
}

// The names are sorted because directory_iterator gives no fixed order. The tests compare the list
// to prove that Save left no extra file behind.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(IniFile, SaveReplacesTheFileInOneStep) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "Config.ini";
  // Loading a path with no file behind it gives an empty document instead of an error.
  EXPECT_EQ(TIniFile::Load(file).Serialize(), "");  // no file yet

  TIniFile ini;
  ini.SetValue("Last", "Title", "one");
  ini.Save(file);
  EXPECT_EQ(testsupport::ReadFile(file), "[Last]\nTitle=one\n");

  // An existing file keeps its permissions; a link stays a link to the file it names.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = dir.Path() / "link.ini";
  fs::create_symlink(file, link);
  ini.SetValue("Last", "Title", "two");
  // Saving through a symlink rewrites the file it names and leaves the link in place.
  ini.Save(link);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testsupport::ReadFile(file), "[Last]\nTitle=two\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"Config.ini", "link.ini"}));
}

// New files follow the umask, replaced ones keep their bits, and any legal name can be saved.
TEST(IniFile, SaveKeepsPermissionsAndTakesEveryLegalName) {
  const std::string longName = std::string(248, 'c') + ".ini";  // 252 bytes: NAME_MAX is 255
  struct Case {
    const char* name;
    std::string fileName;
    std::optional<fs::perms> earlier;
    mode_t umask;
    mode_t expected;
  };
  // A new file gets 0666 minus the umask, so 027 gives 0640 and 022 gives 0644. A replaced 0600
  // file keeps 0600 whatever the mask.
  const Case cases[] = {
      {"new file, umask 027", "Config.ini", std::nullopt, 027, 0640},
      {"private file, umask 022", "Config.ini", fs::perms(0600), 022, 0600},
      {"252-byte name", longName, std::nullopt, 022, 0644},
      {"252-byte name over a private file", longName, fs::perms(0600), 022, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / c.fileName;
    if (c.earlier) {
      testsupport::WriteFile(file, "[Last]\nTitle=old\n");
      fs::permissions(file, *c.earlier);
    }
    // The mask is set after the earlier file got its explicit bits, so it only affects what Save
    // creates.
    testsupport::ScopedUmask mask(c.umask);
    TIniFile ini;
    ini.SetValue("Last", "Title", "new");
    try {
      ini.Save(file);
    } catch (const std::system_error& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(testsupport::ReadFile(file), "[Last]\nTitle=new\n");
    EXPECT_EQ(testsupport::FileMode(file), c.expected);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{c.fileName});
  }
}

// Save throws system_error when the parent folder is missing, when the parent is a regular file,
// or when the target is a directory. Load also throws on a directory.
TEST(IniFile, FailuresAreReportedAndLeaveNothingBehind) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Path() / "file.txt", "x");
  TIniFile ini;
  ini.SetValue("S", "K", "v");
  EXPECT_THROW(ini.Save(dir.Path() / "missing" / "Config.ini"), std::system_error);
  EXPECT_THROW(ini.Save(dir.Path() / "file.txt" / "Config.ini"), std::system_error);
  fs::create_directory(dir.Path() / "Config.ini");
  EXPECT_THROW(ini.Save(dir.Path() / "Config.ini"), std::system_error);
  EXPECT_THROW(TIniFile::Load(dir.Path() / "Config.ini"), std::system_error);
  // None of the failed saves left a file behind, so the folder holds only what the test created.
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"Config.ini", "file.txt"}));
  // Below a regular file nothing can exist: that reads as no file.
  EXPECT_EQ(TIniFile::Load(dir.Path() / "file.txt" / "Config.ini").Serialize(), "");
}

}  // namespace
}  // namespace conversion
