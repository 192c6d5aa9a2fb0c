// The conversion job: an ordered list of pictures and the options the user entered become one
// PDF file, one 310 x 310 point page per picture with the picture stretched into the 300 x 300
// point box 5 points from each edge.
#pragma once

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "photoleaf/conversion/Encryption.h"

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
};

// What became of one job: success, or the error's text.
struct TConversionResult {
  bool Succeeded = true;
  std::string Error;
  explicit operator bool() const { return Succeeded; }
};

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
TConversionResult GeneratePDF(const std::vector<std::string>& fileNames,
                              const TConversionOptions& options,
                              const TProgressHandler& progress = {},
                              std::ostream& errorLine = std::cout);

}  // namespace conversion
