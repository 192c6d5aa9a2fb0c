// Helpers for the test suites: temporary folders, file bytes, and running the independent PDF
// readers (qpdf, poppler, mupdf) on what the writer produced.
#pragma once

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Command.h"

namespace testsupport {

// A fresh folder under the system temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Sets the process's file-creation mask for the lifetime of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The permission bits of the file at `path` (links followed).
mode_t FileMode(const std::filesystem::path& path);

// The names in `folder`, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// `qpdf --check` on the file; status 0 (clean) or 3 (warnings) count as accepted only when
// `allowWarnings` is set.
CommandResult QpdfCheck(const std::string& pdfPath, const std::string& password = "");

// Writes the bytes to a temporary file and records a test failure unless `qpdf --check` accepts
// them without warnings.
void ExpectQpdfAccepts(const std::string& pdfBytes, const std::string& password = "");

// Every object as qpdf sees it (`qpdf --json`, version 2), by object number: the JSON text of the
// object's entry with the white space between tokens removed, so tests can look for fragments
// such as "/Rect":[10,260,110,280]. Strings appear as qpdf writes them: "u:text" for text,
// "b:hex" for other bytes; in a protected file they are decrypted with `password`. Records a test
// failure and returns nothing when qpdf refuses the file.
std::map<int, std::string> QpdfObjects(const std::string& pdfPath,
                                       const std::string& password = "");

// The "Key: value" lines of `pdfinfo` (with -box, so MediaBox is reported per first page).
std::map<std::string, std::string> PdfInfo(const std::string& pdfPath,
                                           const std::string& password = "");

// A page as qpdf reads it back: its MediaBox, and the full matrix (every "cm" in force, composed)
// of each picture it shows with "Do", in content order.
struct PagePlacements {
  std::array<double, 4> mediaBox{};
  std::vector<std::array<double, 6>> pictures;
};

// Every page of an unprotected file, in page order, from qpdf's QDF form; records a test failure
// and returns what it could read when qpdf fails or the form is not as expected.
std::vector<PagePlacements> ReadPagePlacements(const std::string& pdfPath);

// What mutool printed, without the notice this mupdf build gives on every run ("ICC support is
// not available"), so that what is left are complaints about the file.
std::string MupdfComplaints(const std::string& mutoolOutput);

// Renders every page with pdftoppm into PPM files and returns their paths in page order; an empty
// list when pdftoppm failed.
std::vector<std::string> RenderWithPoppler(const std::string& pdfPath, const std::string& outDir,
                                           int dpi = 72, const std::string& password = "");

// A decoded PPM (P6), PGM (P5) or PBM (P4, given as 0 black / 255 white) picture with 8-bit
// samples.
struct Raster {
  int width = 0;
  int height = 0;
  int components = 0;  // 1 or 3
  std::vector<unsigned char> samples;
};
Raster ReadPnm(const std::string& path);

}  // namespace testsupport
