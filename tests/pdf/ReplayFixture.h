// A document whose first page, 200 points high, receives replayed metafiles: the metafile tests
// record a drawing with the recording canvas, play it into the page and compare the operator
// lines the page received.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/MetafileParser.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/Fonts.h"
#include "photoleaf/platform/Metafile.h"

namespace replaytest {

using Lines = std::vector<std::string>;
using Draw = std::function<void(platform::MetafileCanvas&)>;

class Replay {
 public:
  // `fonts` answers the document's font requests; the machine's fonts when null.
  explicit Replay(const platform::ReferenceDevice& device,
                  std::shared_ptr<const platform::FontServices> fonts = nullptr)
      : device_(device) {
    doc_.SetReferenceDC(&device_);
    if (fonts) doc_.SetFontServices(std::move(fonts));
    doc_.SetOutputStream(&out_);
    doc_.StartGeneration();
    Page().SetHeight(200);
  }
  ~Replay() {
    if (doc_.Generating()) doc_.CancelGeneration();
  }
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  pdf::TPDFPage& Page() { return *doc_.CurrentPage(); }
  pdf::TPDFDocument& Document() { return doc_; }
  std::string Output() const { return out_.str(); }
  // The metafile played last (or to be played by PlayBytes()).
  std::vector<uint8_t>& Bytes() { return bytes_; }

  // The lines that replaying the drawing appends to the page.
  Lines Play(const Draw& draw) { return PlayBytes(Record(draw)); }
  Lines PlayBytes(const std::vector<uint8_t>& bytes) {
    bytes_ = bytes;
    return PlayBytes();
  }
  Lines PlayBytes() {
    const size_t before = Page().Content().size();
    pdf::TEMWParser parser(Page());
    parser.SetMetafile(bytes_);
    parser.Play();
    const Lines content = Page().Content();
    return {content.begin() + static_cast<std::ptrdiff_t>(before), content.end()};
  }
  // A 200 x 200 metafile of the drawing, recorded against this replay's device.
  std::vector<uint8_t> Record(const Draw& draw) const {
    platform::Metafile metafile;
    metafile.SetWidth(200);
    metafile.SetHeight(200);
    {
      platform::MetafileCanvas canvas(metafile, device_);
      draw(canvas);
    }
    return metafile.Bytes();
  }

 private:
  platform::ReferenceDevice device_;
  pdf::TPDFDocument doc_;
  std::ostringstream out_;
  std::vector<uint8_t> bytes_;
};

}  // namespace replaytest
