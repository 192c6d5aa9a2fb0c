#include "photoleaf/conversion/ConversionJob.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "PageGeometry.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Images.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/pdf/Password.h"
#include "photoleaf/platform/JpegOrientation.h"

namespace conversion {

namespace {

// Refuses an output that is one of the pictures, by any name: a link, a hard link or another
// spelling of the path. Writing there would replace the picture with the PDF. Pictures that
// cannot be looked at are left for the picture reading to report.
void CheckOutputIsNoPicture(const std::string& output, const std::vector<std::string>& pictures) {
  struct stat target {};
  if (::stat(output.c_str(), &target) != 0) return;  // nothing there yet: nothing to destroy
  for (const std::string& picture : pictures) {
    struct stat st {};
    if (::stat(picture.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
        st.st_ino == target.st_ino) {
      throw std::runtime_error("The PDF file \"" + output + "\" would replace the picture \"" +
                               picture + "\"; choose another file name");
    }
  }
}

pdf::TPDFKeyLength KeyLengthOf(TEncryption encryption) {
  switch (encryption) {
    case TEncryption::Rc4_128:
      return pdf::kl128;
    case TEncryption::Aes256:
      return pdf::klAES256;
    case TEncryption::Rc4_40:
      break;
  }
  return pdf::kl40;
}

std::string UserPasswordOf(const TConversionOptions& options) {
  return options.UsePassword ? options.Password : std::string();
}

bool Restricted(const TConversionOptions& options) {
  return !options.AllowPrint || !options.AllowCopy || !options.AllowModify;
}

// Every permission except those turned off. Printing in high quality goes with printing; filling
// in forms and assembling pages go with modifying.
pdf::TPDFCtiptoOptions Permissions(const TConversionOptions& options) {
  pdf::TPDFCtiptoOptions granted = {pdf::coExtractInfo};
  if (options.AllowPrint) {
    granted.Include(pdf::coPrint);
    granted.Include(pdf::coPrintHi);
  }
  if (options.AllowCopy) granted.Include(pdf::coCopyInformation);
  if (options.AllowModify) {
    granted.Include(pdf::coModifyStructure);
    granted.Include(pdf::coModifyAnnotation);
    granted.Include(pdf::coFillAnnotation);
    granted.Include(pdf::coAssemble);
  }
  return granted;
}

// The restrictions hold only with an owner password of their own.
std::string PermissionProblem(const TConversionOptions& options) {
  if (!Restricted(options)) return "";
  if (options.OwnerPassword.empty()) {
    return "permissions can be restricted only with an owner password, which lifts them";
  }
  if (options.OwnerPassword == UserPasswordOf(options)) {
    return "the owner password must differ from the password that opens the document, or "
           "everyone who can open it can lift the restrictions";
  }
  return "";
}

std::string CodePoint(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

std::string PasswordProblemText(const std::string& which, const pdf::TPasswordProblem& problem) {
  const std::string character = "\"" + problem.character + "\"";
  switch (problem.fault) {
    case pdf::TPasswordFault::kNoPdfDocEncoding:
      return which + " cannot contain the character " + character +
             ": with RC4 encryption a PDF password holds only Western European letters, digits "
             "and common signs (AES-256 takes the letters of every language)";
    case pdf::TPasswordFault::kProhibited:
      return which + " cannot contain the character " + character + " (" +
             CodePoint(problem.codePoint) +
             "): control, private-use and formatting characters cannot be part of a PDF password";
    case pdf::TPasswordFault::kUnassigned:
      return which + " cannot contain the character " + CodePoint(problem.codePoint) +
             ", which is too new for PDF passwords (they take the characters of Unicode 3.2)";
    case pdf::TPasswordFault::kMixedDirections:
      return which + " mixes right-to-left and left-to-right text (at " + character +
             "): a right-to-left PDF password must begin and end with a right-to-left letter "
             "and hold no left-to-right one";
    case pdf::TPasswordFault::kNotUtf8:
      return which + " is not UTF-8 text, which an AES-256 password must be";
    case pdf::TPasswordFault::kOnlyIgnoredCharacters:
      return which +
             " consists only of characters that PDF passwords leave out (such as soft "
             "hyphens and zero-width spaces), so it would protect nothing";
  }
  return which + " cannot be used";
}

}  // namespace

std::string ProtectionProblem(const TConversionOptions& options) {
  const pdf::TPDFKeyLength keyLength = KeyLengthOf(options.Encryption);
  const std::pair<const char*, std::string> passwords[] = {
      {"the password", UserPasswordOf(options)}, {"the owner password", options.OwnerPassword}};
  for (const auto& [which, password] : passwords) {
    if (const auto problem = pdf::PasswordProblem(password, keyLength)) {
      return PasswordProblemText(which, *problem);
    }
  }
  return PermissionProblem(options);
}

TConversionResult GeneratePDF(const std::vector<std::string>& fileNames,
                              const TConversionOptions& options, const TProgressHandler& progress,
                              std::ostream& errorLine, std::stop_token stop) {
  TConversionResult result;
  const auto cancelled = [&result]() {
    result.Succeeded = false;
    result.Cancelled = true;
    result.Error = kConversionCancelled;
    return result;
  };
  try {
    // Asked to stop before it began: nothing is looked at or created.
    if (stop.stop_requested()) return cancelled();
    if (fileNames.empty()) throw std::runtime_error("There are no pictures to convert");
    CheckOutputIsNoPicture(options.FileName, fileNames);
    // Released on every path; a generation neither finished nor cancelled leaves no file.
    auto document = std::make_unique<pdf::TPDFDocument>();
    document->SetCompression(pdf::ctFlate);
    document->SetFileName(options.FileName);
    pdf::TPDFDocInfo& info = document->DocumentInfo();
    info.SetTitle(options.Title);
    info.SetSubject(options.Subject);
    info.SetAuthor(options.Author);
    info.SetKeywords(options.Keywords);
    const std::string userPassword = UserPasswordOf(options);
    if (!userPassword.empty() || !options.OwnerPassword.empty()) {
      document->SetProtectionEnabled(true);
      // Before the passwords: what a password may hold depends on the encryption.
      document->SetProtectionKeyLength(KeyLengthOf(options.Encryption));
      document->SetUserPassword(userPassword);
      document->SetOwnerPassword(options.OwnerPassword);
      document->SetProtectionOptions(Permissions(options));
    }
    if (const std::string problem = PermissionProblem(options); !problem.empty()) {
      throw std::runtime_error("Cannot protect the document: " + problem);
    }
    document->StartGeneration();

    const int total = static_cast<int>(fileNames.size());
    for (int i = 0; i < total; ++i) {
      if (stop.stop_requested()) {
        document->CancelGeneration();  // removes the temporary file
        return cancelled();
      }
      if (i > 0) document->AppendPage();
      // Each entry is an image of its own, also when two entries name the same file.
      const std::string& file = fileNames[static_cast<size_t>(i)];
      const int image = document->AddImageFromFile(file, pdf::icJPEG, -1, false, -1);
      const pdf::TPDFImage& stored = document->Images()[image];
      TPictureFacts facts;
      facts.pixelWidth = stored.Width();
      facts.pixelHeight = stored.Height();
      // The default layout asks nothing of the file when the picture is placed as stored.
      if (options.AutoRotate || options.Layout != loSquareStretch) {
        const platform::JpegMetadata metadata = platform::ReadJpegMetadataFromFile(file);
        if (options.AutoRotate) facts.orientation = metadata.orientation;
        facts.density = metadata.density;
      }
      const TPagePlacement placement = PlacePicture(options.Layout, facts);
      pdf::TPDFPage& page = *document->CurrentPage();
      page.SetExactSize(placement.pageWidth, placement.pageHeight);
      const TBox& box = placement.picture;
      if (facts.orientation == platform::JpegOrientation::kTopLeft) {
        // Pictures shown as stored keep the placement documents have always had.
        page.PlaceImage(image, box.left, box.bottom, box.width, box.height, 0);
      } else {
        page.PlaceImageMatrix(image, UprightMatrix(facts.orientation, box));
      }
      if (progress) progress(i + 1, total);
    }
    // Every picture is placed but the document is not written yet: a stop asked for during the
    // last picture still leaves no file.
    if (stop.stop_requested()) {
      document->CancelGeneration();
      return cancelled();
    }
    document->FinishGeneration();
  } catch (const std::exception& error) {
    result.Succeeded = false;
    result.Error = error.what();
  } catch (...) {
    result.Succeeded = false;
    result.Error = "Unknown error";
  }
  if (!result.Succeeded) errorLine << result.Error << std::endl;
  return result;
}

}  // namespace conversion
