// The conversion job: an ordered list of pictures and the options the user entered become one
// PDF file, one page per picture, laid out as the options ask (by default a 310 x 310 point page
// with the picture stretched into the 300 x 300 point box 5 points from each edge).
#pragma once

#include <functional>
#include <iostream>
#include <stop_token>
#include <string>
#include <vector>

#include "photoleaf/conversion/Encryption.h"
#include "photoleaf/conversion/PictureLayout.h"

namespace conversion {

struct TConversionOptions {
  std::string FileName;  // the PDF to write, used as given (no extension added)
  std::string Title;
  std::string Subject;
  std::string Author;
  std::string Keywords;
  // The password that opens the document (the user password), used when asked for and typed.
  bool UsePassword = false;
  std::string Password;
  // The owner password: it opens the document too and lifts the restrictions below. A document
  // with an owner password and no password to open opens for anyone, with the restrictions.
  // Without one, the password to open is the owner password as well, and every permission is
  // granted: restrictions anyone could lift would only be a nuisance.
  std::string OwnerPassword;
  // What a reader lets someone do who opened the document with the password to open. Any of them
  // turned off needs an owner password that differs from it.
  bool AllowPrint = true;
  bool AllowCopy = true;    // copy or extract text and pictures (reading aloud stays allowed)
  bool AllowModify = true;  // change pages, forms, annotations, assemble
  // How a protected document is encrypted.
  TEncryption Encryption = kDefaultEncryption;
  // Shows each picture upright as its EXIF Orientation tag asks, by turning or mirroring it inside
  // its box; the stored picture is never changed. Pictures without a usable tag are placed as
  // stored either way.
  bool AutoRotate = true;
  // How each picture sits on its page (see PictureLayout.h). Every layout but loSquareStretch
  // keeps the proportions of the picture as shown, upright when AutoRotate turns it. A page that
  // takes the picture's own size stays within the page sides readers accept (3 to 14400 points),
  // scaled with its proportions when the picture is larger or smaller.
  TPictureLayout Layout = loSquareStretch;
};

// What became of one job: success, a stop the caller asked for, or the error's text.
struct TConversionResult {
  bool Succeeded = true;
  // Stopped on request: Succeeded is false and Error says that nothing was written.
  bool Cancelled = false;
  std::string Error;
  explicit operator bool() const { return Succeeded; }
};

// The text of a cancelled job's result.
inline constexpr const char* kConversionCancelled =
    "The conversion was cancelled; no file was written";

// Why the protection `options` ask for cannot be made, as one line for the user (lower-case
// start, no final period); empty when it can be. Covers the characters of both passwords for the
// chosen encryption and the rules for restricted permissions: what GeneratePDF would refuse, so
// the front ends can say it before anything starts.
std::string ProtectionProblem(const TConversionOptions& options);

// Called after each picture is placed: pages done so far and the total.
using TProgressHandler = std::function<void(int done, int total)>;

// Runs the whole job. Every error ends it: the error's text is written as one line to
// `errorLine` (standard output by default) and returned; no file that looks complete is left
// behind, and an earlier file of the output's name is kept. An output that is one of the
// pictures (by whatever name or link) is refused before anything is written. The caller
// guarantees at least one picture and a non-empty output name; an empty list is refused all the
// same.
//
// `stop` is looked at before each picture and once more before the finished document is written,
// so a request (from another thread, or from `progress`) ends the job after the picture being
// placed: the result is Cancelled, the temporary file is removed and an earlier file of the
// output's name stays as it was. A stop is the user's choice, not an error, so nothing is written
// to `errorLine`. A request that arrives while the finished document is being written comes too
// late: the job completes and succeeds.
TConversionResult GeneratePDF(const std::vector<std::string>& fileNames,
                              const TConversionOptions& options,
                              const TProgressHandler& progress = {},
                              std::ostream& errorLine = std::cout, std::stop_token stop = {});

}  // namespace conversion
