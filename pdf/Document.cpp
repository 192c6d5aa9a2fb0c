/*
 * Builds a PDF file object by object. StartGeneration opens an output: a memory buffer when an
 * output stream is set, otherwise a sink from the factory or a file. It then writes the header and
 * reserves the page tree's number. Pages are finished as AppendPage moves on; in one-pass mode
 * each is also written then. FinishGeneration writes the remaining objects, the cross-reference
 * table and the trailer, then delivers and commits the output. NewObjectNumber reserves an offset
 * slot that StartObject later fills, and ClearDocument resets all per-generation state before a
 * run and after it ends, fails or is cancelled.
 */
#include "photoleaf/pdf/Document.h"

#include <cstdio>
#include <stdexcept>

#include "Format.h"
#include "Md5.h"
#include "Resources.h"
#include "Security.h"
#include "TextString.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Images.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/pdf/Password.h"
#include "photoleaf/platform/Shell.h"

namespace pdf {

namespace {

// The largest offset the ten digits of a cross-reference entry can hold.
constexpr uint64_t kMaxXrefOffset = 9'999'999'999ULL;

// Maps each version to its header line; v13, and any value the switch does not return for, falls
// through to the 1.3 header.
const char* VersionHeader(TPDFVersion version) {
  switch (version) {
    case v14:
      return "%PDF-1.4";
    case v15:
      return "%PDF-1.5";
    case v16:
      return "%PDF-1.6";
    case v17:
      return "%PDF-1.7";
    case v13:
      break;
  }
  return "%PDF-1.3";
}

// Refused when it is set, and again when the generation starts for a key length changed since,
// so nothing is created for a password that no reader could be given.
void RequireUsablePassword(std::string_view password, TPDFKeyLength keyLength) {
  // PasswordProblem gives nothing for an acceptable password. Three faults get their own message;
  // the ones that break out of the switch, and any fault not matched, get the generic
  // not-encodable message.
  const auto problem = PasswordProblem(password, keyLength);
  if (!problem) return;
  switch (problem->fault) {
    case TPasswordFault::kMixedDirections:
      throw TPDFException(pdfResources::kPasswordMixedDirections);
    case TPasswordFault::kNotUtf8:
      throw TPDFException(pdfResources::kPasswordNotUtf8);
    case TPasswordFault::kOnlyIgnoredCharacters:
      throw TPDFException(pdfResources::kPasswordOnlyIgnoredCharacters);
    case TPasswordFault::kNoPdfDocEncoding:
    case TPasswordFault::kProhibited:
    case TPasswordFault::kUnassigned:
      break;
  }
  throw TPDFException(pdfResources::kPasswordNotEncodable);
}

// The strongest key length a version can hold.
TPDFKeyLength StrongestKeyLength(TPDFVersion version) {
  // v13 is capped at 40-bit keys, v17 allows AES-256, and every other version allows 128 bits.
  // Example: SetVersion(v14) with klAES256 set lowers the key length to kl128.
  return version == v13 ? kl40 : version == v17 ? klAES256 : kl128;
}

}  // namespace

// ---- TPDFDocInfo -------------------------------------------------------------------------------

TPDFDocInfo::TPDFDocInfo()
    : author_("Windows 9x/NT/2000/XP User"),
      creator_("Ardenvox program"),
      keywords_("Ardenvox"),
      subject_("None"),
      title_("No Title"),
      producer_("Ardenvox 3.x"),
      creationDate_(TDateTime::Now()) {}

// Copies the descriptive fields and the creation date; docInfo's objectNumber_ is left alone, so
// assigning never moves the info dictionary to another object number.
void TPDFDocInfo::Assign(const TPDFDocInfo& source) {
  creator_ = source.creator_;
  creationDate_ = source.creationDate_;
  author_ = source.author_;
  title_ = source.title_;
  subject_ = source.subject_;
  keywords_ = source.keywords_;
}

// ---- TPDFPages ---------------------------------------------------------------------------------

TPDFPages::TPDFPages(TPDFDocument& document) : document_(document) {}
TPDFPages::~TPDFPages() = default;

// Each page is held through a unique_ptr, so the returned reference stays valid as later pages are
// added, until Clear.
TPDFPage& TPDFPages::Add() {
  pages_.push_back(std::make_unique<TPDFPage>(document_));
  return *pages_.back();
}

void TPDFPages::Clear() {
  pages_.clear();
}

// Linear search by address; a page not in this list, null included, gives -1.
int TPDFPages::IndexOf(const TPDFPage* page) const {
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].get() == page) return static_cast<int>(i);
  }
  return -1;
}

// ---- construction and properties ---------------------------------------------------------------

TPDFDocument::TPDFDocument()
    : pages_(*this),
      actions_(*this),
      images_(std::make_unique<TPDFImages>(*this)),
      fonts_(std::make_unique<TPDFFonts>(*this)),
      clock_(&TDateTime::Now) {}

TPDFDocument::~TPDFDocument() {
  // Pages and images refer back to the document; free them before its other members. The output
  // sink removes its temporary file when it is dropped without being committed.
  ClearDocument();
}

// These two guards keep setters and writing calls on the correct side of StartGeneration and
// FinishGeneration.
void TPDFDocument::RequireIdle() const {
  if (generating_) throw TPDFException(pdfResources::kInProgress);
}

void TPDFDocument::RequireGenerating() const {
  if (!generating_) throw TPDFException(pdfResources::kNotActivated);
}

void TPDFDocument::SetFileName(const std::string& value) {
  RequireIdle();
  fileName_ = value;
}

// Not guarded by RequireIdle, so it may change during a generation; only zero and negative values
// are refused.
void TPDFDocument::SetResolution(int value) {
  if (value <= 0) throw TPDFException(pdfResources::kInvalidResolution);
  resolution_ = value;
}

void TPDFDocument::SetProtectionEnabled(bool value) {
  RequireIdle();
  protectionEnabled_ = value;
}

void TPDFDocument::SetProtectionOptions(TPDFCtiptoOptions value) {
  RequireIdle();
  protectionOptions_ = value;
}

void TPDFDocument::SetOwnerPassword(const std::string& value) {
  RequireIdle();
  RequireUsablePassword(value, keyLength_);
  ownerPassword_ = value;
}

void TPDFDocument::SetUserPassword(const std::string& value) {
  RequireIdle();
  RequireUsablePassword(value, keyLength_);
  userPassword_ = value;
}

void TPDFDocument::SetOutputStream(std::ostream* stream) {
  // FinishGeneration delivers into the stream chosen when the generation started.
  RequireIdle();
  outputStream_ = stream;
}

void TPDFDocument::SetOnePass(bool value) {
  RequireIdle();
  onePass_ = value;
}

void TPDFDocument::SetVersion(TPDFVersion value) {
  // Going back to a version that cannot hold the key length of a protected generation would make
  // the header promise a format that cannot hold the encryption already applied to the strings
  // written.
  const TPDFKeyLength strongest = StrongestKeyLength(value);
  if (generating_ && protectionEnabled_ && keyLength_ > strongest) {
    throw TPDFException(pdfResources::kInProgress);
  }
  version_ = value;
  // The key length is also lowered outside a generation or when protection is off. Example: v13
  // with kl128 set leaves kl40.
  if (keyLength_ > strongest) keyLength_ = strongest;
}

void TPDFDocument::SetProtectionKeyLength(TPDFKeyLength value) {
  // Setting the same value passes even while generating; any real change is refused then. Raising
  // to 128 bits lifts v13 to v14, and AES-256 always sets v17, so the header can hold the key;
  // lowering the key never lowers the version.
  if (value == keyLength_) return;
  if (generating_) throw TPDFException(pdfResources::kCannotChangeValue);
  keyLength_ = value;
  if (value == kl128 && version_ == v13) version_ = v14;
  if (value == klAES256) version_ = v17;
}

void TPDFDocument::SetEmulateStandardFont(bool value) {
  // The early return lets an unchanged value pass during a generation, where any change throws.
  if (value == emulateStandardFont_) return;
  if (generating_) throw TPDFException(pdfResources::kCannotChangeValue);
  emulateStandardFont_ = value;
}

void TPDFDocument::SetReferenceDC(const platform::ReferenceDevice* device) {
  RequireIdle();
  // A null device resets the stored value to a default-constructed ReferenceDevice; otherwise the
  // device's value is stored.
  referenceDC_ = device != nullptr ? *device : platform::ReferenceDevice();
}

// ---- life cycle --------------------------------------------------------------------------------

const platform::FontServices& TPDFDocument::FontServices() const {
  // Falls back to the system font services the first time they are asked for and keeps them, so
  // this const getter changes the member.
  if (!fontServices_) fontServices_ = platform::SystemFontServices();
  return *fontServices_;
}

void TPDFDocument::SetFontServices(std::shared_ptr<const platform::FontServices> services) {
  RequireIdle();
  fontServices_ = std::move(services);
}

void TPDFDocument::ClearDocument() {
  // Resets every counter and object number, then releases pages, actions, images and fonts before
  // the security handler and the output. memoryOutput_ only points into output_, so it is nulled
  // before output_ is dropped. generating_ is not touched; callers reset it.
  objectCount_ = 0;
  docInfo_.objectNumber_ = 0;
  pagesObjectNumber_ = 0;
  catalogObjectNumber_ = 0;
  encryptObjectNumber_ = 0;
  objectOffsets_.clear();
  xrefOffset_ = 0;
  currentPage_ = nullptr;
  pages_.Clear();
  actions_.Clear();
  images_->Clear();
  fonts_->Clear();
  security_.reset();
  memoryOutput_ = nullptr;
  output_.reset();
}

void TPDFDocument::ComputeFileID() {
  // The ID is the MD5 hex of the file name followed by the time from clock_, so runs with the same
  // name at different times get different IDs.
  fileID_ = Md5Hex(fileName_ + FormatIdentifierTime(clock_()));
}

void TPDFDocument::StartGeneration() {
  RequireIdle();
  // Both passwords are checked against the final key length before anything is cleared, so a
  // refused password leaves the previous state as it was.
  if (protectionEnabled_) {
    RequireUsablePassword(userPassword_, keyLength_);
    RequireUsablePassword(ownerPassword_, keyLength_);
  }
  ClearDocument();
  // WriteCatalog writes a /Version entry only if usedVersion_ ends above version_.
  usedVersion_ = v13;
  ComputeFileID();
  security_ = std::make_unique<TPDFSecurity>(*this);

  try {
    // A set output stream gets a memory buffer that is copied into the stream only at
    // FinishGeneration; otherwise the sink comes from sinkFactory_ or is a file sink on fileName_.
    if (outputStream_ != nullptr) {
      auto memory = std::make_unique<MemorySink>();
      memoryOutput_ = memory.get();
      output_ = std::move(memory);
    } else if (sinkFactory_) {
      output_ = sinkFactory_(fileName_);
    } else {
      output_ = std::make_unique<FileSink>(fileName_);
    }
    WriteLine(VersionHeader(version_));
    // A comment line of bytes above 127, as PDF recommends, so that transfer tools treat the file
    // as binary.
    WriteLine("%\xD2\xE5\xD1\xF2");
  } catch (...) {
    ClearDocument();
    throw;
  }

  generating_ = true;
  // The page tree's number is fixed before the first page exists, so it is known before any page
  // object is written.
  pagesObjectNumber_ = NewObjectNumber();
  StartNewPage();
}

void TPDFDocument::StartNewPage() {
  currentPage_ = &pages_.Add();
  currentPage_->CreateCanvas();
}

void TPDFDocument::AppendPage() {
  RequireGenerating();
  // Finishes the current canvas; in one-pass mode the page object is written now, otherwise all
  // pages wait for WriteDocument. A new page is always started, so currentPage_ is set whenever
  // generating_ is.
  currentPage_->ConvertCanvas();
  if (onePass_) currentPage_->WritePage();
  StartNewPage();
}

void TPDFDocument::FinishGeneration() {
  RequireGenerating();
  try {
    WriteDocument();
    if (memoryOutput_ != nullptr) {
      // For a stream target the buffered file is copied out only once the document is complete; a
      // stream that goes bad fails the run like any write error.
      const std::string& bytes = memoryOutput_->Data();
      outputStream_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!*outputStream_) throw TPDFException("Cannot write the document to the output stream");
    }
    // Commit is what keeps the output; before it, dropping the sink removes what was written.
    output_->Commit();
  } catch (...) {
    // Cancelling removes the partial output; an earlier file of the same name stays as it was.
    ClearDocument();
    generating_ = false;
    throw;
  }
  ClearDocument();
  generating_ = false;
  // Only file output is opened on the desktop, and only after generating_ is already false.
  if (outputStream_ == nullptr && autoLaunch_) platform::OpenWithDesktop(fileName_);
}

void TPDFDocument::CancelGeneration() {
  RequireGenerating();
  ClearDocument();  // dropping the file output removes what was written
  generating_ = false;
}

TPDFImages& TPDFDocument::Images() {
  return *images_;
}

int TPDFDocument::AddImageFromFile(const std::string& fileName, TImageCompression compression,
                                   int maskIndex, bool isMask, int transparentColor) {
  RequireGenerating();
  // The index returned is that of the last image in the list after adding.
  images_->AddFromFile(fileName, compression, maskIndex, isMask, transparentColor);
  return images_->Count() - 1;
}

int TPDFDocument::AddImageFromBitmap(TPicture picture, TImageCompression compression, int maskIndex,
                                     bool isMask, int transparentColor) {
  RequireGenerating();
  images_->AddFromBitmap(std::move(picture), compression, maskIndex, isMask, transparentColor);
  return images_->Count() - 1;
}

// ---- emission ----------------------------------------------------------------------------------

void TPDFDocument::WriteDocument() {
  RequireGenerating();
  // The last page, begun by the latest StartNewPage, is finished here and is always part of the
  // document, even with nothing drawn on it.
  currentPage_->ConvertCanvas();
  if (onePass_) currentPage_->WritePage();

  // Objects go out as info, page tree, pages (two-pass), actions, catalog, encryption dictionary,
  // fonts, then images; the xref and trailer come last, as they need every offset and the final
  // count.
  WriteDocumentInfo();
  // Actions get their numbers before the pages are written below in two-pass mode.
  PrepareActions();
  WritePageTree();
  if (!onePass_) {
    for (int i = 0; i < pages_.Count(); ++i) pages_[i].WritePage();
  }
  for (int i = 0; i < actions_.Count(); ++i) actions_[i].WriteObject();
  WriteCatalog();
  if (protectionEnabled_) security_->WriteEncryptionDictionary(encryptObjectNumber_);
  for (int i = 0; i < fonts_->Count(); ++i) fonts_->Items(i).Write(*this);
  if (!onePass_) images_->WriteUnwritten();

  WriteXref();
  WriteTrailer();
  // startxref gives the byte offset of the "xref" keyword that WriteXref recorded.
  WriteLine("startxref");
  WriteLine(std::to_string(xrefOffset_));
  WriteLine("%%EOF");
}

// ---- actions -----------------------------------------------------------------------------------

void TPDFDocument::RegisterOwnedAction(std::unique_ptr<TPDFAction> action) {
  RequireGenerating();
  // The list takes ownership; a number is given only when the action has none, so a pre-numbered
  // action keeps it.
  if (!action) throw std::invalid_argument("RegisterAction: no action given");
  TPDFAction& added = *action;
  actions_.Add(std::move(action));
  if (added.objectNumber_ < 1) added.objectNumber_ = NewObjectNumber();
}

void TPDFDocument::RegisterAction(TPDFAction& action) {
  RequireGenerating();
  // An action tied to this document is numbered in place. Any other must be found as the
  // ownedNext_ of some step in a listed action's chain, and is moved into the list, which leaves
  // that ownedNext_ empty.
  if (action.document_ != this) {
    // Still kept by the action it follows (which may itself wait to be taken over)?
    std::unique_ptr<TPDFAction>* holder = nullptr;
    for (int i = 0; i < actions_.Count() && holder == nullptr; ++i) {
      for (TPDFAction* step = &actions_[i]; step != nullptr; step = step->ownedNext_.get()) {
        if (step->ownedNext_.get() == &action) {
          holder = &step->ownedNext_;
          break;
        }
      }
    }
    if (holder == nullptr) throw TPDFException(pdfResources::kActionNotOwned);
    actions_.Add(std::move(*holder));
  }
  // A listed action without a number gets one now, so that a page written before the end (one
  // pass) never refers to object 0.
  if (action.objectNumber_ < 1) action.objectNumber_ = NewObjectNumber();
}

void TPDFDocument::PrepareActions() {
  // The list grows while it is walked: followers are appended and reached in turn.
  for (int i = 0; i < actions_.Count(); ++i) {
    TPDFAction& action = actions_[i];
    if (action.objectNumber_ < 1) action.objectNumber_ = NewObjectNumber();
    if (action.next_ == nullptr) continue;
    if (action.ownedNext_) {
      TPDFAction& next = *action.ownedNext_;
      actions_.Add(std::move(action.ownedNext_));
      if (next.objectNumber_ < 1) next.objectNumber_ = NewObjectNumber();
    } else {
      RegisterAction(*action.next_);
    }
  }
}

void TPDFDocument::WriteDocumentInfo() {
  // The info dictionary is started first, so its number (allocated here when still 0) is known for
  // encrypting each string with that object's key.
  const int number = [this] {
    StartObject(docInfo_.objectNumber_);
    return docInfo_.objectNumber_;
  }();
  auto entry = [&](const char* key, const std::string& utf8) {
    // Each value is converted to a PDF text string, encrypted for this object, then escaped as a
    // literal string; escaping must come last, as it applies to the encrypted bytes.
    WriteLine(std::string(key) + " (" +
              EscapeString(EncryptString(EncodeTextString(utf8), number)) + ")");
  };
  entry("/Creator", docInfo_.creator_);
  entry("/CreationDate", FormatPdfDate(docInfo_.creationDate_));
  entry("/Producer", docInfo_.producer_);
  entry("/Author", docInfo_.author_);
  entry("/Title", docInfo_.title_);
  entry("/Subject", docInfo_.subject_);
  entry("/Keywords", docInfo_.keywords_);
  EndDictionary();
  EndObject();
}

void TPDFDocument::WritePageTree() {
  StartObject(pagesObjectNumber_);
  WriteLine("/Type /Pages");
  WriteLine("/Kids [");
  for (int i = 0; i < pages_.Count(); ++i) {
    // In two-pass mode the pages are named here by number before their objects are written.
    WriteLine(std::to_string(pages_[i].ObjectNumber()) + " 0 R");
  }
  WriteLine("]");
  WriteLine("/Count " + std::to_string(pages_.Count()));
  EndDictionary();
  EndObject();
}

void TPDFDocument::WriteCatalog() {
  // catalogObjectNumber_ is 0 after ClearDocument, so the catalog is numbered here, after the
  // objects written before it.
  StartObject(catalogObjectNumber_);
  WriteLine("/Type /Catalog");
  WriteLine(" /Pages " + std::to_string(pagesObjectNumber_) + " 0 R");
  static constexpr const char* kLayouts[] = {"/PageLayout /SinglePage", "/PageLayout /OneColumn",
                                             "/PageLayout /TwoColumnLeft",
                                             "/PageLayout /TwoColumnRight"};
  // pageLayout_ and pageMode_ index these tables by enum value, so the table order must follow the
  // enums.
  WriteLine(kLayouts[pageLayout_]);
  // /Version only ever raises the header's version. Example: version_ v14 and usedVersion_ v15
  // write "/Version /1.5".
  if (usedVersion_ > version_) {
    static constexpr const char* kVersions[] = {"/1.3", "/1.4", "/1.5", "/1.6", "/1.7"};
    WriteLine(std::string("/Version ") + kVersions[usedVersion_]);
  }
  if (!viewerPreferences_.Empty()) {
    WriteLine("/ViewerPreferences <<");
    static constexpr std::pair<TViewerPreference, const char*> kPreferences[] = {
        {vpHideToolBar, "/HideToolbar true"},
        {vpHideMenuBar, "/HideMenubar true"},
        {vpHideWindowUI, "/HideWindowUI true"},
        {vpFitWindow, "/FitWindow true"},
        {vpCenterWindow, "/CenterWindow true"}};
    // Preferences are written in this table's fixed order, whatever order the set holds.
    for (const auto& [preference, line] : kPreferences) {
      if (viewerPreferences_.Contains(preference)) WriteLine(line);
    }
    WriteLine(">>");
  }
  static constexpr const char* kModes[] = {"/PageMode /UseNone", "/PageMode /UseOutlines",
                                           "/PageMode /UseThumbs", "/PageMode /FullScreen"};
  WriteLine(kModes[pageMode_]);
  // The AES-256 handler came to PDF 1.7 as Adobe's extension level 8 (PDF 2.0 took it over).
  if (protectionEnabled_ && security_->KeyLength() == klAES256) {
    WriteLine("/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>");
  }
  EndDictionary();
  EndObject();
}

void TPDFDocument::WriteXref() {
  // The table's own offset is taken first for startxref. Each entry is 20 bytes with its CRLF, and
  // object 0 heads the free list with generation 65535. Example: three objects give "xref", "0 4",
  // the free entry and three in-use lines.
  xrefOffset_ = Position();
  std::string table;
  // Three extra entries' worth covers the header lines.
  table.reserve(static_cast<size_t>(objectCount_ + 3) * 20);
  table += "xref\r\n0 " + std::to_string(objectCount_ + 1) + "\r\n";
  table += PadInteger(0, 10) + " 65535 f\r\n";
  for (uint64_t offset : objectOffsets_) {
    // Ten digits cannot hold a larger offset, so the run fails instead of writing a wrong table.
    // An object reserved but never started keeps offset 0.
    if (offset > kMaxXrefOffset) {
      throw TPDFException(
          "The document is too large for a PDF cross-reference table: an object starts beyond "
          "byte 9999999999");
    }
    table += PadInteger(offset, 10) + " " + PadInteger(0, 5) + " n\r\n";
  }
  WriteString(table, false);
}

void TPDFDocument::WriteTrailer() {
  WriteLine("trailer");
  WriteLine("<<");
  // /Size counts object 0, so it is one more than the highest number.
  WriteLine("/Size " + std::to_string(objectCount_ + 1));
  WriteLine("/Root " + std::to_string(catalogObjectNumber_) + " 0 R");
  WriteLine("/Info " + std::to_string(docInfo_.objectNumber_) + " 0 R");
  if (protectionEnabled_) WriteLine("/Encrypt " + std::to_string(encryptObjectNumber_) + " 0 R");
  // Both parts of the ID take the same hash computed at StartGeneration.
  WriteLine("/ID [<" + fileID_ + "><" + fileID_ + ">]");
  WriteLine(">>");
}

// ---- object writer -----------------------------------------------------------------------------

int TPDFDocument::NewObjectNumber() {
  // Numbers start at 1; each reserves a slot holding 0 until StartObject fills it, so
  // objectOffsets_[n-1] is object n's offset.
  ++objectCount_;
  objectOffsets_.push_back(0);
  return objectCount_;
}

uint64_t TPDFDocument::Position() const {
  // Without an open output, as after ClearDocument, the position is 0.
  return output_ ? output_->Position() : 0;
}

void TPDFDocument::WriteBytes(const char* data, size_t size) {
  if (!output_) throw TPDFException(pdfResources::kNotActivated);
  output_->Write(data, size);
}

bool TPDFDocument::CopyFromFile(int fd, uint64_t size) {
  if (!output_) throw TPDFException(pdfResources::kNotActivated);
  return output_->CopyFromFile(fd, size);
}

uint64_t TPDFDocument::SharedBlockSize(int fd) {
  // Without an output this gives 0, which makes EndDictionaryAndStartStream add no padding.
  return output_ ? output_->SharedBlockSize(fd) : 0;
}

void TPDFDocument::EndDictionaryAndStartStream(uint64_t blockSize) {
  static constexpr std::string_view kEnd = ">>\r\nstream\r\n";
  if (blockSize > 0) {
    // Padding makes the stream data begin on a multiple of blockSize. Example: position 1000,
    // blockSize 512 and a 12-byte end give 1012 % 512 = 500, so 12 spaces are added and the data
    // starts at 1024.
    const uint64_t past = (Position() + kEnd.size()) % blockSize;
    uint64_t padding = past == 0 ? 0 : blockSize - past;
    // White space between a dictionary's entries means nothing to a reader. It goes in lines of 80
    // bytes, so that tools which read the file line by line meet no line longer than usual.
    static constexpr uint64_t kLine = 80;
    std::string spaces;
    spaces.reserve(static_cast<size_t>(padding));
    // Each full piece is 78 spaces and a CRLF; what is left goes in plain spaces. Example: padding
    // 170 gives two 80-byte lines and 10 spaces.
    for (; padding >= kLine; padding -= kLine) spaces.append(kLine - 2, ' ').append("\r\n");
    spaces.append(static_cast<size_t>(padding), ' ');
    WriteString(spaces, false);
  }
  WriteString(kEnd, false);
}

void TPDFDocument::WriteString(std::string_view text, bool newLine) {
  if (!output_) throw TPDFException(pdfResources::kNotActivated);
  if (newLine) {
    // The text and its CRLF are joined so that they reach the sink in one write.
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line += "\r\n";
    output_->Write(line);
  } else {
    output_->Write(text);
  }
}

void TPDFDocument::StartObject(int& objectNumber) {
  // A 0 number is allocated here. A number above objectCount_ was never reserved and is refused
  // before any byte is written; the offset is recorded before the header goes out.
  if (objectNumber < 1) objectNumber = NewObjectNumber();
  const uint64_t position = Position();
  if (objectNumber > objectCount_) throw TPDFException(pdfResources::kOutOfRange);
  objectOffsets_[static_cast<size_t>(objectNumber - 1)] = position;
  WriteString(std::to_string(objectNumber) + " 0 obj\r\n<<", false);
}

std::string TPDFDocument::EncryptString(std::string_view value, int objectNumber) const {
  // Strings pass through unchanged without protection, or when no handler exists because no
  // generation is running.
  if (!protectionEnabled_ || !security_) return std::string(value);
  return security_->EncryptString(value, objectNumber);
}

// AES-256 uses the file key itself for every object; the other key lengths derive a key from the
// object number.
std::string TPDFDocument::ObjectKeyFor(int objectNumber) const {
  if (!security_) return std::string();
  if (security_->KeyLength() == klAES256) return security_->EncryptionKey();
  return ObjectKey(security_->EncryptionKey(), objectNumber);
}

void TPDFDocument::EncryptStream(std::string& data, int objectNumber) const {
  if (!protectionEnabled_ || !security_) return;
  security_->EncryptStream(data, objectNumber);
}

}  // namespace pdf
