// photoleaf-convert run as a user would from a shell: successes, and each kind of failure with
// its exit status and message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopFilesystem.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::ShellQuote;

// Whether process `pid` is waiting in a write to its standard error (as /proc tells).
bool WritingToStandardError(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string descriptor;
  if (!(file >> number >> descriptor)) return false;  // "running", or gone
  return (number == SYS_write || number == SYS_writev) && descriptor == "0x2";
}

// Runs photoleaf-convert with `arguments` on a terminal of its own, as from an interactive shell,
// and sends it `signal` while it shows its first progress line. The terminal's output is held (as
// Ctrl+S holds it) before the program starts, so the program waits in writing that line; the
// signal is sent while it waits and the output let go only after, so on any machine the signal is
// there before the program can go on to the second picture. The status is the exit status, or
// minus the signal that ended the program.
testsupport::CommandResult RunSignalledAtFirstPage(const std::vector<std::string>& arguments,
                                                   int signal) {
  testsupport::CommandResult result;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no terminal to run on";
    return result;
  }
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(terminal, 0);
  EXPECT_EQ(::tcflow(terminal, TCOOFF), 0);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, terminal, STDERR_FILENO);
  posix_spawn_file_actions_addclose(&files, terminal);
  posix_spawn_file_actions_addclose(&files, master);
  // The signals act as they would from a shell, also when this test was started ignoring them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> words{PHOTOLEAF_CONVERT};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, PHOTOLEAF_CONVERT, &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  EXPECT_EQ(spawned, 0);

  if (spawned == 0) {
    // Not a measure of speed: a bound so a program that never writes cannot hang the suite.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool waiting = false;
    int status = 0;
    while (!(waiting = WritingToStandardError(pid)) && std::chrono::steady_clock::now() < giveUp &&
           ::waitpid(pid, &status, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waiting) << "the program never wrote its progress";
    if (waiting) ::kill(pid, signal);
    ::tcflow(terminal, TCOON);
    ::close(terminal);
    // Everything it writes, until the terminal closes with it.
    char buffer[4096];
    pollfd readable{master, POLLIN, 0};
    while (::poll(&readable, 1, 60000) > 0) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      result.output.append(buffer, static_cast<size_t>(got));
    }
    if (::waitpid(pid, &status, waiting ? 0 : WNOHANG) == pid) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    } else {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
  } else {
    ::close(terminal);
  }
  ::close(master);
  return result;
}

class ConvertToolTest : public ::testing::Test {
 protected:
  testsupport::CommandResult Convert(const std::string& arguments) {
    return testsupport::Run(ShellQuote(PHOTOLEAF_CONVERT) + " " + arguments);
  }
  std::string Q(const std::string& name) { return ShellQuote(dir_.File(name)); }
  std::string Jpeg(const std::string& name, int w = 48, int h = 32) {
    return fixtures::WriteJpeg(dir_.File(name), fixtures::Gradient(w, h));
  }
  testsupport::TempDir dir_;
};

TEST_F(ConvertToolTest, ConvertsPicturesAndFoldersInTheOrderGiven) {
  Jpeg("a.jpg");
  std::filesystem::create_directory(dir_.File("album"));
  int width = 40;
  for (const char* name : {"IMG_10.JPG", "IMG_2.jpg", "skip.jpeg", ".hidden.jpg"}) {
    Jpeg(std::string("album/") + name, width++);  // each picture different
  }
  const auto result = Convert("-o " + Q("out.pdf") + " --title 'Été 2026' --author Me " +
                              Q("a.jpg") + " " + Q("album") + " " + Q("a.jpg"));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  const std::string pdf = dir_.File("out.pdf");
  EXPECT_EQ(testsupport::QpdfCheck(pdf).status, 0);
  auto info = testsupport::PdfInfo(pdf);
  EXPECT_EQ(info["Pages"], "4");  // a, IMG_2, IMG_10, a
  EXPECT_EQ(info["Title"], "Été 2026");
  EXPECT_EQ(info["Author"], "Me");
  EXPECT_EQ(info["Subject"], "");
  // The pictures' bytes appear in the order given.
  const std::string bytes = ReadFile(pdf);
  const size_t first = bytes.find(ReadFile(dir_.File("album/IMG_2.jpg")));
  const size_t second = bytes.find(ReadFile(dir_.File("album/IMG_10.JPG")));
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
}

// Where the filesystem can share blocks between files, the PDF shares its pictures' blocks with
// nothing asked of the user; the file is an ordinary one that holds the pictures' bytes.
TEST_F(ConvertToolTest, SharesThePicturesBlocksWhereTheFilesystemCan) {
  const testsupport::LoopFilesystem xfs(testsupport::FilesystemKind::kXfs);
  if (!xfs.Unavailable().empty()) GTEST_SKIP() << xfs.Unavailable();
  const std::string photo =
      fixtures::WriteJpeg((xfs.Path() / "photo.jpg").string(), fixtures::Noise(640, 480, 7));
  const std::string pdf = (xfs.Path() / "album.pdf").string();
  const auto result = Convert("-o " + ShellQuote(pdf) + " " + ShellQuote(photo));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(testsupport::QpdfCheck(pdf).status, 0);
  EXPECT_NE(ReadFile(pdf).find(ReadFile(photo)), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
  EXPECT_GE(testsupport::SharedBlocks(pdf),
            static_cast<int64_t>(std::filesystem::file_size(photo) / st.st_blksize) - 1);
}

// The password opens the file in mupdf and qpdf exactly as it was typed, accents included.
TEST_F(ConvertToolTest, PasswordProtectsTheFile) {
  Jpeg("a.jpg");
  for (const std::string password : {"s3cret", "\xC3\xA9t\xC3\xA9", "na\xC3\xAFve\xE2\x80\x94x"}) {
    SCOPED_TRACE(password);
    const auto result =
        Convert("-o " + Q("p.pdf") + " --password " + ShellQuote(password) + " " + Q("a.jpg"));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(testsupport::Run("pdfinfo " + Q("p.pdf")).status, 0);
    EXPECT_NE(testsupport::Run("mutool info " + Q("p.pdf")).status, 0);
    const auto mupdf =
        testsupport::Run("mutool info -p " + ShellQuote(password) + " " + Q("p.pdf"));
    EXPECT_EQ(mupdf.status, 0) << mupdf.output;
    EXPECT_NE(mupdf.output.find("Pages: 1"), std::string::npos) << mupdf.output;
    const auto qpdf =
        testsupport::Run("qpdf --password-mode=unicode --password=" + ShellQuote(password) +
                         " --check " + Q("p.pdf"));
    EXPECT_EQ(qpdf.status, 0) << qpdf.output;
  }
}

// --encryption chooses the handler, --owner-password and the --no-* switches the restrictions;
// each reader opens the file with what was typed, and shows the permissions.
TEST_F(ConvertToolTest, EncryptionAndPermissionSwitches) {
  Jpeg("a.jpg");
  const struct {
    std::string arguments;
    std::string user;   // opens the file
    std::string owner;  // opens it as owner
    const char* qpdf;   // qpdf --show-encryption's first lines
    const char* popplerPermissions;
  } cases[] = {
      {"--password s3cret", "s3cret", "s3cret", "R = 2\nP = -4\n",
       "print:yes copy:yes change:yes addNotes:yes algorithm:RC4"},
      {"--password s3cret --encryption rc4-128", "s3cret", "s3cret", "R = 3\nP = -4\n",
       "print:yes copy:yes change:yes addNotes:yes algorithm:RC4"},
      {"--encryption=aes-256 --password '\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC'",
       "\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC", "\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC",
       "R = 6\nP = -4\n", "print:yes copy:yes change:yes addNotes:yes algorithm:AES-256"},
      {"--encryption aes-256 --password u --owner-password o --no-print --no-copy", "u", "o",
       "R = 6\nP = -2072\n", "print:no copy:no change:yes addNotes:yes algorithm:AES-256"},
      {"--owner-password boss --no-modify --encryption rc4-128", "", "boss", "R = 3\nP = -1324\n",
       "print:yes copy:yes change:no addNotes:no algorithm:RC4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = Convert("-o " + Q("p.pdf") + " " + c.arguments + " " + Q("a.jpg"));
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string path = dir_.File("p.pdf");
    const auto qpdf = testsupport::Run("qpdf --password=" + ShellQuote(c.user) +
                                       " --show-encryption " + Q("p.pdf"));
    EXPECT_EQ(qpdf.output.substr(0, std::string(c.qpdf).size()), c.qpdf) << qpdf.output;
    EXPECT_EQ(testsupport::PdfInfo(path, c.user)["Encrypted"],
              std::string("yes (") + c.popplerPermissions + ")");
    EXPECT_NE(testsupport::Run("qpdf --password=" + ShellQuote(c.owner) + " --show-encryption " +
                               Q("p.pdf"))
                  .output.find("Supplied password is owner password"),
              std::string::npos);
    const auto mupdf = testsupport::Run("mutool info -p " + ShellQuote(c.user) + " " + Q("p.pdf"));
    EXPECT_EQ(mupdf.status, 0) << mupdf.output;
    EXPECT_EQ(testsupport::Run("mutool info -p wrong " + Q("p.pdf")).status == 0, c.user.empty());
  }
}

TEST_F(ConvertToolTest, FailuresSayWhatIsWrongAndKeepAnEarlierFile) {
  Jpeg("a.jpg");
  testsupport::WriteFile(dir_.File("earlier.pdf"), "keep me");
  testsupport::WriteFile(dir_.File("broken.jpg"), "not a picture");
  std::filesystem::create_directory(dir_.File("empty"));
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"", 2, "no output file given"},
      {"-o " + Q("earlier.pdf"), 2, "no pictures given"},
      {"-o", 2, "option '-o' needs a file name"},
      {"--output", 2, "option '--output' needs a file name"},
      {"-o " + Q("earlier.pdf") + " " + Q("a.jpg") + " --title", 2,
       "option '--title' needs a text"},
      {"--frobnicate -o x.pdf a.jpg", 2, "unknown option '--frobnicate'"},
      {"--frobnicate=1 -o x.pdf a.jpg", 2, "unknown option '--frobnicate'"},
      {"-x -o x.pdf a.jpg", 2, "unknown option '-x'"},
      {"--help=me", 2, "option '--help' takes no value"},
      {"--no-auto-rotate=yes -o x.pdf a.jpg", 2, "option '--no-auto-rotate' takes no value"},
      {"-o " + Q("earlier.pdf") + " --layout=round " + Q("a.jpg"), 2,
       "unknown layout 'round' (choose one of square-stretch, square-fit, picture, a4, letter)"},
      {"-o " + Q("earlier.pdf") + " --layout= " + Q("a.jpg"), 2, "unknown layout ''"},
      {"-o " + Q("earlier.pdf") + " " + Q("a.jpg") + " --layout", 2,
       "option '--layout' needs a layout name"},
      {"-o " + Q("earlier.pdf") + " --password '' " + Q("a.jpg"), 2, "must not be empty"},
      {"-o " + Q("earlier.pdf") + " --password= " + Q("a.jpg"), 2, "must not be empty"},
      {"-o " + Q("earlier.pdf") + " --password 'x\xCE\xA9' " + Q("a.jpg"), 2,
       "cannot contain the character \"\xCE\xA9\""},
      {"-o " + Q("earlier.pdf") + " --password '\xE6\x97\xA5\xE6\x9C\xAC' " + Q("a.jpg"), 2,
       "cannot contain the character \"\xE6\x97\xA5\""},
      {"-o " + Q("earlier.pdf") + " --password x --no-print " + Q("a.jpg"), 2,
       "--no-print, --no-copy and --no-modify need --owner-password"},
      {"-o " + Q("earlier.pdf") + " --no-copy " + Q("a.jpg"), 2, "need --owner-password"},
      {"-o " + Q("earlier.pdf") + " --password x --owner-password x --no-modify " + Q("a.jpg"), 2,
       "the owner password must differ"},
      {"-o " + Q("earlier.pdf") + " --owner-password '' " + Q("a.jpg"), 2, "must not be empty"},
      {"-o " + Q("earlier.pdf") + " --encryption des --password x " + Q("a.jpg"), 2,
       "option '--encryption' takes rc4-40, rc4-128 or aes-256, not 'des'"},
      {"-o " + Q("earlier.pdf") + " " + Q("a.jpg") + " --encryption", 2,
       "option '--encryption' needs one of rc4-40, rc4-128, aes-256"},
      {"-o " + Q("earlier.pdf") + " --encryption aes-256 " + Q("a.jpg"), 2,
       "--encryption needs --password or --owner-password"},
      {"-o " + Q("earlier.pdf") + " --encryption aes-256 --password 'a\x07' " + Q("a.jpg"), 2,
       "the password cannot contain the character \"\x07\" (U+0007)"},
      {"-o " + Q("earlier.pdf") + " --encryption aes-256 --owner-password '\xC2\xAD' " + Q("a.jpg"),
       2, "the owner password consists only of characters that PDF passwords leave out"},
      {"-o " + Q("earlier.pdf") + " " + Q("a.jpg") + " " + Q("missing.jpg"), 1,
       dir_.File("missing.jpg") + "': no such file or folder"},
      {"-o " + Q("earlier.pdf") + " " + Q("empty"), 1, "holds no .jpg pictures"},
      {"-o " + Q("a.jpg") + " " + Q("a.jpg"), 1, "would replace the picture"},
      {"-o " + Q("empty") + " " + Q("a.jpg"), 1, "is a folder"},
      {"-o " + Q("earlier.pdf") + " " + Q("a.jpg") + " " + Q("broken.jpg"), 1,
       dir_.File("broken.jpg")},
      {"-o " + Q("nowhere/out.pdf") + " " + Q("a.jpg"), 1, "Cannot create file"},
  };
  for (const Case& c : cases) {
    const auto result = Convert(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find("photoleaf-convert: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  EXPECT_EQ(ReadFile(dir_.File("earlier.pdf")), "keep me");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("nowhere")));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 3u);  // a.jpg, earlier.pdf, broken.jpg: nothing half-written left behind
}

// SIGINT and SIGTERM stop the conversion after the picture in hand, with the status a shell gives
// a command ended by that signal: no PDF and no temporary file are left, and an earlier file of the
// output's name stays as it was.
TEST_F(ConvertToolTest, SignalStopsAfterTheCurrentPictureAndLeavesNoFile) {
  // Twelve pages of large pictures: enough for the progress line.
  std::vector<std::string> arguments{"-o", dir_.File("album.pdf")};
  for (int i = 0; i < 12; ++i) {
    const std::string name = "photo" + std::to_string(i % 3) + ".jpg";
    if (i < 3) Jpeg(name, 1600 + 8 * i, 1200);
    arguments.push_back(dir_.File(name));
  }
  const struct {
    int signal;
    int status;
    const char* name;
    bool earlierFile;
  } cases[] = {
      {SIGINT, 130, "SIGINT", true},
      {SIGTERM, 143, "SIGTERM", true},
      {SIGINT, 130, "SIGINT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.earlierFile ? ", earlier file" : ", no earlier file"));
    std::filesystem::remove(dir_.File("album.pdf"));
    if (c.earlierFile) testsupport::WriteFile(dir_.File("album.pdf"), "keep me");
    const std::vector<std::string> before = testsupport::FolderNames(dir_.Path());

    const auto result = RunSignalledAtFirstPage(arguments, c.signal);

    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find("page 1 of 12"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("page 2 of 12"), std::string::npos) << result.output;
    const std::string message =
        std::string("\r\nphotoleaf-convert: stopped by ") + c.name + "; no PDF was written" +
        (c.earlierFile ? " and '" + dir_.File("album.pdf") + "' was left as it was\r\n" : "\r\n");
    EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
    EXPECT_EQ(testsupport::FolderNames(dir_.Path()), before);
    if (c.earlierFile) {
      EXPECT_TRUE(ReadFile(dir_.File("album.pdf")) == "keep me") << "the earlier file changed";
    }
  }
}

// A picture that cannot be read is the same failure whether it was named or found in a folder.
TEST_F(ConvertToolTest, UnreadablePictureFailsAlikeNamedOrInAFolder) {
  Jpeg("a.jpg");
  std::filesystem::create_directory(dir_.File("album"));
  Jpeg("album/locked.jpg");
  std::filesystem::copy_file(dir_.File("album/locked.jpg"), dir_.File("locked.jpg"));
  for (const char* name : {"locked.jpg", "album/locked.jpg"}) {
    std::filesystem::permissions(dir_.File(name), std::filesystem::perms::none);
  }
  // The superuser reads any file; without the two capabilities that allow it, it cannot.
  const std::string asUser =
      geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search -- " : "";
  if (testsupport::Run(asUser + "cat " + Q("locked.jpg")).status == 0) {
    GTEST_SKIP() << "a file of mode 000 stays readable here (no way to drop read rights)";
  }
  for (const std::string& picture : {Q("locked.jpg"), Q("album")}) {
    const auto result = testsupport::Run(asUser + ShellQuote(PHOTOLEAF_CONVERT) + " -o " +
                                         Q("out.pdf") + " " + Q("a.jpg") + " " + picture);
    EXPECT_EQ(result.status, 1) << picture << "\n" << result.output;
    EXPECT_NE(result.output.find("locked.jpg"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Permission denied"), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.pdf")));
  }
}

// Every way GNU-style tools accept options and their values.
struct ArgumentForm {
  const char* name;
  const char* arguments;  // run in the test folder, which holds a.jpg and -dash.jpg
  const char* title;      // the title the PDF must carry
};

// Shown in test listings and failures instead of the row's bytes.
void PrintTo(const ArgumentForm& form, std::ostream* out) {
  *out << form.arguments;
}

class ConvertArgumentFormTest : public ConvertToolTest,
                                public ::testing::WithParamInterface<ArgumentForm> {};

TEST_P(ConvertArgumentFormTest, WritesTheDocument) {
  Jpeg("a.jpg");
  Jpeg("-dash.jpg");
  const auto result = testsupport::Run("cd " + ShellQuote(dir_.Path().string()) + " && " +
                                       ShellQuote(PHOTOLEAF_CONVERT) + " " + GetParam().arguments);
  ASSERT_EQ(result.status, 0) << GetParam().arguments << "\n" << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(testsupport::QpdfCheck(dir_.File("out.pdf")).status, 0);
  auto info = testsupport::PdfInfo(dir_.File("out.pdf"));
  EXPECT_EQ(info["Pages"], "1");
  EXPECT_EQ(info["Title"], GetParam().title);
}

const ArgumentForm kArgumentForms[] = {
    {"SeparateValues", "-o out.pdf --title abc a.jpg", "abc"},
    {"LongWithEquals", "--output=out.pdf --title=abc a.jpg", "abc"},
    {"ShortJoined", "-oout.pdf --title=abc a.jpg", "abc"},
    {"EqualsInValue", "-o out.pdf --title='a=b c' a.jpg", "a=b c"},
    {"EmptyValueWithEquals", "-o out.pdf --title= a.jpg", ""},
    {"ValueStartingWithDash", "-o out.pdf --title=-x a.jpg", "-x"},
    {"OptionsAfterPictures", "a.jpg --title abc -o out.pdf", "abc"},
    {"LastOfARepeatedOptionWins", "-o out.pdf --title=one --title=two a.jpg", "two"},
    {"DoubleDashEndsOptions", "-o out.pdf --title=abc -- -dash.jpg", "abc"},
};

INSTANTIATE_TEST_SUITE_P(Forms, ConvertArgumentFormTest, ::testing::ValuesIn(kArgumentForms),
                         [](const auto& row) { return std::string(row.param.name); });

// The help lays out one row per option with every description in one column, within 80
// columns, and says what each exit status means.
TEST_F(ConvertToolTest, HelpRowsAreAlignedAndExplainTheExitStatus) {
  const auto help = Convert("--help");
  ASSERT_EQ(help.status, 0);
  std::istringstream lines(help.output);
  std::string line;
  size_t descriptionColumn = 0;
  std::vector<std::string> optionNames;
  std::vector<std::string> exitStatuses;
  bool inOptions = false;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    if (line.empty() || line[0] != ' ') {
      inOptions = false;
      continue;
    }
    const size_t text = line.find_first_not_of(' ');
    if (line[text] == '-') {
      // An option row: the option column, at least two spaces, then the description.
      inOptions = true;
      EXPECT_LE(text, 6u) << line;
      const size_t gap = line.find("  ", text);
      ASSERT_NE(gap, std::string::npos) << "no description: " << line;
      const size_t description = line.find_first_not_of(' ', gap);
      if (descriptionColumn == 0) descriptionColumn = description;
      EXPECT_EQ(description, descriptionColumn) << line;
      std::istringstream names(line.substr(text, gap - text));
      std::string name;
      while (names >> name) optionNames.push_back(name.substr(0, name.find_first_of("=,")));
    } else if (inOptions) {
      EXPECT_EQ(text, descriptionColumn) << "continuation out of its column: " << line;
    } else if (text == 2 && line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[2]))) {
      exitStatuses.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  EXPECT_EQ(optionNames,
            (std::vector<std::string>{
                "-o", "--output", "--title", "--subject", "--author", "--keywords", "--password",
                "--owner-password", "--no-print", "--no-copy", "--no-modify", "--encryption",
                "--no-auto-rotate", "--layout", "-h", "--help", "--version"}));
  EXPECT_EQ(exitStatuses, (std::vector<std::string>{"0", "1", "2", "130", "143"}));
}

// A picture tagged to be turned a quarter turn clockwise is placed upright by default and as
// stored with --no-auto-rotate; the stored picture is the file either way.
TEST_F(ConvertToolTest, AutoRotateUnlessTurnedOff) {
  const std::string plain = testsupport::ReadFile(Jpeg("plain.jpg"));
  const std::string tagged =
      fixtures::WithSegment(plain, 0xE1, fixtures::ExifOrientationPayload(6, true));
  testsupport::WriteFile(dir_.File("tagged.jpg"), tagged);
  const struct {
    std::string option;
    std::string placement;
  } cases[] = {
      {"", "0 -300 300 0 5 305 cm"},
      {"--no-auto-rotate ", "1 0 0 1 5 5 cm\n300 0 0 300 0 0 cm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const auto result = Convert(c.option + "-o " + Q("out.pdf") + " " + Q("tagged.jpg"));
    ASSERT_EQ(result.status, 0) << result.output;
    // qpdf's QDF form holds the page's content uncompressed, to be read back.
    const auto qdf = testsupport::Run("qpdf --qdf " + Q("out.pdf") + " - | tr -d '\\r'");
    ASSERT_EQ(qdf.status, 0) << qdf.output;
    EXPECT_NE(qdf.output.find("q\n" + c.placement + "\n/Im0 Do\nQ"), std::string::npos)
        << qdf.output;
    EXPECT_NE(testsupport::ReadFile(dir_.File("out.pdf")).find(tagged), std::string::npos);
  }
}

// Each layout by its name, in any letter case; the page sizes as qpdf reads them. The 48 x 32
// picture states no density: 96 per inch make it 36 x 24 points, and landscape paper.
TEST_F(ConvertToolTest, LayoutByName) {
  Jpeg("a.jpg");
  const struct {
    std::string option;
    double width;
    double height;
  } cases[] = {
      {"", 310, 310},
      {"--layout=square-stretch", 310, 310},
      {"--layout square-fit", 310, 310},
      {"--layout=picture", 36, 24},
      {"--layout=A4", 297 * 72 / 25.4, 210 * 72 / 25.4},
      {"--layout=a4 --layout=letter", 11 * 72, 8.5 * 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const auto result = Convert(c.option + " -o " + Q("out.pdf") + " " + Q("a.jpg"));
    ASSERT_EQ(result.status, 0) << result.output;
    const auto pages = testsupport::ReadPagePlacements(dir_.File("out.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].mediaBox[2], c.width, 1e-4);
    EXPECT_NEAR(pages[0].mediaBox[3], c.height, 1e-4);
  }
}

TEST_F(ConvertToolTest, HelpAndVersion) {
  const auto help = Convert("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage: photoleaf-convert [OPTION]... -o OUT.pdf"), std::string::npos);
  const auto version = Convert("--version");
  EXPECT_EQ(version.status, 0);
  // The version the build defines, so a stale copy in the program shows.
  EXPECT_EQ(version.output, "photoleaf-convert " PHOTOLEAF_PRODUCT_VERSION
                            " (build " PHOTOLEAF_BUILD_VERSION ")\n");
}

}  // namespace
