// Fuzz target: replaying enhanced metafiles into a page. A file the reader refuses is refused with
// PlatformError; any other is played to the end, whatever its records hold, and the document it
// drew on must still finish. Nothing may crash, hang on a huge picture or read outside the input.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "pdf/MetafileParser.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/PlatformError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ostringstream out;
  pdf::TPDFDocument document;
  document.SetOutputStream(&out);
  document.StartGeneration();
  pdf::TEMWParser parser(*document.CurrentPage());
  try {
    parser.SetMetafile({data, size});
  } catch (const platform::PlatformError&) {
    return 0;
  }
  parser.Play();
  document.FinishGeneration();
  return 0;
}
