// The document's life cycle, properties, emission order and byte layout, and what independent
// readers make of the files it writes.
#include "photoleaf/pdf/Document.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>

#include "pdf/Format.h"
#include "pdf/Md5.h"
#include "pdf/Resources.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"
#include "tests/pdf/ExpectPdfError.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/TestSupport.h"

namespace {

using pdf::TPDFDocument;
using testsupport::ObjectText;
using testsupport::ParseLayout;

// The clock and the creation date both use this value so that every generation writes the same
// bytes. The file identifier below is hashed from a time ending in 07.250, so the seventh field is
// written as milliseconds.
const pdf::TDateTime kFixedTime{2026, 1, 31, 23, 59, 7, 250, 6};

// A document whose clock and creation date are fixed, writing into `out`.
void Prepare(TPDFDocument& doc, std::ostream& out) {
  // The clock feeds the file identifier, so fixing it makes the /ID entry predictable.
  doc.SetClockForTesting([] { return kFixedTime; });
  // The creation date is set separately because the information object keeps its own date, taken
  // when the document is constructed, not read from the clock.
  doc.DocumentInfo().SetCreationDate(kFixedTime);
  doc.SetOutputStream(&out);
}

// Runs one generation with only the page that StartGeneration creates. It checks each such output
// with qpdf before returning the bytes.
std::string GenerateEmpty(TPDFDocument& doc) {
  std::ostringstream out;
  Prepare(doc, out);
  doc.StartGeneration();
  doc.FinishGeneration();
  testsupport::ExpectQpdfAccepts(out.str());
  return out.str();
}

// ---- layout -------------------------------------------------------------------------------------

TEST(DocumentLayout, EmptyDocumentIsByteExact) {
  TPDFDocument doc;
  doc.SetFileName("out.pdf");
  const std::string pdf = GenerateEmpty(doc);
  // The identifier is the MD5 of the file name followed by the formatted clock time. The trailer
  // writes it twice, as both halves of /ID.
  const std::string id = pdf::Md5Hex("out.pdfSat 31-01-2026 23:59:07.250");

  std::string expected =
      "%PDF-1.3\r\n%\xD2\xE5\xD1\xF2\r\n"
      "3 0 obj\r\n<</Creator (Ardenvox program)\r\n/CreationDate (D:20260131235907)\r\n"
      "/Producer (Ardenvox 3.x)\r\n/Author (Windows 9x/NT/2000/XP User)\r\n/Title (No Title)\r\n"
      "/Subject (None)\r\n/Keywords (Ardenvox)\r\n>>\r\nendobj\r\n"
      "1 0 obj\r\n<</Type /Pages\r\n/Kids [\r\n2 0 R\r\n]\r\n/Count 1\r\n>>\r\nendobj\r\n"
      "4 0 obj\r\n<< /ProcSet [/PDF ]\r\n>>\r\nendobj\r\n"
      "5 0 obj\r\n<</Length 6\r\n>>\r\nstream\r\nq\r\nQ\r\n\r\nendstream\r\nendobj\r\n"
      "2 0 obj\r\n<</Type /Page\r\n/Parent 1 0 R\r\n/Resources 4 0 R\r\n/Contents [5 0 R]\r\n"
      "/MediaBox [0 0 595 842]\r\n>>\r\nendobj\r\n"
      "6 0 obj\r\n<</Type /Catalog\r\n /Pages 1 0 R\r\n/PageLayout /SinglePage\r\n"
      "/PageMode /UseNone\r\n>>\r\nendobj\r\n";
  // Objects appear in the order 3, 1, 4, 5, 2, 6, so their offsets are looked up rather than
  // counted in sequence.
  std::vector<size_t> offsets(6);
  for (int n = 1; n <= 6; ++n)
    offsets[n - 1] = expected.find("\r\n" + std::to_string(n) + " 0 obj") + 2;
  // The table starts right after the last object, so startxref points at the current end of the
  // text.
  const size_t xref = expected.size();
  // Seven entries: object 0 heads the free list with generation 65535, followed by objects 1 to 6
  // in numeric order.
  expected += "xref\r\n0 7\r\n0000000000 65535 f\r\n";
  // Each entry is exactly 20 bytes: a ten-digit zero-padded offset, a space, a five-digit
  // generation, " n" and CRLF.
  for (size_t offset : offsets) expected += pdf::PadInteger(offset, 10) + " 00000 n\r\n";
  expected += "trailer\r\n<<\r\n/Size 7\r\n/Root 6 0 R\r\n/Info 3 0 R\r\n/ID [<" + id + "><" + id +
              ">]\r\n>>\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n";
  EXPECT_EQ(pdf, expected);
  // Besides the byte comparison, the layout parser must accept the file.
  ParseLayout(pdf);
}

TEST(DocumentLayout, EveryLineEndsWithCrLf) {
  TPDFDocument doc;
  // Without compression no stream holds binary data, so every CR or LF in the file is a line
  // break.
  doc.SetCompression(pdf::ctNone);
  const std::string pdf = GenerateEmpty(doc);
  // Reading pdf[i - 1] and pdf[i + 1] stays in bounds only because the file starts with '%' and
  // ends with CRLF.
  for (size_t i = 0; i < pdf.size(); ++i) {
    if (pdf[i] == '\n') {
      ASSERT_EQ(pdf[i - 1], '\r') << "bare LF at " << i;
    }
    if (pdf[i] == '\r') {
      ASSERT_EQ(pdf[i + 1], '\n') << "bare CR at " << i;
    }
  }
}

TEST(DocumentLayout, ManyPagesAreNumberedInOrder) {
  TPDFDocument doc;
  std::ostringstream out;
  Prepare(doc, out);
  doc.StartGeneration();
  // One page exists from StartGeneration, so the file has 9 pages.
  for (int i = 0; i < 8; ++i) doc.AppendPage();
  doc.FinishGeneration();
  const std::string pdf = out.str();
  const auto layout = ParseLayout(pdf);
  // 9 pages: tree 1, pages 2..10, information 11, then resources and content per page, catalog.
  EXPECT_EQ(layout.xrefCount, 1 + 1 + 9 + 1 + 18 + 1);
  // /Size counts entry 0 too: 1 + 29 objects + catalog gives 31, and the catalog is the highest
  // number, 30.
  EXPECT_NE(layout.trailer.find("/Size 31\r\n"), std::string::npos);
  EXPECT_NE(layout.trailer.find("/Root 30 0 R\r\n"), std::string::npos);
  EXPECT_NE(layout.trailer.find("/Info 11 0 R\r\n"), std::string::npos);
  const std::vector<int> start(layout.objectOrder.begin(), layout.objectOrder.begin() + 5);
  // The first objects written are the information (11), the tree (1), then the first page's
  // resources (12) and content (13), and then the page itself (2). This is the same pattern as 3,
  // 1, 4, 5, 2 in the empty document.
  EXPECT_EQ(start, (std::vector<int>{11, 1, 12, 13, 2}));
  EXPECT_NE(ObjectText(pdf, 1).find("/Count 9\r\n"), std::string::npos);
}

TEST(DocumentLayout, OnePassWritesPagesAsTheyAreFinished) {
  TPDFDocument doc;
  // With one pass the page tree is numbered 1 but written near the end, after all pages. The
  // information object takes 8 here, not 3.
  doc.SetOnePass(true);
  std::ostringstream out;
  Prepare(doc, out);
  doc.StartGeneration();
  doc.AppendPage();
  doc.FinishGeneration();
  const auto layout = ParseLayout(out.str());
  // Page 2 with its resources 3 and content 4 when the second page (5) starts; then the last page,
  // the information, the page tree and the catalog.
  EXPECT_EQ(layout.objectOrder, (std::vector<int>{3, 4, 2, 6, 7, 5, 8, 1, 9}));
}

TEST(DocumentLayout, CompressedContentInflatesToTheOperators) {
  TPDFDocument doc;
  // Content object 5 is the first page's stream, as in the byte-exact layout.
  doc.SetCompression(pdf::ctFlate);
  std::ostringstream out;
  Prepare(doc, out);
  doc.StartGeneration();
  doc.CurrentPage()->AppendOperator("0 0 m");
  doc.FinishGeneration();
  const std::string content = ObjectText(out.str(), 5);
  EXPECT_NE(content.find("/Filter /FlateDecode\r\n"), std::string::npos);
  // The page's operators are wrapped in q and Q, which save and restore the graphics state, so the
  // inflated stream holds the appended operator between them.
  EXPECT_EQ(testsupport::Inflate(testsupport::StreamData(out.str(), 5)), "q\r\n0 0 m\r\nQ\r\n");
}

TEST(DocumentInformation, WritesTextsEscapedAndEncoded) {
  TPDFDocument doc;
  doc.DocumentInfo().SetTitle("Report (final)");
  // An empty subject is still written, as ().
  doc.DocumentInfo().SetSubject("");
  doc.DocumentInfo().SetAuthor(
      "\xC3\x89lodie \\ Br\xC3\xBC"
      "ck");                                           // Élodie \ Brück
  doc.DocumentInfo().SetKeywords("\xCE\xB1\xCE\xB2");  // αβ
  doc.DocumentInfo().SetCreator("line1\r\nline2");
  const std::string info = ObjectText(GenerateEmpty(doc), 3);
  // CR and LF inside a text become the escapes \r and \n, which keeps the entry on one line.
  EXPECT_NE(info.find("<</Creator (line1\\r\\nline2)\r\n"), std::string::npos);
  EXPECT_NE(info.find("/Title (Report \\(final\\))\r\n"), std::string::npos);
  EXPECT_NE(info.find("/Subject ()\r\n"), std::string::npos);
  // Latin text given as UTF-8 is written as one byte per character. The backslash is doubled and
  // parentheses get a backslash, as PDF literal strings require.
  EXPECT_NE(info.find("/Author (\xC9lodie \\\\ Br\xFC"
                      "ck)\r\n"),
            std::string::npos);
  // Text outside the single-byte range is written as UTF-16 big-endian, preceded by the FE FF byte
  // order mark.
  EXPECT_NE(info.find(std::string("/Keywords (\xFE\xFF\x03\xB1\x03\xB2)\r\n", 19)),
            std::string::npos);
  // The information dictionary carries no /Type entry.
  EXPECT_EQ(info.find("/Type"), std::string::npos);
}

TEST(DocumentInformation, CreationDateIsTheConstructionTimeForEveryGeneration) {
  TPDFDocument doc;
  // No clock is fixed here: the date read at construction must be the one written by both later
  // generations.
  const pdf::TDateTime created = doc.DocumentInfo().CreationDate();
  std::ostringstream first, second;
  doc.SetOutputStream(&first);
  doc.StartGeneration();
  doc.FinishGeneration();
  // A finished generation can be restarted on a new stream with the same document.
  doc.SetOutputStream(&second);
  doc.StartGeneration();
  doc.FinishGeneration();
  const std::string line = "/CreationDate (" + pdf::FormatPdfDate(created) + ")";
  EXPECT_NE(first.str().find(line), std::string::npos);
  EXPECT_NE(second.str().find(line), std::string::npos);
}

// SetDocumentInfo takes title, author and creation date from the other object, while the producer
// keeps the document's own value.
TEST(DocumentInformation, AssignCopiesAllButProducer) {
  TPDFDocument doc;
  pdf::TPDFDocInfo other;
  other.SetTitle("T");
  other.SetAuthor("A");
  other.SetCreationDate(kFixedTime);
  doc.SetDocumentInfo(other);
  EXPECT_EQ(doc.DocumentInfo().Title(), "T");
  EXPECT_EQ(doc.DocumentInfo().Author(), "A");
  EXPECT_EQ(doc.DocumentInfo().Producer(), "Ardenvox 3.x");
  EXPECT_EQ(pdf::FormatPdfDate(doc.DocumentInfo().CreationDate()), "D:20260131235907");
}

TEST(Catalog, WritesLayoutModeAndViewerPreferences) {
  struct Case {
    pdf::TPageLayout layout;
    pdf::TPageMode mode;
    pdf::TViewerPreferences preferences;
    std::string body;
  };
  // Empty preferences write no /ViewerPreferences dictionary. Otherwise the entries come in a
  // fixed order (toolbar, menubar, window UI, fit, center), whatever order the set was built in,
  // between /PageLayout and /PageMode.
  const Case cases[] = {
      {pdf::plSinglePage, pdf::pmUseNone, {}, "/PageLayout /SinglePage\r\n/PageMode /UseNone\r\n"},
      {pdf::plOneColumn,
       pdf::pmUseOutlines,
       {},
       "/PageLayout /OneColumn\r\n/PageMode /UseOutlines\r\n"},
      {pdf::plTwoColumnLeft,
       pdf::pmUseThumbs,
       {pdf::vpFitWindow, pdf::vpHideToolBar},
       "/PageLayout /TwoColumnLeft\r\n/ViewerPreferences <<\r\n/HideToolbar true\r\n"
       "/FitWindow true\r\n>>\r\n/PageMode /UseThumbs\r\n"},
      {pdf::plTwoColumnRight,
       pdf::pmFullScreen,
       {pdf::vpCenterWindow, pdf::vpHideWindowUI, pdf::vpHideMenuBar, pdf::vpHideToolBar,
        pdf::vpFitWindow},
       "/PageLayout /TwoColumnRight\r\n/ViewerPreferences <<\r\n/HideToolbar true\r\n"
       "/HideMenubar true\r\n/HideWindowUI true\r\n/FitWindow true\r\n/CenterWindow true\r\n"
       ">>\r\n/PageMode /FullScreen\r\n"},
  };
  for (const Case& c : cases) {
    TPDFDocument doc;
    doc.SetPageLayout(c.layout);
    doc.SetPageMode(c.mode);
    doc.SetViewerPreferences(c.preferences);
    const std::string pdf = GenerateEmpty(doc);
    // In an empty document the catalog is object 6.
    EXPECT_EQ(ObjectText(pdf, 6),
              "6 0 obj\r\n<</Type /Catalog\r\n /Pages 1 0 R\r\n" + c.body + ">>\r\nendobj\r\n");
  }
}

// ---- properties and life cycle --------------------------------------------------------------

TEST(DocumentProperties, DefaultsAfterConstruction) {
  TPDFDocument doc;
  EXPECT_FALSE(doc.AutoLaunch());
  EXPECT_EQ(doc.Compression(), pdf::ctNone);
  EXPECT_EQ(doc.JPEGQuality(), 80);
  EXPECT_EQ(doc.Resolution(), 72);
  EXPECT_TRUE(doc.AutoCreateURL());
  EXPECT_FALSE(doc.OnePass());
  EXPECT_EQ(doc.Version(), pdf::v13);
  EXPECT_EQ(doc.ProtectionKeyLength(), pdf::kl40);
  EXPECT_FALSE(doc.Generating());
  // No page exists until StartGeneration.
  EXPECT_EQ(doc.CurrentPage(), nullptr);
  EXPECT_EQ(doc.DocumentInfo().Title(), "No Title");
  EXPECT_EQ(doc.DocumentInfo().Keywords(), "Ardenvox");
}

// While generating, most setters throw kInProgress. The key length and standard-font emulation
// throw kCannotChangeValue instead, unless the value is already the current one.
TEST(DocumentProperties, RefusedSettersKeepTheirValuesWhileGenerating) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.SetFileName("keep.pdf");
  doc.StartGeneration();
  using pdf::pdfResources::kInProgress;
  ExpectPdfError([&] { doc.SetFileName("other.pdf"); }, kInProgress);
  ExpectPdfError([&] { doc.SetOnePass(true); }, kInProgress);
  ExpectPdfError([&] { doc.SetUserPassword("u"); }, kInProgress);
  ExpectPdfError([&] { doc.SetOwnerPassword("o"); }, kInProgress);
  ExpectPdfError([&] { doc.SetProtectionEnabled(true); }, kInProgress);
  ExpectPdfError([&] { doc.SetProtectionOptions({pdf::coPrint}); }, kInProgress);
  ExpectPdfError([&] { doc.StartGeneration(); }, kInProgress);
  ExpectPdfError([&] { doc.SetReferenceDC(nullptr); }, kInProgress);
  ExpectPdfError([&] { doc.SetOutputStream(nullptr); }, kInProgress);
  doc.SetProtectionKeyLength(pdf::kl40);  // the current value: nothing happens
  ExpectPdfError([&] { doc.SetProtectionKeyLength(pdf::kl128); },
                 pdf::pdfResources::kCannotChangeValue);
  ExpectPdfError([&] { doc.SetEmulateStandardFont(true); }, pdf::pdfResources::kCannotChangeValue);
  // Every refused call left its value untouched, and the generation is still running.
  EXPECT_EQ(doc.FileName(), "keep.pdf");
  EXPECT_FALSE(doc.OnePass());
  EXPECT_EQ(doc.UserPassword(), "");
  EXPECT_FALSE(doc.ProtectionEnabled());
  EXPECT_TRUE(doc.ProtectionOptions().Empty());
  EXPECT_EQ(doc.ProtectionKeyLength(), pdf::kl40);
  EXPECT_EQ(doc.OutputStream(), &out);
  EXPECT_TRUE(doc.Generating());
  doc.FinishGeneration();
  // The header still says 1.3, so the refused key length did not raise the version.
  EXPECT_EQ(out.str().substr(0, 9), "%PDF-1.3\r");
}

// Pages are measured from the resolution: zero or a negative one would give them no scale, and
// every size and position on them would be infinite or undefined.
TEST(DocumentProperties, ResolutionMustBePositive) {
  TPDFDocument doc;
  doc.SetResolution(300);
  // The most negative int is included so that no negation or scaling of the value can slip past
  // the check.
  for (const int refused : {0, -72, std::numeric_limits<int>::min()}) {
    ExpectPdfError([&] { doc.SetResolution(refused); }, pdf::pdfResources::kInvalidResolution);
  }
  // A refused value leaves the last accepted one in place.
  EXPECT_EQ(doc.Resolution(), 300);
}

TEST(DocumentProperties, KeyLengthAndVersionStayConsistent) {
  TPDFDocument doc;
  // A 128-bit key needs version 1.4, so setting it raises the version.
  doc.SetProtectionKeyLength(pdf::kl128);
  EXPECT_EQ(doc.Version(), pdf::v14);
  doc.SetVersion(pdf::v16);
  // Going down to 1.3 lowers the key length back to 40 bits. Passing through 1.6 first shows that
  // only the final version counts.
  doc.SetVersion(pdf::v13);
  EXPECT_EQ(doc.ProtectionKeyLength(), pdf::kl40);
  doc.SetProtectionKeyLength(pdf::kl128);
  EXPECT_EQ(doc.Version(), pdf::v14);
  // The header follows the version that the key length brought in.
  EXPECT_EQ(GenerateEmpty(doc).substr(0, 10), "%PDF-1.4\r\n");
}

TEST(DocumentLifeCycle, OperationsNeedARunningGeneration) {
  TPDFDocument doc;
  using pdf::pdfResources::kNotActivated;
  // Each of these calls fails before StartGeneration has been called.
  ExpectPdfError([&] { doc.FinishGeneration(); }, kNotActivated);
  ExpectPdfError([&] { doc.AppendPage(); }, kNotActivated);
  ExpectPdfError([&] { doc.CancelGeneration(); }, kNotActivated);
  ExpectPdfError([&] { doc.AddImageFromFile("x.jpg"); }, kNotActivated);
}

TEST(DocumentLifeCycle, ObjectsCanOnlyStartWithNumbersGivenOut) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.StartGeneration();
  int slot = 99;
  // Numbers that have not been given out are refused, and the slot keeps its value.
  ExpectPdfError([&] { doc.StartObject(slot); }, pdf::pdfResources::kOutOfRange);
  EXPECT_EQ(slot, 99);
  int fresh = -1;
  const uint64_t before = doc.Position();
  // StartObject writes the object header at once, which is why Position moves forward.
  doc.StartObject(fresh);  // a slot without a number takes the next one
  EXPECT_EQ(fresh, doc.ObjectCount());
  EXPECT_GT(doc.Position(), before);
  // Cancelling releases the running generation without writing a finished file.
  doc.CancelGeneration();
}

TEST(DocumentLifeCycle, CancelWithOutputStreamWritesNothing) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.StartGeneration();
  doc.CancelGeneration();
  // Even the header that StartGeneration writes never reaches the caller's stream when the
  // generation is cancelled.
  EXPECT_TRUE(out.str().empty());
  EXPECT_FALSE(doc.Generating());
}

// ---- file output -------------------------------------------------------------------------------

// An output that accepts `limit` bytes and then fails like a full disk.
class FailingSink : public pdf::OutputSink {
 public:
  explicit FailingSink(size_t limit) : limit_(limit) {}
  void Write(const char*, size_t size) override {
    // The check comes before counting, so a refused write leaves Position at the bytes already
    // accepted. The 300-byte limit fits the header but not a whole empty document, so the failure
    // occurs inside FinishGeneration.
    if (written_ + size > limit_) throw pdf::TPDFException("Cannot write to file: disk full");
    written_ += size;
  }
  uint64_t Position() const override { return written_; }
  void Commit() override {}
  void Abandon() noexcept override {}

 private:
  size_t limit_;
  size_t written_ = 0;
};

// Counts every entry in the folder, including any temporary file the document has created beside
// the output.
size_t FileCount(const std::filesystem::path& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                           std::filesystem::directory_iterator()));
}

TEST(DocumentFile, FinishedFileReplacesAnEarlierOne) {
  testsupport::TempDir dir;
  const std::string path = dir.File("out.pdf");
  testsupport::WriteFile(path, "old");
  TPDFDocument doc;
  doc.SetFileName(path);
  doc.StartGeneration();
  // The output is written elsewhere first: the earlier file is only replaced once the document is
  // complete.
  EXPECT_EQ(testsupport::ReadFile(path), "old");  // untouched until the document is complete
  doc.FinishGeneration();
  EXPECT_EQ(testsupport::ReadFile(path).substr(0, 8), "%PDF-1.3");
  // A count of one shows that nothing beside the finished file remains.
  EXPECT_EQ(FileCount(dir.Path()), 1u);
}

TEST(DocumentFile, CancelAndDestructionKeepAnEarlierFileAndLeaveNoTemporary) {
  testsupport::TempDir dir;
  const std::string path = dir.File("out.pdf");
  testsupport::WriteFile(path, "old");
  {
    TPDFDocument doc;
    doc.SetFileName(path);
    doc.StartGeneration();
    // While generating, the folder holds the earlier file and one temporary file.
    EXPECT_EQ(FileCount(dir.Path()), 2u);
    doc.CancelGeneration();
    EXPECT_EQ(FileCount(dir.Path()), 1u);
    // Destroying the document during a generation must clean up just as cancelling does.
    doc.StartGeneration();  // and destroyed while generating
  }
  EXPECT_EQ(testsupport::ReadFile(path), "old");
  EXPECT_EQ(FileCount(dir.Path()), 1u);
}

// A replaced file keeps the permissions its owner gave it, a new one gets what the umask allows,
// and every name the file system accepts can be written. A cancelled generation changes nothing.
TEST(DocumentFile, ReplacingKeepsPermissionsAndNewFilesFollowTheUmask) {
  const std::string longName = std::string(248, 'n') + ".pdf";  // 252 bytes: NAME_MAX is 255
  struct Case {
    const char* name;
    std::string fileName;
    std::optional<mode_t> earlierMode;  // an earlier file of that name, with these bits
    bool throughLink;                   // the output name is a symbolic link to that file
    mode_t umask;
    mode_t expected;
  };
  const Case cases[] = {
      {"private earlier file", "out.pdf", 0600, false, 022, 0600},
      {"earlier file more open than the umask", "out.pdf", 0664, false, 077, 0664},
      {"private file through a link", "out.pdf", 0600, true, 022, 0600},
      {"new file, umask 022", "out.pdf", std::nullopt, false, 022, 0644},
      {"new file, umask 027", "out.pdf", std::nullopt, false, 027, 0640},
      {"252-byte name", longName, std::nullopt, false, 022, 0644},
      {"252-byte name over a private file", longName, 0600, false, 022, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string path = dir.File(c.fileName);
    // These are the names expected in the folder afterwards. A link, when present, is expected
    // ahead of the file's own name.
    std::vector<std::string> names{c.fileName};
    if (c.earlierMode) {
      testsupport::WriteFile(path, "old");
      // The bits are set explicitly, so the umask that was in force when the earlier file was
      // written does not affect them.
      std::filesystem::permissions(path, static_cast<std::filesystem::perms>(*c.earlierMode));
    }
    std::string outputName = path;
    if (c.throughLink) {
      outputName = dir.File("link.pdf");
      // Writing through the link must replace the target, and the link itself must stay a link, as
      // checked at the end.
      std::filesystem::create_symlink(path, outputName);
      names.insert(names.begin(), "link.pdf");
    }
    // Taken before the umask changes, so a cancelled generation can be shown to leave exactly
    // these names.
    const std::vector<std::string> before = testsupport::FolderNames(dir.Path());
    testsupport::ScopedUmask mask(c.umask);
    TPDFDocument doc;
    doc.SetFileName(outputName);
    // A failure in one case is recorded and the loop moves on, so the remaining cases still run.
    try {
      doc.StartGeneration();
      doc.CancelGeneration();
      EXPECT_EQ(testsupport::FolderNames(dir.Path()), before);
      doc.StartGeneration();
      doc.FinishGeneration();
    } catch (const pdf::TPDFException& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(testsupport::ReadFile(path).substr(0, 8), "%PDF-1.3");
    // An earlier file keeps its own bits even under a stricter umask (0664 under 077). A new file
    // gets 0666 less the umask: under 022 that is 0644, under 027 0640.
    EXPECT_EQ(testsupport::FileMode(path), c.expected);
    EXPECT_EQ(testsupport::FolderNames(dir.Path()), names);
    EXPECT_EQ(std::filesystem::is_symlink(outputName), c.throughLink);
  }
}

TEST(DocumentFile, WriteFailureInsideFinishCancelsAndTheDocumentStaysUsable) {
  testsupport::TempDir dir;
  TPDFDocument doc;
  doc.SetFileName(dir.File("out.pdf"));
  doc.SetSinkFactoryForTesting(
      [](const std::string&) { return std::make_unique<FailingSink>(300); });
  doc.StartGeneration();
  // The failed write ends the generation: the document is idle afterwards, so cancelling is
  // refused.
  EXPECT_THROW(doc.FinishGeneration(), pdf::TPDFException);
  EXPECT_FALSE(doc.Generating());
  ExpectPdfError([&] { doc.CancelGeneration(); }, pdf::pdfResources::kNotActivated);

  // The same document then writes a real file, and nothing of the failed attempt remains.
  doc.SetSinkFactoryForTesting(nullptr);
  doc.SetFileName(dir.File("real.pdf"));
  doc.StartGeneration();
  doc.FinishGeneration();
  EXPECT_TRUE(testsupport::QpdfCheck(dir.File("real.pdf")).status == 0);
  // Only real.pdf is in the folder.
  EXPECT_EQ(FileCount(dir.Path()), 1u);
}

TEST(DocumentFile, StartOnAnUnwritablePathLeavesTheDocumentIdle) {
  testsupport::TempDir dir;
  TPDFDocument doc;
  for (const std::string& path :
       {dir.File("missing/out.pdf"), dir.Path().string(), std::string()}) {
    doc.SetFileName(path);
    try {
      doc.StartGeneration();
      ADD_FAILURE() << "started on " << path;
    } catch (const pdf::TPDFException& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot create"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(doc.Generating());
  }
}

TEST(DocumentFile, AutoLaunchOpensTheFinishedFileWithTheDesktopHandler) {
  testsupport::TempDir dir;
  // A stand-in for the desktop's handler that records what it was asked to open.
  const std::string opened = dir.File("opened.txt");
  // The script writes its first argument to opened.txt. Putting its folder first on PATH makes it
  // the xdg-open found by the finished generation.
  testsupport::WriteFile(dir.File("xdg-open"), "#!/bin/sh\necho \"$1\" > '" + opened + "'\n");
  std::filesystem::permissions(dir.File("xdg-open"), std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.Path().string() + ":" + oldPath).c_str(), 1);

  TPDFDocument doc;
  doc.SetAutoLaunch(true);
  std::ostringstream memory;
  // With memory output there is no file to open. Only the second, file-based generation should
  // reach the script.
  doc.SetOutputStream(&memory);  // memory output: nothing to open
  doc.StartGeneration();
  doc.FinishGeneration();
  doc.SetOutputStream(nullptr);
  doc.SetFileName(dir.File("launched.pdf"));
  doc.StartGeneration();
  doc.FinishGeneration();
  auto recorded = [&] {
    return std::filesystem::exists(opened) && std::filesystem::file_size(opened) > 0;
  };
  // Waits up to 300 × 10 ms, three seconds, because the script runs outside this process and may
  // finish after FinishGeneration returns.
  for (int i = 0; i < 300 && !recorded(); ++i) usleep(10000);
  // PATH is restored before the ASSERT, which would otherwise return early and leave it changed.
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(std::filesystem::exists(opened));
  // echo appends a newline after the path it was given.
  EXPECT_EQ(testsupport::ReadFile(opened), dir.File("launched.pdf") + "\n");
}

// An output that reports positions beyond what a cross-reference entry can hold.
class FarAwaySink : public pdf::OutputSink {
 public:
  void Write(const char*, size_t size) override { position_ += size; }
  uint64_t Position() const override { return position_; }
  void Commit() override {}
  void Abandon() noexcept override {}

 private:
  // The largest ten-digit offset is 9,999,999,999, so any object starting more than 99 bytes after
  // this position cannot be written in the table.
  uint64_t position_ = 9'999'999'900ULL;
};

TEST(DocumentFile, OffsetsBeyondTenDigitsFailInsteadOfCorruptingTheTable) {
  TPDFDocument doc;
  doc.SetFileName("huge.pdf");
  doc.SetSinkFactoryForTesting([](const std::string&) { return std::make_unique<FarAwaySink>(); });
  doc.StartGeneration();
  try {
    doc.FinishGeneration();
    ADD_FAILURE() << "a corrupt table was written";
  } catch (const pdf::TPDFException& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos);
  }
  // The failure ends the generation, just as a write failure does.
  EXPECT_FALSE(doc.Generating());
}

// ---- independent readers ----------------------------------------------------------------------

TEST(DocumentReaders, QpdfPopplerAndMupdfAcceptPagesOfEverySize) {
  testsupport::TempDir dir;
  const std::string path = dir.File("sizes.pdf");
  TPDFDocument doc;
  doc.SetFileName(path);
  doc.SetCompression(pdf::ctFlate);
  doc.DocumentInfo().SetTitle("\xC3\x89t\xC3\xA9 \xCE\xA9");  // Été Ω
  doc.StartGeneration();
  // The first page is 310 by 310 points, which pdfinfo reports as the file's MediaBox.
  doc.CurrentPage()->SetWidth(310);
  doc.CurrentPage()->SetHeight(310);
  doc.AppendPage();
  // The readers must report this second page as 792 by 612 with a rotation of 90.
  doc.CurrentPage()->SetSize(1);
  doc.CurrentPage()->SetOrientation(1);
  doc.CurrentPage()->SetRotation(1);
  // The third page keeps the default 595 by 842.
  doc.AppendPage();
  doc.FinishGeneration();

  const auto check = testsupport::QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << check.output;
  auto info = testsupport::PdfInfo(path);
  EXPECT_EQ(info["Pages"], "3");
  // The Title was written as UTF-16 because of the Ω, and pdfinfo must give it back as the same
  // UTF-8.
  EXPECT_EQ(info["Title"], "\xC3\x89t\xC3\xA9 \xCE\xA9");
  EXPECT_EQ(info["MediaBox"], "0.00     0.00   310.00   310.00");
  auto pages = testsupport::Run("pdfinfo -f 1 -l 3 -box " + testsupport::ShellQuote(path)).output;
  // pdfinfo pads its columns with runs of spaces, which are collapsed here before searching.
  pages = std::regex_replace(pages, std::regex(" +"), " ");
  EXPECT_NE(pages.find("Page 2 MediaBox: 0.00 0.00 792.00 612.00"), std::string::npos) << pages;
  EXPECT_NE(pages.find("Page 2 rot: 90"), std::string::npos) << pages;
  EXPECT_NE(pages.find("Page 3 MediaBox: 0.00 0.00 595.00 842.00"), std::string::npos);
  // Poppler must render one image per page.
  EXPECT_EQ(testsupport::RenderWithPoppler(path, dir.Path().string()).size(), 3u);
  const auto mupdf = testsupport::Run("mutool info " + testsupport::ShellQuote(path));
  EXPECT_EQ(mupdf.status, 0) << mupdf.output;
  EXPECT_NE(mupdf.output.find("Pages: 3"), std::string::npos) << mupdf.output;
}

}  // namespace
