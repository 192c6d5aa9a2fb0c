// The document writer: configured through properties, started, given pages and pictures, and
// finished into one PDF file (or a caller's stream). It owns everything a generation creates and
// writes every object exactly once, in a fixed order, with a classic cross-reference table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "photoleaf/pdf/Annotations.h"
#include "photoleaf/pdf/DateTime.h"
#include "photoleaf/pdf/Fonts.h"
#include "photoleaf/pdf/Images.h"
#include "photoleaf/pdf/Output.h"
#include "photoleaf/pdf/Types.h"
#include "photoleaf/platform/ReferenceDevice.h"

namespace pdf {

class TPDFDocument;
class TPDFPage;
class TPDFSecurity;

// The descriptive texts of a document, written as its information dictionary. Texts are UTF-8.
class TPDFDocInfo {
 public:
  TPDFDocInfo();

  const std::string& Author() const { return author_; }
  const std::string& Creator() const { return creator_; }
  const std::string& Keywords() const { return keywords_; }
  const std::string& Subject() const { return subject_; }
  const std::string& Title() const { return title_; }
  const std::string& Producer() const { return producer_; }
  const TDateTime& CreationDate() const { return creationDate_; }
  int ObjectNumber() const { return objectNumber_; }

  void SetAuthor(std::string value) { author_ = std::move(value); }
  void SetCreator(std::string value) { creator_ = std::move(value); }
  void SetKeywords(std::string value) { keywords_ = std::move(value); }
  void SetSubject(std::string value) { subject_ = std::move(value); }
  void SetTitle(std::string value) { title_ = std::move(value); }
  void SetCreationDate(const TDateTime& value) { creationDate_ = value; }

  // Copies creator, creation date, author, title, subject and keywords; not the producer nor
  // the object number.
  void Assign(const TPDFDocInfo& source);

 private:
  friend class TPDFDocument;
  std::string author_;
  std::string creator_;
  std::string keywords_;
  std::string subject_;
  std::string title_;
  std::string producer_;
  TDateTime creationDate_;
  int objectNumber_ = 0;
};

// An ordered, owning list of the document's pages.
class TPDFPages {
 public:
  explicit TPDFPages(TPDFDocument& document);
  ~TPDFPages();
  TPDFPage& Add();
  void Clear();
  int Count() const { return static_cast<int>(pages_.size()); }
  TPDFPage& operator[](int index) const { return *pages_.at(static_cast<size_t>(index)); }
  int IndexOf(const TPDFPage* page) const;

 private:
  TPDFDocument& document_;
  std::vector<std::unique_ptr<TPDFPage>> pages_;
};

class TPDFDocument {
 public:
  TPDFDocument();
  // Destroying a document while it generates abandons the output: the temporary file is removed
  // and an earlier file of the same name is left as it was.
  ~TPDFDocument();
  TPDFDocument(const TPDFDocument&) = delete;
  TPDFDocument& operator=(const TPDFDocument&) = delete;

  // ---- properties ----------------------------------------------------------------------------
  bool AutoLaunch() const { return autoLaunch_; }
  void SetAutoLaunch(bool value) { autoLaunch_ = value; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& value);
  TCompressionType Compression() const { return compression_; }
  void SetCompression(TCompressionType value) { compression_ = value; }
  TPDFDocInfo& DocumentInfo() { return docInfo_; }
  const TPDFDocInfo& DocumentInfo() const { return docInfo_; }
  void SetDocumentInfo(const TPDFDocInfo& value) { docInfo_.Assign(value); }
  TPageLayout PageLayout() const { return pageLayout_; }
  void SetPageLayout(TPageLayout value) { pageLayout_ = value; }
  TPageMode PageMode() const { return pageMode_; }
  void SetPageMode(TPageMode value) { pageMode_ = value; }
  bool ProtectionEnabled() const { return protectionEnabled_; }
  void SetProtectionEnabled(bool value);
  TPDFCtiptoOptions ProtectionOptions() const { return protectionOptions_; }
  void SetProtectionOptions(TPDFCtiptoOptions value);
  // Passwords are UTF-8 (see Password.h) and are kept as given. What a password may hold depends
  // on the key length: the setters refuse a password the current key length's handler cannot
  // take (so set the key length first), and StartGeneration refuses one that no longer fits a
  // key length changed since.
  const std::string& OwnerPassword() const { return ownerPassword_; }
  void SetOwnerPassword(const std::string& value);
  const std::string& UserPassword() const { return userPassword_; }
  void SetUserPassword(const std::string& value);
  const std::vector<std::string>& NonEmbeddedFont() const { return nonEmbeddedFont_; }
  void SetNonEmbeddedFont(const std::vector<std::string>& value) { nonEmbeddedFont_ = value; }
  int JPEGQuality() const { return jpegQuality_; }
  void SetJPEGQuality(int value) { jpegQuality_ = value; }
  int Resolution() const { return resolution_; }
  // Units per inch of the pages created afterwards; refuses zero and negative values, which would
  // give those pages no scale at all.
  void SetResolution(int value);
  TViewerPreferences ViewerPreferences() const { return viewerPreferences_; }
  void SetViewerPreferences(TViewerPreferences value) { viewerPreferences_ = value; }
  bool AutoCreateURL() const { return autoCreateURL_; }
  void SetAutoCreateURL(bool value) { autoCreateURL_ = value; }
  bool OnePass() const { return onePass_; }
  void SetOnePass(bool value);
  // The version and the key length stay consistent: a version that cannot hold the key length
  // takes it down to the strongest it can (1.3: 40 bits, 1.4 to 1.6: 128 bits), and a key length
  // raises the version as far as it needs (128 bits: 1.4, AES-256: 1.7). While a protected
  // document is generated, neither may change what the other requires.
  TPDFVersion Version() const { return version_; }
  void SetVersion(TPDFVersion value);
  // Content of this generation uses a feature of a later PDF version (transparency came with 1.4):
  // the catalog names that version (/Version) when the header names an earlier one.
  void UseVersion(TPDFVersion version) {
    if (version > usedVersion_) usedVersion_ = version;
  }
  bool EMFImageAsJpeg() const { return emfImageAsJpeg_; }
  void SetEMFImageAsJpeg(bool value) { emfImageAsJpeg_ = value; }
  TPDFKeyLength ProtectionKeyLength() const { return keyLength_; }
  void SetProtectionKeyLength(TPDFKeyLength value);
  bool EmulateStandardFont() const { return emulateStandardFont_; }
  void SetEmulateStandardFont(bool value);

  // When set, the file is built in memory and copied into this stream (at its current position)
  // by FinishGeneration; no file is created. Not owned. Refused while generating.
  std::ostream* OutputStream() const { return outputStream_; }
  void SetOutputStream(std::ostream* stream);

  bool Generating() const { return generating_; }
  TPDFPage* CurrentPage() const { return currentPage_; }
  TPDFPages& Pages() { return pages_; }
  // The actions written after all pages, in this order; emptied when a generation ends.
  TPDFActions& Actions() { return actions_; }
  const platform::ReferenceDevice& ReferenceDC() const { return referenceDC_; }
  void SetReferenceDC(const platform::ReferenceDevice* device);

  // ---- life cycle ----------------------------------------------------------------------------
  void StartGeneration();
  void AppendPage();
  void FinishGeneration();
  void CancelGeneration();

  // ---- pictures ------------------------------------------------------------------------------
  // Register a picture with the image store and return its index for TPDFPage::DrawImage. The
  // conversion passes (name, icJPEG, -1, false, -1). Nothing is registered when they throw.
  int AddImageFromFile(const std::string& fileName, TImageCompression compression = icJPEG,
                       int maskIndex = -1, bool isMask = false, int transparentColor = -1);
  int AddImageFromBitmap(TPicture picture, TImageCompression compression, int maskIndex = -1,
                         bool isMask = false, int transparentColor = -1);
  TPDFImages& Images();

  // ---- fonts ---------------------------------------------------------------------------------
  // The registry of the running generation; emptied when a generation starts and ends.
  TPDFFonts& Fonts() { return *fonts_; }
  // Where installed faces are looked up: the system's fonts unless a caller (or a test) gives a
  // fixed set. Refused while generating, as entries already made came from the old services.
  const platform::FontServices& FontServices() const;
  void SetFontServices(std::shared_ptr<const platform::FontServices> services);

  // ---- actions -------------------------------------------------------------------------------
  // Takes the action over into Actions and numbers it; returns it. Raises "Generation PDF file
  // not activated" while idle.
  template <typename T>
  T& RegisterAction(std::unique_ptr<T> action) {
    T& registered = *action;
    RegisterOwnedAction(std::move(action));
    return registered;
  }
  // For an action this document already holds: numbers it if it has no number yet, and otherwise
  // leaves it alone. An action still kept by the action it follows is taken over from there;
  // any other action is refused, since the document would not own it.
  void RegisterAction(TPDFAction& action);

  // ---- object writer (used by pages, images and the other writers) ---------------------------
  int NewObjectNumber();
  void WriteString(std::string_view text, bool newLine);
  void WriteLine(std::string_view text) { WriteString(text, true); }
  void WriteBytes(const char* data, size_t size);
  // Appends `size` bytes of the open file `fd`; false when the output cannot take them directly.
  bool CopyFromFile(int fd, uint64_t size);
  // The block size at which bytes copied from the open file `fd` share its blocks in the output
  // (see OutputSink::SharedBlockSize); 0 when they cannot, or while idle.
  uint64_t SharedBlockSize(int fd);
  void StartObject(int& objectNumber);
  void EndDictionary() { WriteLine(">>"); }
  void EndObject() { WriteLine("endobj"); }
  void StartStream() { WriteLine("stream"); }
  // Ends a stream's dictionary and starts its data, as EndDictionary and StartStream do, with the
  // data beginning at a multiple of `blockSize` bytes from the start of the file: lines of spaces
  // pad the dictionary before its ">>". With a block size of 0 the bytes are exactly theirs.
  void EndDictionaryAndStartStream(uint64_t blockSize);
  void EndStream() { WriteLine("endstream"); }
  uint64_t Position() const;

  // Strings and streams written inside object `objectNumber` pass through these; they return the
  // bytes unchanged when protection is off. With AES-256 the result is longer than the data (a
  // random IV and padding), so a stream's /Length is that of the encrypted data.
  std::string EncryptString(std::string_view value, int objectNumber) const;
  void EncryptStream(std::string& data, int objectNumber) const;
  // The key for the data of one object (protected documents only): RC4's key of the object, or
  // the AES-256 file key, which serves every object.
  std::string ObjectKeyFor(int objectNumber) const;
  // The security handler of the running generation (permissions, keys); none while idle.
  const TPDFSecurity* Security() const { return security_.get(); }

  int ObjectCount() const { return objectCount_; }
  const std::string& FileID() const { return fileID_; }
  int PagesObjectNumber() const { return pagesObjectNumber_; }
  int CatalogObjectNumber() const { return catalogObjectNumber_; }

  // ---- seams for tests -----------------------------------------------------------------------
  // Replaces how file output is opened (for outputs that fail, or that report huge offsets).
  using SinkFactory = std::function<std::unique_ptr<OutputSink>(const std::string& fileName)>;
  void SetSinkFactoryForTesting(SinkFactory factory) { sinkFactory_ = std::move(factory); }
  // Replaces the clock that feeds the file identifier, so tests can compare whole files.
  void SetClockForTesting(std::function<TDateTime()> clock) { clock_ = std::move(clock); }

 private:
  void ClearDocument();
  void ComputeFileID();
  void WriteDocument();
  void WriteDocumentInfo();
  void RegisterOwnedAction(std::unique_ptr<TPDFAction> action);
  // Takes over and numbers every action that a registered one is followed by, before anything
  // that refers to them is written.
  void PrepareActions();
  void WritePageTree();
  void WriteCatalog();
  void WriteXref();
  void WriteTrailer();
  void RequireIdle() const;
  void RequireGenerating() const;
  void StartNewPage();

  // Properties.
  bool autoLaunch_ = false;
  std::string fileName_;
  TCompressionType compression_ = ctNone;
  TPDFDocInfo docInfo_;
  TPageLayout pageLayout_ = plSinglePage;
  TPageMode pageMode_ = pmUseNone;
  bool protectionEnabled_ = false;
  TPDFCtiptoOptions protectionOptions_;
  std::string ownerPassword_;
  std::string userPassword_;
  std::vector<std::string> nonEmbeddedFont_;
  int jpegQuality_ = 80;
  int resolution_ = 72;
  TViewerPreferences viewerPreferences_;
  bool autoCreateURL_ = true;
  bool onePass_ = false;
  TPDFVersion version_ = v13;
  TPDFVersion usedVersion_ = v13;
  bool emfImageAsJpeg_ = false;
  TPDFKeyLength keyLength_ = kl40;
  bool emulateStandardFont_ = false;
  std::ostream* outputStream_ = nullptr;

  // Generation state.
  bool generating_ = false;
  TPDFPages pages_;
  TPDFActions actions_;
  std::unique_ptr<TPDFImages> images_;
  std::unique_ptr<TPDFFonts> fonts_;
  mutable std::shared_ptr<const platform::FontServices> fontServices_;
  std::unique_ptr<TPDFSecurity> security_;
  TPDFPage* currentPage_ = nullptr;
  platform::ReferenceDevice referenceDC_;
  std::unique_ptr<OutputSink> output_;
  MemorySink* memoryOutput_ = nullptr;  // output_ when building in memory
  int objectCount_ = 0;
  std::vector<uint64_t> objectOffsets_;
  uint64_t xrefOffset_ = 0;
  std::string fileID_;
  int pagesObjectNumber_ = 0;
  int catalogObjectNumber_ = 0;
  int encryptObjectNumber_ = 0;

  SinkFactory sinkFactory_;
  std::function<TDateTime()> clock_;
};

}  // namespace pdf
