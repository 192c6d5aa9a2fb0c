/*
 * Runs the PDF readers qpdf, pdfinfo and pdftoppm through `Run` with shell-quoted arguments, and
 * parses what they print into maps, page lists, rasters and picture placements. Temporary folders,
 * file reads and writes, and PNM decoding support those checks. The file helpers throw
 * `std::runtime_error` on failure. The reader helpers record a gtest failure or return an empty or
 * "error" result instead, so one bad file does not stop a test.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "photoleaf-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern's own writable buffer
  // is passed; the folder it creates is private to the owner.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restores the owner's rights on the top folder first, so it can still be listed and emptied if
  // a test took them away; errors are ignored so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

mode_t FileMode(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.string());
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  return st.st_mode & 07777;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no particular order, so sorting makes two listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A stream that failed to open stays failed through the write, so this one check covers both
  // opening and writing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

CommandResult QpdfCheck(const std::string& pdfPath, const std::string& password) {
  std::string cmd = "qpdf";
  if (!password.empty()) cmd += " --password=" + ShellQuote(password);
  return Run(cmd + " --check " + ShellQuote(pdfPath));
}

void ExpectQpdfAccepts(const std::string& pdfBytes, const std::string& password) {
  TempDir dir;
  const std::string path = dir.File("check.pdf");
  WriteFile(path, pdfBytes);
  const CommandResult result = QpdfCheck(path, password);
  // Only status 0 passes here; qpdf's status 3 (warnings) is a failure.
  EXPECT_EQ(result.status, 0) << result.output;
}

namespace {

// JSON without the white space outside strings.
std::string CompactJson(const std::string& json) {
  // A backslash inside a string copies the next byte unchanged, so an escaped quote does not end
  // the string; for example { "a" : "x \" y" } becomes {"a":"x \" y"}.
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < json.size()) {
        out += json[++i];
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      out += c;
    }
  }
  return out;
}

// The end of the JSON value that starts at `pos` (an object, array, string or bare token).
size_t JsonValueEnd(const std::string& json, size_t pos) {
  // Counts bracket depth and ignores brackets inside strings. For "12,..." it stops at the comma,
  // for {"a":[1]},... it returns the index just past the closing brace, and for a string at depth
  // 0 it returns the index just past its closing quote.
  int depth = 0;
  bool inString = false;
  for (size_t i = pos; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
        if (depth == 0) return i + 1;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // A closing bracket at depth 0 belongs to the enclosing container, so it ends a bare token
      // that was the container's last element.
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (c == ',' && depth == 0) {
      return i;
    }
  }
  return json.size();
}

}  // namespace

std::map<int, std::string> QpdfObjects(const std::string& pdfPath, const std::string& password) {
  std::string cmd = "qpdf --json --json-key=qpdf";
  if (!password.empty()) cmd += " --password=" + ShellQuote(password);
  const CommandResult r = Run(cmd + " " + ShellQuote(pdfPath));
  std::map<int, std::string> objects;
  // Status 3 means qpdf gave warnings but still wrote the JSON, so the output is parsed anyway.
  if (r.status != 0 && r.status != 3) {
    ADD_FAILURE() << "qpdf --json refused the file: " << r.output;
    return objects;
  }
  const std::string json = CompactJson(r.output);
  static const std::string kKey = "\"obj:";
  // Keys look like "obj:7 0 R"; atoi reads the digits up to the space, and the value starts after
  // the key's closing quote and colon. The search resumes one byte past each match.
  for (size_t at = json.find(kKey); at != std::string::npos; at = json.find(kKey, at + 1)) {
    const size_t numberStart = at + kKey.size();
    const size_t colon = json.find("\":", numberStart);
    if (colon == std::string::npos) break;
    const int number = std::atoi(json.c_str() + numberStart);
    const size_t valueStart = colon + 2;
    objects[number] = json.substr(valueStart, JsonValueEnd(json, valueStart) - valueStart);
  }
  return objects;
}

std::map<std::string, std::string> PdfInfo(const std::string& pdfPath,
                                           const std::string& password) {
  std::string cmd = "pdfinfo -box";
  if (!password.empty()) cmd += " -upw " + ShellQuote(password);
  CommandResult r = Run(cmd + " " + ShellQuote(pdfPath));
  std::map<std::string, std::string> fields;
  // A failed run records no test failure; the only key returned is "error", holding pdfinfo's
  // output.
  if (r.status != 0) {
    fields["error"] = r.output;
    return fields;
  }
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // Only leading spaces are stripped, because pdfinfo pads its values to line up.
    value.erase(0, value.find_first_not_of(' '));
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

std::string MupdfComplaints(const std::string& mutoolOutput) {
  static const std::string kNotice = "warning: ICC support is not available\n";
  std::string result = mutoolOutput;
  for (size_t at; (at = result.find(kNotice)) != std::string::npos;)
    result.erase(at, kNotice.size());
  return result;
}

std::vector<std::string> RenderWithPoppler(const std::string& pdfPath, const std::string& outDir,
                                           int dpi, const std::string& password) {
  std::string prefix = outDir + "/page";
  std::string cmd = "pdftoppm -r " + std::to_string(dpi);
  if (!password.empty()) cmd += " -upw " + ShellQuote(password);
  CommandResult r = Run(cmd + " " + ShellQuote(pdfPath) + " " + ShellQuote(prefix));
  std::vector<std::string> pages;
  // A failed render gives an empty list, which callers see as no pages.
  if (r.status != 0) return pages;
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(outDir)) {
    auto name = entry.path().filename().string();
    // Every file in outDir whose name starts with "page-" is returned, so the folder should hold
    // only this render's output.
    if (name.rfind("page-", 0) == 0) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  for (const auto& p : found) pages.push_back(p.string());
  return pages;
}

Raster ReadPnm(const std::string& path) {
  std::string bytes = ReadFile(path);
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  Raster raster;
  in >> magic >> raster.width >> raster.height >> maxval;
  in.get();  // the single white-space byte before the samples
  if (magic == "P4") {
    // Bitmap: one bit per pixel, 1 is black, rows padded to whole bytes; the header has no maxval,
    // so the number just read was the first sample byte... re-parse without it.
    std::istringstream header(bytes);
    header >> magic >> raster.width >> raster.height;
    header.get();
    // Rows are padded to whole bytes: a width of 10 gives a stride of 2.
    const size_t stride = (static_cast<size_t>(raster.width) + 7) / 8;
    std::string bits(stride * static_cast<size_t>(raster.height), '\0');
    header.read(bits.data(), static_cast<std::streamsize>(bits.size()));
    if (static_cast<size_t>(header.gcount()) != bits.size()) throw std::runtime_error("short PBM");
    raster.components = 1;
    raster.samples.resize(static_cast<size_t>(raster.width) * raster.height);
    for (int y = 0; y < raster.height; ++y) {
      for (int x = 0; x < raster.width; ++x) {
        const auto byte = static_cast<unsigned char>(bits[static_cast<size_t>(y) * stride + x / 8]);
        // The most significant bit comes first: x = 9 reads byte 1 with mask 0x80 >> 1 = 0x40.
        const bool black = (byte & (0x80 >> (x % 8))) != 0;
        raster.samples[static_cast<size_t>(y) * raster.width + x] = black ? 0 : 255;
      }
    }
    return raster;
  }
  // Only 8-bit samples are accepted, so each sample is one byte.
  if ((magic != "P6" && magic != "P5") || maxval != 255) throw std::runtime_error("unexpected PNM");
  raster.components = magic == "P6" ? 3 : 1;
  size_t size = static_cast<size_t>(raster.width) * raster.height * raster.components;
  raster.samples.resize(size);
  in.read(reinterpret_cast<char*>(raster.samples.data()), static_cast<std::streamsize>(size));
  if (static_cast<size_t>(in.gcount()) != size) throw std::runtime_error("short PNM");
  return raster;
}

namespace {

using Matrix = std::array<double, 6>;

// m applied first, then n (PDF's "m cm" under the matrix n).
Matrix Compose(const Matrix& m, const Matrix& n) {
  // Row-vector product m × n. For example, m = (1,0,0,1,5,5) and n = (300,0,0,300,0,0) give
  // (300,0,0,300,1500,1500).
  return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
          m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
          m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

// The text between `from` and the next `to`, after `start`; empty when either is missing.
std::string Between(const std::string& text, const std::string& from, const std::string& to,
                    size_t start = 0) {
  // Between("a [1 2] b", "[", "]") gives "1 2".
  const size_t begin = text.find(from, start);
  if (begin == std::string::npos) return {};
  const size_t end = text.find(to, begin + from.size());
  if (end == std::string::npos) return {};
  return text.substr(begin + from.size(), end - begin - from.size());
}

}  // namespace

std::vector<PagePlacements> ReadPagePlacements(const std::string& pdfPath) {
  const CommandResult qdf =
      Run("qpdf --qdf --object-streams=disable " + ShellQuote(pdfPath) + " - | tr -d '\\r'");
  EXPECT_EQ(qdf.status, 0) << qdf.output;
  std::vector<PagePlacements> pages;
  for (int number = 1;; ++number) {
    // Pages are numbered from 1, and the loop ends at the first number with no label.
    const std::string label = "%% Page " + std::to_string(number) + "\n";
    const size_t page = qdf.output.find(label);
    if (page == std::string::npos) break;
    PagePlacements placements;
    std::istringstream box(Between(qdf.output, "/MediaBox [", "]", page));
    // The classic locale makes '.' the decimal point whatever the test's locale is.
    box.imbue(std::locale::classic());
    for (double& value : placements.mediaBox) box >> value;
    EXPECT_FALSE(box.fail()) << "no MediaBox on page " << number;

    const std::string contents = "%% Contents for page " + std::to_string(number) + "\n";
    std::istringstream content(
        Between(qdf.output, "stream\n", "endstream", qdf.output.find(contents)));
    content.imbue(std::locale::classic());
    std::vector<Matrix> saved;
    Matrix current = {1, 0, 0, 1, 0, 0};
    std::vector<double> operands;
    std::string token;
    while (content >> token) {
      double value = 0;
      std::istringstream operand(token);
      operand.imbue(std::locale::classic());
      // A token counts as a number only when the whole of it parses: "5" and "-0.5" do, "/Im0"
      // does not.
      if (operand >> value && operand.eof()) {
        operands.push_back(value);
        continue;
      }
      if (token == "q") {
        saved.push_back(current);
      } else if (token == "Q" && !saved.empty()) {
        current = saved.back();
        saved.pop_back();
      } else if (token == "cm" && operands.size() >= 6) {
        Matrix m;
        std::copy(operands.end() - 6, operands.end(), m.begin());
        // The new matrix applies before the one in force. "1 0 0 1 5 5 cm" followed by "300 0 0
        // 300 0 0 cm" gives (300,0,0,300,5,5): a 300-point square at (5,5).
        current = Compose(m, current);
      } else if (token == "Do") {
        // Every "Do" is recorded with the matrix in force, whatever object it names.
        placements.pictures.push_back(current);
      }
      // Any operator, and any non-numeric operand such as a name, discards the numbers collected
      // so far.
      operands.clear();
    }
    pages.push_back(placements);
  }
  return pages;
}

}  // namespace testsupport
