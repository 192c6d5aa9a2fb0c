// emf2pdf: enhanced metafiles (.emf) to one PDF, one page per metafile at the size of its frame,
// the drawing kept as vector content. Nothing is written unless every metafile could be read; an
// earlier file of the output's name is replaced only when the new one is complete.
#include <getopt.h>

#include <cmath>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "pdf/MetafileParser.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/pdf/Password.h"
#include "photoleaf/platform/EmfReader.h"

namespace {

constexpr const char* kProgram = "emf2pdf";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// PDF readers take page sides from 3 to 14400 points.
constexpr double kSmallestSide = 3;
constexpr double kLargestSide = 14400;

const char* const kUsage =
    "Usage: emf2pdf [OPTION]... -o OUT.pdf IN.emf...\n"
    "\n"
    "Turns enhanced metafiles into one PDF, one page per metafile in the order\n"
    "given, each page the size of the metafile's frame. Lines, shapes, paths and\n"
    "clipping stay vector drawing; text stays text in the installed fonts.\n"
    "\n"
    "Options:\n"
    "  -o, --output=FILE            the PDF to write (an existing file is replaced\n"
    "                               only when the conversion succeeds)\n"
    "      --jpeg                   store pictures inside the metafiles as JPEG\n"
    "                               rather than losslessly\n"
    "      --password=TEXT          protect the document (AES-256): it opens only\n"
    "                               with this password\n"
    "  -h, --help                   show this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0    the PDF was written\n"
    "  1    a metafile is missing, cannot be read or is not an enhanced metafile,\n"
    "       or the PDF cannot be written; nothing is written\n"
    "  2    the command line is wrong; nothing is read or written\n";

int UsageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << "Try '" << kProgram << " --help' for more information.\n";
  return kExitUsage;
}

struct Input {
  std::string path;
  std::vector<uint8_t> bytes;
  platform::EmfHeader header;
};

// Reads and checks one metafile; an error text naming the file when it cannot be used.
std::string ReadInput(const std::string& path, Input& input) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    const std::error_code ec(errno, std::generic_category());
    return "'" + path + "': cannot be read (" + ec.message() + ")";
  }
  input.path = path;
  // Read at the file's size where it has one, so that the bytes are held without room to spare;
  // a pipe has none and is read to its end.
  const std::streamoff size = file.seekg(0, std::ios::end).tellg();
  file.seekg(0);
  if (size > 0 && file) {
    input.bytes.resize(static_cast<size_t>(size));
    file.read(reinterpret_cast<char*>(input.bytes.data()), size);
    if (file.gcount() != size) return "'" + path + "': cannot be read";
  } else {
    file.clear();
    input.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  if (file.bad()) return "'" + path + "': cannot be read";
  try {
    const platform::EmfReader reader(input.bytes);
    input.header = reader.Header();
  } catch (const platform::PlatformError& error) {
    return "'" + path + "': not a usable enhanced metafile: " + error.what();
  }
  return "";
}

// The metafile's device density, pixels per inch, from its reference device.
// A frame edge (0.01 mm) in pixels. Writers round the frame to whole hundredths of a millimetre,
// so an edge within one such step of a whole pixel is taken to be that pixel: a 400 pixel wide
// drawing at 96 per inch makes a page of 300 points, not 299.991.
double FrameToPixels(int32_t edge, double dpi) {
  const double pixels = edge * dpi / 2540.0;
  const double whole = std::nearbyint(pixels);
  return std::fabs(pixels - whole) <= dpi / 2540.0 ? whole : pixels;
}

// Draws one metafile on the current page, made the size of its frame.
std::string DrawInput(const Input& input, pdf::TPDFPage& page) {
  const platform::EmfHeader& h = input.header;
  const double dpiX = pdf::TEMWParser::Density(h.device.cx, h.millimeters.cx, h.micrometers.cx);
  const double dpiY = pdf::TEMWParser::Density(h.device.cy, h.millimeters.cy, h.micrometers.cy);
  // The frame in pixels; without a frame, the drawn bounds.
  double left = FrameToPixels(h.frame.left, dpiX), top = FrameToPixels(h.frame.top, dpiY);
  double right = FrameToPixels(h.frame.right, dpiX);
  double bottom = FrameToPixels(h.frame.bottom, dpiY);
  if (right <= left || bottom <= top) {
    left = h.bounds.left;
    top = h.bounds.top;
    right = h.bounds.right + 1.0;
    bottom = h.bounds.bottom + 1.0;
  }
  const double width = (right - left) * 72 / dpiX;
  const double height = (bottom - top) * 72 / dpiY;
  if (!(width >= kSmallestSide && height >= kSmallestSide && width <= kLargestSide &&
        height <= kLargestSide)) {
    std::ostringstream text;
    text << "'" << input.path << "': the metafile's frame (" << width << " x " << height
         << " points) is not a page size PDF readers take (3 to 14400 points a side)";
    return text.str();
  }
  page.SetExactSize(width, height);

  // The parser maps pixels with the document's reference device; this matrix turns that into
  // this metafile's density, with the frame's corner at the page's top-left.
  const pdf::TPDFDocument& doc = page.Document();
  const double kx = doc.ReferenceDC().PixelsPerInchX() / dpiX;
  const double ky = doc.ReferenceDC().PixelsPerInchY() / dpiY;
  page.GStateSave();
  page.Concat(kx, 0, 0, ky, -left * 72 / dpiX, height * (1 - ky) + top * 72 / dpiY);
  pdf::TEMWParser parser(page);
  parser.SetMetafile(input.bytes);
  parser.Play();
  page.GStateRestore();
  return "";
}

enum OptionId : int { kOutput = 'o', kHelp = 'h', kJpeg = 256, kPassword };

const option kLongOptions[] = {
    {"output", required_argument, nullptr, kOutput},
    {"jpeg", no_argument, nullptr, kJpeg},
    {"password", required_argument, nullptr, kPassword},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::string password;
  bool jpeg = false;
  opterr = 0;
  for (;;) {
    const int id = getopt_long(argc, argv, ":o:h", kLongOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kOutput:
        output = optarg;
        break;
      case kJpeg:
        jpeg = true;
        break;
      case kPassword:
        password = optarg;
        if (password.empty()) return UsageError("the password must not be empty");
        if (pdf::PasswordProblem(password, pdf::klAES256)) {
          return UsageError("the password holds characters a PDF password cannot hold");
        }
        break;
      case kHelp:
        std::cout << kUsage;
        return 0;
      case ':':
        return UsageError("option '" + std::string(argv[optind - 1]) + "' needs a value");
      default:
        return UsageError("unknown option '" + std::string(argv[optind - 1]) + "'");
    }
  }
  const std::vector<std::string> arguments(argv + optind, argv + argc);
  if (output.empty()) return UsageError("no output file given (-o)");
  if (arguments.empty()) return UsageError("no metafiles given");

  std::vector<Input> inputs(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (const std::string problem = ReadInput(arguments[i], inputs[i]); !problem.empty()) {
      std::cerr << kProgram << ": " << problem << "\n";
      return kExitFailed;
    }
  }

  try {
    pdf::TPDFDocument doc;
    // Written as it is made, into a temporary file put in place only when the document is
    // complete: the PDF is not held in memory besides.
    doc.SetFileName(output);
    doc.SetCompression(pdf::ctFlate);
    doc.SetEMFImageAsJpeg(jpeg);
    if (!password.empty()) {
      doc.SetProtectionEnabled(true);
      doc.SetProtectionKeyLength(pdf::klAES256);
      doc.SetUserPassword(password);
    }
    try {
      doc.StartGeneration();
    } catch (const pdf::TPDFException& error) {
      std::cerr << kProgram << ": '" << output << "': cannot be written (" << error.what() << ")\n";
      return kExitFailed;
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (i > 0) doc.AppendPage();
      if (const std::string problem = DrawInput(inputs[i], *doc.CurrentPage()); !problem.empty()) {
        doc.CancelGeneration();
        std::cerr << kProgram << ": " << problem << "\n";
        return kExitFailed;
      }
      // The page holds what it needs of the metafile now.
      inputs[i].bytes = {};
    }
    doc.FinishGeneration();
  } catch (const std::exception& error) {
    std::cerr << kProgram << ": the PDF cannot be made: " << error.what() << "\n";
    return kExitFailed;
  }
  return 0;
}
