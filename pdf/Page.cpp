/*
 * Builds one PDF page: its size in points, its content stream of operators, the images, fonts,
 * annotations and patterns it uses, and at last the objects that describe it in the document's
 * output. Coordinates given in document units are turned into points through scale_, with y
 * flipped so that it runs down from the top edge; once any such conversion has run, the size can
 * no longer change. Content text grows in content_ and, under Flate compression, all but its last
 * part is compressed as it grows into packed_. A canvas records drawing into a metafile that
 * ConvertCanvas replays beneath the page's own content, and WritePage then numbers the used
 * objects and writes annotations, patterns, resources, content and the page dictionary, after
 * which no more content may be added.
 */
#include "photoleaf/pdf/Page.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "Flate.h"
#include "Format.h"
#include "MetafileParser.h"
#include "Resources.h"
#include "photoleaf/pdf/Annotations.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Fonts.h"
#include "photoleaf/pdf/Images.h"

namespace pdf {

namespace {

struct PaperSize {
  int width;
  int height;
};

// Width x height in points of the predefined sizes 1..19, portrait.
constexpr PaperSize kPaperSizes[] = {{612, 792}, {595, 842},  {842, 1190}, {612, 1008}, {516, 728},
                                     {459, 649}, {595, 792},  {728, 1031}, {419, 595},  {612, 936},
                                     {522, 756}, {728, 1031}, {499, 708},  {323, 459},  {312, 623},
                                     {279, 540}, {279, 639},  {297, 684},  {324, 747}};

constexpr double kDegreesToRadians = 0.017453292519943295769;

// Six operands and "cm": the matrix is concatenated onto the current transformation, so it applies
// first to whatever is drawn after it.
std::string Matrix(double a, double b, double c, double d, double e, double f) {
  return FormatReal(a) + " " + FormatReal(b) + " " + FormatReal(c) + " " + FormatReal(d) + " " +
         FormatReal(e) + " " + FormatReal(f) + " cm";
}

}  // namespace

// The page's object number is taken before anything else is numbered. scale_ is document units per
// point, e.g. a resolution of 300 gives 300 / 72 ≈ 4.17. Size 2 (595 x 842) is the starting size,
// and the closing "q" opens the outermost graphics state, which GStateRestore never pops and
// WritePage closes on its own.
TPDFPage::TPDFPage(TPDFDocument& document) : document_(document) {
  objectNumber_ = document.NewObjectNumber();
  scale_ = document.Resolution() / 72.0;
  SetSize(2);
  SetRotation(0);
  GStateSave();
}

// An open text object is closed; a canvas not yet converted is dropped with its drawing.
TPDFPage::~TPDFPage() {
  EndText();
  DeleteCanvas();
}

// written_ is set by WriteContent; after that the content stream is final.
void TPDFPage::RequireNotWritten() const {
  if (written_) throw TPDFException(pdfResources::kPageWritten);
}

// ---- geometry ----------------------------------------------------------------------------------

void TPDFPage::RequireNotDrawing() const {
  // drawingStarted_ is set by any coordinate conversion, since a later change of height would move
  // every y already converted.
  if (drawingStarted_) throw TPDFException(pdfResources::kPageInProgress);
}

// The metafile gets the page size in reference-device pixels (size times pixels per inch over 72),
// and a new canvas is made for it in place of the one bound to the old size; nothing happens
// without a canvas.
void TPDFPage::ResizeCanvas() {
  if (!metafile_) return;
  const platform::ReferenceDevice& device = document_.ReferenceDC();
  metafile_->SetHeight(platform::MulDiv(Height(), device.PixelsPerInchY(), 72));
  metafile_->SetWidth(platform::MulDiv(Width(), device.PixelsPerInchX(), 72));
  canvas_.reset();
  canvas_ = std::make_unique<platform::MetafileCanvas>(*metafile_, device);
}

void TPDFPage::SetDimension(double& dimension, int documentUnits) {
  RequireNotDrawing();
  // Round half to even, the default rounding of the floating-point environment.
  const double points = std::nearbyint(documentUnits / scale_);
  // Example: 2550 units at scale 300 / 72 give 612 points. An unchanged value leaves the page as
  // it is; otherwise size_ 0 marks the size as custom rather than predefined.
  if (points == dimension) return;
  dimension = points;
  size_ = 0;
  ResizeCanvas();
}

void TPDFPage::SetWidth(int documentUnits) {
  SetDimension(width_, documentUnits);
}

void TPDFPage::SetHeight(int documentUnits) {
  SetDimension(height_, documentUnits);
}

// Unlike SetWidth and SetHeight the values are already points and stay unrounded; zero, negative,
// infinite or NaN sizes are refused.
void TPDFPage::SetExactSize(double width, double height) {
  RequireNotDrawing();
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
    throw TPDFException(pdfResources::kOutOfRange);
  }
  width_ = width;
  height_ = height;
  size_ = 0;
  ResizeCanvas();
}

// Numbers outside 1..19 are stored but leave width and height unchanged. The stored orientation is
// then applied again, so size 2 in landscape becomes 842 x 595.
void TPDFPage::SetSize(int size) {
  RequireNotDrawing();
  size_ = size;
  if (size >= 1 && size <= 19) {
    width_ = kPaperSizes[size - 1].width;
    height_ = kPaperSizes[size - 1].height;
  }
  SetOrientation(orientation_);
  ResizeCanvas();
}

// Orientation 0 makes the page portrait and 1 landscape by swapping width and height when needed;
// other values swap nothing.
void TPDFPage::SetOrientation(int orientation) {
  RequireNotDrawing();
  orientation_ = orientation;
  if ((orientation == 0 && height_ < width_) || (orientation == 1 && width_ < height_)) {
    std::swap(width_, height_);
  }
}

// Stored as is; WritePageDictionary writes a /Rotate only for 1 to 3.
void TPDFPage::SetRotation(int rotation) {
  rotation_ = rotation;
}

double TPDFPage::XToPoints(double x) {
  drawingStarted_ = true;
  return x / scale_;
}

double TPDFPage::YToPoints(double y) {
  drawingStarted_ = true;
  // y counts down from the top edge: on a 792-point page at scale 1, y 0 becomes 792 and y 792
  // becomes 0.
  return height_ - y / scale_;
}

double TPDFPage::XFromPoints(double x) {
  drawingStarted_ = true;
  return x * scale_;
}

double TPDFPage::YFromPoints(double y) {
  drawingStarted_ = true;
  return (height_ - y) * scale_;
}

// ---- content storage ---------------------------------------------------------------------------

namespace {
// Text left uncompressed at the end of a long content: a path being built there may still be
// taken back out (a clip path moves behind its "q"). Compressing starts at twice this much.
constexpr size_t kKeptText = 256 * 1024;
}  // namespace

// The compressed front of a long content: bytes receives the Flate stream, and size counts the
// text fed in, so ContentSize and offsets keep counting from the start of the whole content.
struct TPDFPage::PackedContent {
  std::string bytes;
  FlateCompressor compressor{bytes, kFlateDefaultLevel, FlateSearch::kShort};
  size_t size = 0;      // text bytes compressed so far
  bool failed = false;  // compressing failed part way: the content is lost
  void RequireIntact() const {
    if (failed) throw TPDFException(pdfResources::kCompressionError);
  }
};

// Every operator line ends in CR LF, which Content splits on again.
void TPDFPage::AppendOperator(std::string_view line) {
  RequireNotWritten();
  content_ += line;
  content_ += "\r\n";
  if (content_.size() >= 2 * kKeptText) PackContent();
}

// Unlike AppendOperator, the text is taken as it is, without a line end and without checking that
// the content was written.
void TPDFPage::AppendContent(std::string_view text) {
  content_ += text;
  if (content_.size() >= 2 * kKeptText) PackContent();
}

// Example: content_ at 512 KiB gives count 256 KiB; those bytes go to the compressor and leave
// content_, whose last 256 KiB stay as text. Without Flate compression content_ just keeps
// growing.
void TPDFPage::PackContent() {
  if (content_.size() < 2 * kKeptText || document_.Compression() != ctFlate) return;
  if (!packed_) packed_ = std::make_unique<PackedContent>();
  packed_->RequireIntact();
  const size_t count = content_.size() - kKeptText;
  try {
    packed_->compressor.Write(content_.data(), count);
  } catch (...) {
    // Part of the text may be in the stream already; it can be neither kept nor taken back.
    packed_->failed = true;
    throw;
  }
  packed_->size += count;
  content_.erase(0, count);
}

// Removes and returns the text from offset to the end. An offset inside the compressed part
// decompresses it back in front of content_ and drops packed_, so the cut can fall anywhere; with
// 300000 bytes packed and offset 400000, the cut is at 100000 in content_.
std::string TPDFPage::TakeContentFrom(size_t offset) {
  if (packed_ && offset < packed_->size) {
    packed_->RequireIntact();
    std::string text = FlateDecompress(packed_->compressor.FinishedCopy());
    text += content_;
    content_ = std::move(text);
    packed_.reset();
  }
  const size_t start = offset - (packed_ ? packed_->size : 0);
  // A cut at the start hands over the whole buffer without copying.
  if (start == 0) return std::exchange(content_, std::string());
  std::string taken = content_.substr(start);
  content_.resize(start);
  return taken;
}

size_t TPDFPage::ContentSize() const {
  return (packed_ ? packed_->size : 0) + content_.size();
}

// Splits at CR LF: a last line without CR LF is kept, empty text gives no lines, and two CR LF in
// a row give an empty line.
std::vector<std::string> TPDFPage::Content() const {
  std::string packed;
  if (packed_) {
    packed_->RequireIntact();
    packed = FlateDecompress(packed_->compressor.FinishedCopy());
  }
  std::vector<std::string> lines;
  const std::string whole = packed + content_;
  std::string_view rest = whole;
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
  }
  return lines;
}

// ---- content primitives ------------------------------------------------------------------------

void TPDFPage::BeginText() {
  // Repeated calls add no second "BT"; the text origin starts at 0, 0 as in a new text object.
  if (textOpen_) return;
  AppendOperator("BT");
  textOpen_ = true;
  textOriginX_ = 0;
  textOriginY_ = 0;
}

void TPDFPage::EndText() {
  if (!textOpen_) return;
  AppendOperator("ET");
  textOpen_ = false;
}

void TPDFPage::GStateSave() {
  // "q" must stand outside a text object, so any open one is closed first; the spacing values are
  // saved beside the "q" for GStateRestore to give back.
  EndText();
  ++stateDepth_;
  AppendOperator("q");
  savedSpacing_.push_back({charSpacing_, wordSpacing_, horizontalScaling_});
}

void TPDFPage::GStateRestore() {
  // Depth 1 is the constructor's outermost "q", so extra calls append nothing.
  if (stateDepth_ <= 1) return;
  EndText();
  AppendOperator("Q");
  --stateDepth_;
  // A font set at a deeper level is undone by "Q", so fontChanged_ makes the next text set it
  // again.
  if (stateDepth_ < fontDepth_) fontChanged_ = true;
  if (!savedSpacing_.empty()) {
    charSpacing_ = savedSpacing_.back().charSpacing;
    wordSpacing_ = savedSpacing_.back().wordSpacing;
    horizontalScaling_ = savedSpacing_.back().horizontalScaling;
    savedSpacing_.pop_back();
  }
}

// ---- images ------------------------------------------------------------------------------------

void TPDFPage::DrawImage(int imageIndex, double x, double y, double w, double h, double angle) {
  // x, y is the top-left corner in document units and bottom the lower edge in points: y 0 and h
  // 144 at scale 2 on a 792-point page give 792 - 72 = 720.
  if (w == 0 || h == 0) return;
  const double left = XToPoints(x);
  const double bottom = YToPoints(y) - h / scale_;
  PlaceImage(imageIndex, left, bottom, w / scale_, h / scale_, angle);
}

// x, y is the lower-left corner in points. The matrices move the origin there, turn about it by
// angle degrees (skipped below 0.001), then stretch the image's unit square to w by h, all inside
// q ... Q so the page's matrix is unchanged afterwards.
void TPDFPage::PlaceImage(int imageIndex, double x, double y, double w, double h, double angle) {
  const std::string resource = UseImage(imageIndex);
  GStateSave();
  AppendOperator(Matrix(1, 0, 0, 1, x, y));
  if (std::fabs(angle) > 0.001) {
    const double c = std::cos(angle * kDegreesToRadians);
    const double s = std::sin(angle * kDegreesToRadians);
    AppendOperator(Matrix(c, s, -s, c, 0, 0));
  }
  AppendOperator(Matrix(w, 0, 0, h, 0, 0));
  AppendOperator("/" + resource + " Do");
  GStateRestore();
}

void TPDFPage::PlaceImageMatrix(int imageIndex, const TImageMatrix& m) {
  const std::string resource = UseImage(imageIndex);
  GStateSave();
  AppendOperator(Matrix(m.a, m.b, m.c, m.d, m.e, m.f));
  AppendOperator("/" + resource + " Do");
  GStateRestore();
}

// Each image is listed once, by address, for the resources, and sets the ImageB or ImageC flag of
// /ProcSet by its bit depth and greyness.
std::string TPDFPage::UseImage(int imageIndex) {
  TPDFImages& images = document_.Images();
  if (imageIndex < 0 || imageIndex >= images.Count()) {
    throw TPDFException(pdfResources::kOutOfRange);
  }
  TPDFImage& image = images[imageIndex];
  if (image.BitsPerComponent() == 1 || image.Grey()) {
    usesImageB_ = true;
  } else {
    usesImageC_ = true;
  }
  if (std::find(usedImages_.begin(), usedImages_.end(), &image) == usedImages_.end()) {
    usedImages_.push_back(&image);
  }
  return image.ResourceName();
}

// ---- annotations -------------------------------------------------------------------------------

void TPDFPage::AdoptAnnotation(std::unique_ptr<TPDFCustomAnnotation> annotation) {
  RequireNotWritten();
  annotations_.reserve(annotations_.size() + 1);  // so that nothing can fail once it is numbered
  annotation->objectNumber_ = document_.NewObjectNumber();
  annotations_.push_back(std::move(annotation));
}

TPDFCustomAnnotation& TPDFPage::Annotation(int index) const {
  // at throws std::out_of_range past the end, and a negative index becomes huge through the cast.
  return *annotations_.at(static_cast<size_t>(index));
}

TPDFActionAnnotation& TPDFPage::AddUrlLink(const TRect& rect, const std::string& url) {
  return TPDFActionAnnotation::CreateUrlLink(this, rect, url);
}

// ---- canvas ------------------------------------------------------------------------------------

void TPDFPage::CreateCanvas() {
  // One canvas at a time; ConvertCanvas and DeleteCanvas end it.
  if (metafile_) throw TPDFException(pdfResources::kCanvasAlreadyCreated);
  const platform::ReferenceDevice& device = document_.ReferenceDC();
  metafile_ = std::make_unique<platform::Metafile>();
  metafile_->SetHeight(platform::MulDiv(Height(), device.PixelsPerInchY(), 72));
  metafile_->SetWidth(platform::MulDiv(Width(), device.PixelsPerInchX(), 72));
  canvas_ = std::make_unique<platform::MetafileCanvas>(*metafile_, device);
}

void TPDFPage::ConvertCanvas() {
  if (!metafile_) return;
  canvas_.reset();  // closes the recording
  {
    TEMWParser parser(*this);
    parser.SetMetafile(metafile_->Bytes());
    int width = 0;
    int height = 0;
    parser.GetExtent(width, height);
    // An empty extent skips the replay, and the recording is dropped unplayed.
    if (width >= 1 && height >= 1) {
      EndText();
      // The content so far is set aside, with the dash pattern, so the replay starts on an empty
      // content.
      std::string earlier = TakeContentFrom(0);
      const std::string dash = dashPattern_;
      try {
        // The replay's line style and colours stay inside its own "q" ... "Q", so that they do
        // not change what the page drew through its own operations.
        AppendOperator("q");
        parser.Play();
        EndText();
        AppendOperator("Q");
      } catch (...) {
        // The partial replay, compressed part included, is thrown away and the earlier content put
        // back as it was.
        packed_.reset();
        content_ = std::move(earlier);
        dashPattern_ = dash;
        throw;
      }
      // The replay's dash and font settings ended at its "Q": the saved dash pattern is current
      // again, and the font must be set anew before the next text.
      dashPattern_ = dash;
      fontChanged_ = true;
      // The canvas drawing comes first and so lies beneath what the page drew itself.
      AppendContent("\r\n");
      AppendContent(earlier);
    }
  }
  metafile_.reset();
}

void TPDFPage::DeleteCanvas() {
  canvas_.reset();
  metafile_.reset();
}

// ---- writing -----------------------------------------------------------------------------------

void TPDFPage::AssignObjectNumbers() {
  // Images get their object numbers by being written now; annotations and fonts still unnumbered
  // get numbers. Pattern numbers are taken afresh, one per pattern, on each call.
  for (TPDFImage* image : usedImages_) {
    if (image->ObjectNumber() < 1) image->WriteImage(document_);
  }
  for (const auto& annotation : annotations_) {
    if (annotation->objectNumber_ < 1) annotation->objectNumber_ = document_.NewObjectNumber();
  }
  for (TPDFFont* font : usedFonts_) {
    if (font->ObjectNumber() < 1) font->ObjectNumber() = document_.NewObjectNumber();
  }
  patternNumbers_.clear();
  for (size_t i = 0; i < patterns_.size(); ++i) {
    patternNumbers_.push_back(document_.NewObjectNumber());
  }
}

void TPDFPage::WritePage() {
  // The loop pops every state down to depth 1; setting depth 2 then makes one more call append the
  // "Q" that closes the constructor's "q". Resource and content numbers are taken first because
  // the page dictionary, written last, refers to them.
  for (int i = stateDepth_; i > 0; --i) GStateRestore();
  AssignObjectNumbers();
  resourcesNumber_ = document_.NewObjectNumber();
  contentNumber_ = document_.NewObjectNumber();
  stateDepth_ = 2;
  GStateRestore();

  for (const auto& annotation : annotations_) annotation->WriteObject();
  WritePatterns();
  WriteResources();
  WriteContent();
  WritePageDictionary();
}

void TPDFPage::WriteResources() {
  document_.StartObject(resourcesNumber_);
  std::string procSet = " /ProcSet [/PDF ";
  if (usesText_) procSet += "/Text ";
  if (usesImageB_) procSet += "/ImageB ";
  if (usesImageC_) procSet += "/ImageC ";
  document_.WriteLine(procSet + "]");
  if (!usedImages_.empty()) {
    document_.WriteLine(" /XObject <<");
    for (const TPDFImage* image : usedImages_) {
      document_.WriteLine("/" + image->ResourceName() + " " +
                          std::to_string(image->ObjectNumber()) + " 0 R");
    }
    document_.WriteLine(">>");
  }
  if (!usedFonts_.empty()) {
    document_.WriteLine(" /Font <<");
    for (TPDFFont* font : usedFonts_) {
      document_.WriteLine("/" + font->ResourceName() + " " + std::to_string(font->ObjectNumber()) +
                          " 0 R");
    }
    document_.WriteLine(">>");
  }
  WritePatternAndStateResources();
  document_.EndDictionary();
  document_.EndObject();
}

void TPDFPage::WriteContent() {
  // Three ways: finish the running compressor with the remaining text, compress all the text at
  // once, or, without Flate, take the text back whole, decompressed if part was compressed
  // earlier.
  const bool flate = document_.Compression() == ctFlate;
  // Encrypted before /Length is written: AES stores more bytes than it is given.
  // Compressed from the page's text (the rest of it, when long content was compressed as it grew),
  // which is let go before the stream is written.
  std::string data;
  if (flate && packed_) {
    packed_->RequireIntact();
    packed_->compressor.Write(content_);
    packed_->compressor.Finish();
    data = std::move(packed_->bytes);
  } else if (flate) {
    data = FlateCompress(content_, kFlateDefaultLevel, FlateSearch::kShort);
  } else {
    // As text; decompressed first when compression was turned off after part was compressed.
    data = TakeContentFrom(0);
  }
  packed_.reset();
  content_.clear();
  // The text is released before writing, so the page does not hold it alongside the stream.
  content_.shrink_to_fit();
  document_.EncryptStream(data, contentNumber_);
  document_.StartObject(contentNumber_);
  document_.WriteLine("/Length " + std::to_string(data.size()));
  if (flate) document_.WriteLine("/Filter /FlateDecode");
  document_.EndDictionary();
  document_.StartStream();
  document_.WriteString(data, false);
  document_.WriteString("", true);
  document_.EndStream();
  // From here AppendOperator refuses further content.
  written_ = true;
  document_.EndObject();
}

void TPDFPage::WritePageDictionary() {
  document_.StartObject(objectNumber_);
  document_.WriteLine("/Type /Page");
  document_.WriteLine("/Parent " + std::to_string(document_.PagesObjectNumber()) + " 0 R");
  document_.WriteLine("/Resources " + std::to_string(resourcesNumber_) + " 0 R");
  document_.WriteLine("/Contents [" + std::to_string(contentNumber_) + " 0 R]");
  // The media box is the page size in points, with its origin at the lower-left corner.
  document_.WriteLine("/MediaBox [0 0 " + FormatReal(width_) + " " + FormatReal(height_) + "]");
  // Values 1, 2 and 3 are quarter turns, written as 90, 180 and 270 degrees; other values write no
  // /Rotate.
  if (rotation_ >= 1 && rotation_ <= 3) {
    document_.WriteLine("/Rotate " + std::to_string(rotation_ * 90));
  }
  if (!annotations_.empty()) {
    document_.WriteLine("/Annots [");
    for (const auto& annotation : annotations_) {
      document_.WriteLine(std::to_string(annotation->ObjectNumber()) + " 0 R");
    }
    document_.WriteLine("]");
  }
  document_.EndDictionary();
  document_.EndObject();
}

}  // namespace pdf
