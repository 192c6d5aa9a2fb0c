// photoleaf-convert: the conversion job from the command line. Pictures (or folders of pictures)
// in the order given become one PDF, one page per picture in the layout asked for. SIGINT and
// SIGTERM stop it after the picture in hand, leaving no file.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "photoleaf/conversion/ConversionJob.h"
#include "photoleaf/conversion/JPGFileDSClasses.h"
#include "photoleaf/conversion/PictureLayout.h"

namespace {

constexpr const char* kProgram = "photoleaf-convert";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Pages at which a progress line starts to be worth showing.
constexpr int kLongJob = 10;

// Option rows: the option column, then every description from column 32, within 80 columns.
const char* const kUsage =
    "Usage: photoleaf-convert [OPTION]... -o OUT.pdf PICTURE-OR-FOLDER...\n"
    "\n"
    "Turns JPEG pictures into one PDF, one picture per page, in the order given.\n"
    "The JPEG bytes are stored unchanged; Windows bitmaps are stored as JPEG. A\n"
    "folder adds its \".jpg\" files (any letter case, hidden files and sub-folders\n"
    "skipped) in natural name order. The same picture given twice gives two pages.\n"
    "\n"
    "Options (a value may also follow as --title=TEXT or -oFILE; after \"--\" every\n"
    "argument is a picture or folder):\n"
    "  -o, --output=FILE            the PDF to write (used as named; an existing\n"
    "                               file is replaced only when the conversion\n"
    "                               succeeds)\n"
    "      --title=TEXT             document title (empty unless given)\n"
    "      --subject=TEXT           document subject (empty unless given)\n"
    "      --author=TEXT            document author (empty unless given)\n"
    "      --keywords=TEXT          document keywords (empty unless given)\n"
    "      --password=TEXT          protect the document: it opens only with this\n"
    "                               password\n"
    "      --owner-password=TEXT    protect the document with an owner password: it\n"
    "                               opens the document too and lifts the\n"
    "                               restrictions below (without --password anyone\n"
    "                               can open it, with the restrictions)\n"
    "      --no-print               do not allow printing\n"
    "      --no-copy                do not allow copying text and pictures\n"
    "      --no-modify              do not allow changing pages, filling in forms,\n"
    "                               adding comments or assembling pages\n"
    "      --encryption=KIND        how a protected document is encrypted: rc4-40\n"
    "                               (the default), rc4-128 or aes-256; aes-256 is\n"
    "                               the strong one, and lets a password hold the\n"
    "                               letters of every language\n"
    "      --no-auto-rotate         place pictures as stored, also those whose EXIF\n"
    "                               orientation asks for them to be turned or\n"
    "                               mirrored\n"
    "      --layout=NAME            how each picture sits on its page, one of:\n"
    "                               square-stretch: in a 300 x 300 point box on a\n"
    "                               310 x 310 point page, stretched (the default);\n"
    "                               square-fit: the same, its proportions kept;\n"
    "                               picture: a page of its own size at its\n"
    "                               density (96 pixels per inch when it states\n"
    "                               none); a4, letter: that paper, turned to suit\n"
    "                               it, with a 10 mm margin\n"
    "  -h, --help                   show this help and exit\n"
    "      --version                show the version and exit\n"
    "\n"
    "Restrictions (--no-print, --no-copy, --no-modify) need an owner password that\n"
    "differs from the password to open. Without an owner password, the password to\n"
    "open is the owner password too, and everything is allowed.\n"
    "\n"
    "Exit status:\n"
    "  0    the PDF was written\n"
    "  1    the conversion failed: a picture or folder is missing, cannot be read\n"
    "       or holds no picture, or the PDF cannot be written; an earlier file of\n"
    "       the output's name is kept\n"
    "  2    the command line is wrong: an unknown option or layout, a missing or\n"
    "       empty value, no output file or no pictures, a password the encryption\n"
    "       cannot hold, or restrictions without an owner password; nothing is\n"
    "       read or written\n"
    "  130  stopped by SIGINT (Ctrl+C) before the PDF was written: the picture in\n"
    "       hand is finished, then nothing is written and an earlier file of the\n"
    "       output's name is kept\n"
    "  143  the same, stopped by SIGTERM\n";

// The signal that asked the program to stop, 0 while none has. The handler only stores it; the
// job's progress report, run after each picture, turns it into a stop request.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void OnStopSignal(int signal) {
  stopSignal.store(signal, std::memory_order_relaxed);
}

// Catches SIGINT and SIGTERM, except one the program was started with ignored (as a shell starts
// a background command): whoever started it asked for that signal to pass it by.
void CatchStopSignals() {
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
}

// Says that the program stopped on `signal` and what became of the output; returns the exit
// status a shell gives a command ended by that signal.
int Stopped(int signal, const std::string& output) {
  std::error_code ec;
  const bool earlier = std::filesystem::exists(output, ec);
  std::cerr << kProgram << ": stopped by " << (signal == SIGINT ? "SIGINT" : "SIGTERM")
            << "; no PDF was written"
            << (earlier ? " and '" + output + "' was left as it was" : std::string()) << "\n";
  return 128 + signal;
}

int UsageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << "Try '" << kProgram << " --help' for more information.\n";
  return kExitUsage;
}

// Expands the picture arguments into the list of pictures, in order. Returns an error text for
// the first argument that cannot be used.
std::string CollectPictures(const std::vector<std::string>& arguments,
                            std::vector<std::string>& pictures) {
  namespace fs = std::filesystem;
  for (const std::string& argument : arguments) {
    std::error_code ec;
    const fs::file_status status = fs::status(argument, ec);
    if (ec || !fs::exists(status)) return "'" + argument + "': no such file or folder";
    if (fs::is_directory(status)) {
      // A folder read only in part would quietly drop pages: refuse it like an unreadable one.
      const auto found = conversion::TJPGFileList::ScanFolder(argument, {".jpg"}, &ec);
      if (ec) return "'" + argument + "': the folder cannot be read (" + ec.message() + ")";
      if (found.empty()) return "'" + argument + "': the folder holds no .jpg pictures";
      pictures.insert(pictures.end(), found.begin(), found.end());
    } else if (!fs::is_regular_file(status)) {
      return "'" + argument + "': not a regular file";
    } else {
      // Whether it can be read is left to the job, so a named picture and one found in a
      // folder fail alike, with the system's reason.
      pictures.push_back(argument);
    }
  }
  return "";
}

// The long options; each short form that exists uses the same letter as its value.
enum OptionId : int {
  kOutput = 'o',
  kHelp = 'h',
  kTitle = 256,
  kSubject,
  kAuthor,
  kKeywords,
  kPassword,
  kOwnerPassword,
  kNoPrint,
  kNoCopy,
  kNoModify,
  kEncryption,
  kNoAutoRotate,
  kLayout,
  kVersion,
};

const option kLongOptions[] = {
    {"output", required_argument, nullptr, kOutput},
    {"title", required_argument, nullptr, kTitle},
    {"subject", required_argument, nullptr, kSubject},
    {"author", required_argument, nullptr, kAuthor},
    {"keywords", required_argument, nullptr, kKeywords},
    {"password", required_argument, nullptr, kPassword},
    {"owner-password", required_argument, nullptr, kOwnerPassword},
    {"no-print", no_argument, nullptr, kNoPrint},
    {"no-copy", no_argument, nullptr, kNoCopy},
    {"no-modify", no_argument, nullptr, kNoModify},
    {"encryption", required_argument, nullptr, kEncryption},
    {"no-auto-rotate", no_argument, nullptr, kNoAutoRotate},
    {"layout", required_argument, nullptr, kLayout},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Why getopt_long refused the argument it just looked at. `argument` is that command-line word.
std::string RefusedOption(int id, const std::string& argument) {
  if (id == 0) {  // an unknown long option
    return "unknown option '" + argument.substr(0, argument.find('=')) + "'";
  }
  const bool isLong = argument.rfind("--", 0) == 0;
  const std::string name =
      isLong ? argument.substr(0, argument.find('=')) : "-" + std::string(1, static_cast<char>(id));
  for (const option& entry : kLongOptions) {
    if (entry.name == nullptr || entry.val != id) continue;
    if (entry.has_arg == no_argument && isLong && argument.find('=') != std::string::npos) {
      return "option '" + name + "' takes no value";
    }
    if (entry.has_arg == required_argument) {
      return "option '" + name + "' needs " +
             (id == kOutput       ? "a file name"
              : id == kLayout     ? "a layout name"
              : id == kEncryption ? "one of rc4-40, rc4-128, aes-256"
                                  : "a text");
    }
  }
  return "unknown option '" + name + "'";
}

std::string UnknownLayout(const std::string& name) {
  std::string known;
  for (const conversion::TPictureLayout layout : conversion::kPictureLayouts) {
    known += (known.empty() ? "" : ", ") + std::string(conversion::PictureLayoutName(layout));
  }
  return "unknown layout '" + name + "' (choose one of " + known + ")";
}

// The protection asked for, checked before anything is read: restrictions that anyone could
// lift, an encryption with no password to use it, a password a reader could never be given.
std::string CheckProtection(const conversion::TConversionOptions& options, bool encryptionGiven) {
  const bool restricted = !options.AllowPrint || !options.AllowCopy || !options.AllowModify;
  if (restricted && options.OwnerPassword.empty()) {
    return "--no-print, --no-copy and --no-modify need --owner-password: without it, anyone "
           "who opens the document could lift them";
  }
  if (encryptionGiven && !options.UsePassword && options.OwnerPassword.empty()) {
    return "--encryption needs --password or --owner-password: there is nothing to protect "
           "the document with";
  }
  return conversion::ProtectionProblem(options);
}

}  // namespace

int main(int argc, char** argv) {
  conversion::TConversionOptions options;
  bool outputGiven = false;
  bool encryptionGiven = false;

  // GNU conventions: "--name value", "--name=value", "-oFILE", options anywhere among the
  // pictures, and "--" ending the options. getopt_long's own messages are replaced by ours.
  opterr = 0;
  for (;;) {
    const int id = getopt_long(argc, argv, ":o:h", kLongOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kOutput:
        options.FileName = optarg;
        outputGiven = true;
        break;
      case kTitle:
        options.Title = optarg;
        break;
      case kSubject:
        options.Subject = optarg;
        break;
      case kAuthor:
        options.Author = optarg;
        break;
      case kKeywords:
        options.Keywords = optarg;
        break;
      case kPassword:
        options.Password = optarg;
        if (options.Password.empty()) return UsageError("the password must not be empty");
        options.UsePassword = true;
        break;
      case kOwnerPassword:
        options.OwnerPassword = optarg;
        if (options.OwnerPassword.empty()) {
          return UsageError("the owner password must not be empty");
        }
        break;
      case kNoPrint:
        options.AllowPrint = false;
        break;
      case kNoCopy:
        options.AllowCopy = false;
        break;
      case kNoModify:
        options.AllowModify = false;
        break;
      case kEncryption: {
        const auto encryption = conversion::EncryptionFromName(optarg);
        if (!encryption) {
          return UsageError("option '--encryption' takes rc4-40, rc4-128 or aes-256, not '" +
                            std::string(optarg) + "'");
        }
        options.Encryption = *encryption;
        encryptionGiven = true;
        break;
      }
      case kNoAutoRotate:
        options.AutoRotate = false;
        break;
      case kLayout:
        if (const auto layout = conversion::PictureLayoutFromName(optarg)) {
          options.Layout = *layout;
        } else {
          return UsageError(UnknownLayout(optarg));
        }
        break;
      case kHelp:
        std::cout << kUsage;
        return 0;
      case kVersion:
        std::cout << kProgram
                  << " " PHOTOLEAF_PRODUCT_VERSION " (build " PHOTOLEAF_BUILD_VERSION ")\n";
        return 0;
      default: {
        // '?' (unknown, or a value where none is taken) or ':' (value missing): the word is the
        // last one getopt_long consumed.
        const std::string argument = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        return UsageError(RefusedOption(optopt, argument));
      }
    }
  }
  const std::vector<std::string> arguments(argv + optind, argv + argc);
  if (!outputGiven || options.FileName.empty()) return UsageError("no output file given (-o)");
  if (arguments.empty()) return UsageError("no pictures given");

  if (const std::string refused = CheckProtection(options, encryptionGiven); !refused.empty()) {
    std::cerr << kProgram << ": " << refused << "\n";
    return kExitUsage;
  }

  // From here on a folder scan or the job may take a while.
  CatchStopSignals();
  std::vector<std::string> pictures;
  std::string problem = CollectPictures(arguments, pictures);
  if (!problem.empty()) {
    std::cerr << kProgram << ": " << problem << "\n";
    return kExitFailed;
  }

  const bool showProgress = isatty(STDERR_FILENO) && static_cast<int>(pictures.size()) > kLongJob;
  bool progressLineOpen = false;
  std::stop_source stop;
  if (stopSignal.load() != 0) stop.request_stop();
  const conversion::TProgressHandler progress = [&](int done, int total) {
    if (showProgress) {
      std::fprintf(stderr, "\r%s: page %d of %d", kProgram, done, total);
      progressLineOpen = done != total;
      if (!progressLineOpen) std::fputc('\n', stderr);
    }
    if (stopSignal.load() != 0) stop.request_stop();
  };
  // The job's one-line report goes to standard error here, with the program's name.
  std::ostringstream errorLine;
  const conversion::TConversionResult result =
      conversion::GeneratePDF(pictures, options, progress, errorLine, stop.get_token());
  if (progressLineOpen && !result) std::fputc('\n', stderr);
  if (result.Cancelled) return Stopped(stopSignal.load(), options.FileName);
  if (!result) {
    std::cerr << kProgram << ": " << result.Error << "\n";
    return kExitFailed;
  }
  // A signal that came while the finished PDF was written came too late to stop it: the file is
  // complete, so the conversion succeeded.
  return 0;
}
