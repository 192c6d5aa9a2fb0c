// photoleaf-convert: the conversion job from the command line. Pictures (or folders of pictures)
// in the order given become one PDF, one 310 x 310 point page per picture.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "photoleaf/conversion/ConversionJob.h"
#include "photoleaf/conversion/JPGFileDSClasses.h"

namespace {

constexpr const char* kProgram = "photoleaf-convert";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Pages at which a progress line starts to be worth showing.
constexpr int kLongJob = 10;

const char* const kUsage =
    "Usage: photoleaf-convert -o OUT.pdf [--title T] [--subject S] [--author A]\n"
    "                         [--keywords K] [--password P] PICTURE-OR-FOLDER...\n"
    "\n"
    "Turns JPEG pictures into one PDF, one picture per page, in the order given. The JPEG\n"
    "bytes are stored unchanged; Windows bitmaps are stored as JPEG. A folder adds its\n"
    "\".jpg\" files (any letter case, hidden files and sub-folders skipped) in natural name\n"
    "order. The same picture given twice gives two pages.\n"
    "\n"
    "  -o, --output FILE   the PDF to write (used as named; an existing file is replaced\n"
    "                      only when the conversion succeeds)\n"
    "  --title TEXT        document title (empty unless given); likewise --subject,\n"
    "  --subject TEXT        --author and --keywords\n"
    "  --author TEXT\n"
    "  --keywords TEXT\n"
    "  --password TEXT     protect the document: it opens only with this password\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the conversion failed, 2 for bad arguments.\n";

int UsageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << "Try '" << kProgram << " --help' for more information.\n";
  return kExitUsage;
}

bool Readable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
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
      fs::directory_iterator probe(argument, ec);
      if (ec) return "'" + argument + "': the folder cannot be read (" + ec.message() + ")";
      const auto found = conversion::TJPGFileList::ScanFolder(argument, {".jpg"});
      if (found.empty()) return "'" + argument + "': the folder holds no .jpg pictures";
      pictures.insert(pictures.end(), found.begin(), found.end());
    } else if (!fs::is_regular_file(status)) {
      return "'" + argument + "': not a regular file";
    } else if (!Readable(argument)) {
      return "'" + argument + "': the file cannot be read";
    } else {
      pictures.push_back(argument);
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  conversion::TConversionOptions options;
  std::vector<std::string> arguments;
  bool outputGiven = false;
  bool onlyPictures = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) return false;
      target = argv[++i];
      return true;
    };
    if (onlyPictures || arg.empty() || arg[0] != '-' || arg == "-") {
      arguments.push_back(arg);
    } else if (arg == "--") {
      onlyPictures = true;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << kProgram << " 1.13 (build 1.13.17.38)\n";
      return 0;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(options.FileName)) return UsageError("option '" + arg + "' needs a file name");
      outputGiven = true;
    } else if (arg == "--title") {
      if (!value(options.Title)) return UsageError("option '--title' needs a text");
    } else if (arg == "--subject") {
      if (!value(options.Subject)) return UsageError("option '--subject' needs a text");
    } else if (arg == "--author") {
      if (!value(options.Author)) return UsageError("option '--author' needs a text");
    } else if (arg == "--keywords") {
      if (!value(options.Keywords)) return UsageError("option '--keywords' needs a text");
    } else if (arg == "--password") {
      if (!value(options.Password)) return UsageError("option '--password' needs a text");
      if (options.Password.empty()) return UsageError("the password must not be empty");
      options.UsePassword = true;
    } else {
      return UsageError("unknown option '" + arg + "'");
    }
  }
  if (!outputGiven || options.FileName.empty()) return UsageError("no output file given (-o)");
  if (arguments.empty()) return UsageError("no pictures given");

  std::vector<std::string> pictures;
  std::string problem = CollectPictures(arguments, pictures);
  if (!problem.empty()) {
    std::cerr << kProgram << ": " << problem << "\n";
    return kExitUsage;
  }

  const bool showProgress = isatty(STDERR_FILENO) && static_cast<int>(pictures.size()) > kLongJob;
  conversion::TProgressHandler progress;
  if (showProgress) {
    progress = [](int done, int total) {
      std::fprintf(stderr, "\r%s: page %d of %d", kProgram, done, total);
      if (done == total) std::fputc('\n', stderr);
    };
  }
  // The job's one-line report goes to standard error here, with the program's name.
  std::ostringstream errorLine;
  const conversion::TConversionResult result =
      conversion::GeneratePDF(pictures, options, progress, errorLine);
  if (!result) {
    if (showProgress) std::fputc('\n', stderr);
    std::cerr << kProgram << ": " << result.Error << "\n";
    return kExitFailed;
  }
  return 0;
}
