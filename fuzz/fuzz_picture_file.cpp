// Fuzz target: a picture file as the conversion job adds it. The bytes are written to a file and
// registered with AddImageFromFile(name, icJPEG, -1, false, -1) in a document generating into
// memory, which is then finished. Refusing the file with TPDFException or PlatformError is fine;
// any other exception or a crash is a finding. The picture is added twice, kept in memory and left
// on disk (a memory budget of 0), and both must give the same verdict.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/PlatformError.h"

namespace {

// One temporary file for the whole run, removed at exit.
class InputFile {
 public:
  InputFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-picture-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    path_ = pattern;
  }
  ~InputFile() { ::unlink(path_.c_str()); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& Write(const uint8_t* data, size_t size) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    return path_;
  }

 private:
  std::string path_;
};

// True when the document was written with the picture on its page; false when it was refused.
bool Convert(const std::string& path, uint64_t memoryBudget) {
  std::ostringstream out;
  pdf::TPDFDocument doc;
  doc.SetCompression(pdf::ctFlate);
  doc.SetOutputStream(&out);
  doc.StartGeneration();
  doc.Images().SetMemoryBudget(memoryBudget);
  try {
    const int index = doc.AddImageFromFile(path, pdf::icJPEG, -1, false, -1);
    doc.CurrentPage()->SetWidth(310);
    doc.CurrentPage()->SetHeight(310);
    doc.CurrentPage()->DrawImage(index, 5, 5, 300, 300, 0);
    doc.FinishGeneration();
  } catch (const pdf::TPDFException&) {
    return false;
  } catch (const platform::PlatformError&) {
    return false;
  }
  if (out.str().compare(0, 5, "%PDF-") != 0) __builtin_trap();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static InputFile file;
  const std::string& path = file.Write(data, size);
  const bool kept = Convert(path, pdf::TPDFImages::kDefaultMemoryBudget);
  const bool leftOnDisk = Convert(path, 0);
  if (kept != leftOnDisk) __builtin_trap();
  return 0;
}
