#include "photoleaf/conversion/ConversionJob.h"

#include <sys/stat.h>

#include <exception>
#include <memory>
#include <stdexcept>

#include "PageGeometry.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Images.h"
#include "photoleaf/pdf/Page.h"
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
