#include "photoleaf/conversion/ConversionJob.h"

#include <sys/stat.h>

#include <exception>
#include <memory>
#include <stdexcept>

#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/JpegOrientation.h"

namespace conversion {

namespace {

constexpr int kPageSize = 310;
constexpr double kMargin = 5;
constexpr double kPictureSize = 300;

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

// The matrix that shows a picture upright in the box (left, bottom, size in points). The picture's
// unit square has u along its stored rows and v from its last stored row (v = 0) up to its first;
// each orientation names where the stored first row and first column belong when seen upright
// (EXIF 2.3, tag 0x0112), and the matrix takes them there. The box stays the same: only which
// corner of the picture lands on which corner of the box changes.
pdf::TImageMatrix UprightMatrix(platform::JpegOrientation orientation, double left, double bottom,
                                double width, double height) {
  const double right = left + width;
  const double top = bottom + height;
  using enum platform::JpegOrientation;
  switch (orientation) {
    case kTopLeft:
      break;
    case kTopRight:  // first column on the right
      return {-width, 0, 0, height, right, bottom};
    case kBottomRight:  // first row at the bottom, first column on the right
      return {-width, 0, 0, -height, right, top};
    case kBottomLeft:  // first row at the bottom
      return {width, 0, 0, -height, left, top};
    case kLeftTop:  // first row on the left, first column at the top
      return {0, -height, -width, 0, right, top};
    case kRightTop:  // first row on the right, first column at the top
      return {0, -height, width, 0, left, top};
    case kRightBottom:  // first row on the right, first column at the bottom
      return {0, height, width, 0, left, bottom};
    case kLeftBottom:  // first row on the left, first column at the bottom
      return {0, height, -width, 0, right, bottom};
  }
  return {width, 0, 0, height, left, bottom};
}

}  // namespace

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
    if (options.UsePassword && !options.Password.empty()) {
      document->SetProtectionEnabled(true);
      document->SetUserPassword(options.Password);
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
      const int image =
          document->AddImageFromFile(fileNames[static_cast<size_t>(i)], pdf::icJPEG, -1, false, -1);
      pdf::TPDFPage& page = *document->CurrentPage();
      page.SetWidth(kPageSize);
      page.SetHeight(kPageSize);
      const auto orientation =
          options.AutoRotate
              ? platform::ReadJpegOrientationFromFile(fileNames[static_cast<size_t>(i)])
              : platform::JpegOrientation::kTopLeft;
      if (orientation == platform::JpegOrientation::kTopLeft) {
        // Pictures shown as stored keep the placement documents have always had.
        page.DrawImage(image, kMargin, kMargin, kPictureSize, kPictureSize, 0);
      } else {
        // The box measured from the page's bottom-left corner, as the matrix is in points.
        const double bottom = kPageSize - kMargin - kPictureSize;
        page.PlaceImageMatrix(
            image, UprightMatrix(orientation, kMargin, bottom, kPictureSize, kPictureSize));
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
