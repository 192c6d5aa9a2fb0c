// Link annotations and URI actions: rectangles, the objects and their order, registration and
// chains of actions, what is refused, and links read back by qpdf, poppler and mupdf, also from
// protected files.
#include "photoleaf/pdf/Annotations.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pdf/Resources.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"
#include "tests/pdf/ExpectPdfError.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/TestSupport.h"

namespace {

using pdf::TPDFActionAnnotation;
using pdf::TPDFDocument;
using pdf::TPDFPage;
using pdf::TPDFURLAction;
using testsupport::ObjectText;
using testsupport::ShellQuote;
namespace msg = pdf::pdfResources;

// A running generation writing into memory; its first page is 300 x 300 points.
class Generation {
 public:
  explicit Generation(int resolution = 72) {
    doc.SetResolution(resolution);
    doc.SetOutputStream(&out_);
    doc.StartGeneration();
    Page().SetWidth(300 * resolution / 72);
    Page().SetHeight(300 * resolution / 72);
  }
  TPDFPage& Page() { return *doc.CurrentPage(); }
  std::string Finish() {
    doc.FinishGeneration();
    testsupport::ParseLayout(out_.str());
    testsupport::ExpectQpdfAccepts(out_.str());
    return out_.str();
  }

  TPDFDocument doc;

 private:
  std::ostringstream out_;
};

// ---- rectangles --------------------------------------------------------------------------------

TEST(AnnotationRect, ConvertsToUpwardPointsAndRoundsHalvesToEven) {
  const struct {
    const char* name;
    int resolution;
    pdf::TRect given;
    int left, top, right, bottom;
  } cases[] = {
      {"on a page 300 high", 72, {10, 20, 110, 40}, 10, 280, 110, 260},
      {"edges given the other way round", 72, {110, 40, 10, 20}, 10, 280, 110, 260},
      {"halves in x: 10.5 and 11.5", 144, {21, 0, 23, 0}, 10, 300, 12, 300},
      {"halves in y: 299.5 and 298.5", 144, {0, 1, 0, 3}, 0, 300, 0, 298},
      {"beyond the page", 72, {-20, -10, 400, 350}, -20, 310, 400, -50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Generation g(c.resolution);
    TPDFActionAnnotation& link = TPDFActionAnnotation::Create(&g.Page());
    link.SetRect(c.given);
    EXPECT_EQ(link.Left(), c.left);
    EXPECT_EQ(link.Top(), c.top);
    EXPECT_EQ(link.Right(), c.right);
    EXPECT_EQ(link.Bottom(), c.bottom);
    EXPECT_TRUE(g.Page().DrawingStarted());
    g.doc.CancelGeneration();
  }
}

// ---- objects -----------------------------------------------------------------------------------

TEST(AnnotationObjects, ALinkIsTwoConsecutiveObjectsWrittenWithItsPageAndAfterAllPages) {
  Generation g;
  TPDFActionAnnotation& link = g.Page().AddUrlLink({10, 20, 110, 40}, "http://example.com/a(b)");
  EXPECT_EQ(link.ObjectNumber(), 3);  // after the page tree and the page
  ASSERT_NE(link.Action(), nullptr);
  EXPECT_EQ(link.Action()->ObjectNumber(), 4);
  EXPECT_EQ(link.Border(), "[]");
  EXPECT_EQ(g.doc.Actions().Count(), 1);
  EXPECT_EQ(g.doc.Actions().IndexOf(link.Action()), 0);
  EXPECT_EQ(g.Page().AnnotationCount(), 1);
  EXPECT_EQ(&g.Page().Annotation(0), &link);
  const std::string pdf = g.Finish();

  EXPECT_EQ(ObjectText(pdf, 3),
            "3 0 obj\r\n<</Type /Annot\r\n/Subtype /Link\r\n/Border []\r\n/F 0\r\n/C [1 1 0 ]\r\n"
            "/Rect [10 260 110 280]\r\n/A 4 0 R\r\n>>\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(pdf, 4),
            "4 0 obj\r\n<</S /URI /URI (http://example.com/a\\(b\\))\r\n>>\r\nendobj\r\n");
  EXPECT_NE(ObjectText(pdf, 2).find("/MediaBox [0 0 300 300]\r\n/Annots [\r\n3 0 R\r\n]\r\n>>"),
            std::string::npos)
      << ObjectText(pdf, 2);
  // Information 5, resources 6, content 7: the annotation comes before the page's resources,
  // the action after the page.
  const std::vector<int> order = testsupport::ParseLayout(pdf).objectOrder;
  EXPECT_EQ(order, (std::vector<int>{5, 1, 3, 6, 7, 2, 4, 8}));
}

// Fields set directly are written as they are: the low seven flag bits, the colour's bytes as
// red, green and blue, the border array; a link without an action has no "/A".
TEST(AnnotationObjects, FlagsColourAndBorderAreWrittenAsSet) {
  Generation g;
  TPDFActionAnnotation& link = TPDFActionAnnotation::Create(&g.Page());
  EXPECT_EQ(link.Border(), "[0 0 1]");
  EXPECT_EQ(link.Color(), 0x0000FFFFu);
  link.SetRect(0, 0, 300, 300);
  link.SetFlags(0xFF);
  link.SetColor(0x00FF8040);
  link.SetBorder("[0 0 2 [3 2]]");
  const std::string pdf = g.Finish();
  EXPECT_EQ(ObjectText(pdf, 3),
            "3 0 obj\r\n<</Type /Annot\r\n/Subtype /Link\r\n/Border [0 0 2 [3 2]]\r\n/F 127\r\n"
            "/C [0.251 0.502 1 ]\r\n/Rect [0 0 300 300]\r\n>>\r\nendobj\r\n");
}

// Addresses are written 7-bit clean: controls, spaces and bytes beyond ASCII percent-encoded
// (UTF-8 text becomes its URI form), then escaped for a literal string.
TEST(AnnotationObjects, AddressesAreWrittenSevenBitCleanAndEscaped) {
  const struct {
    const char* url;
    const char* written;
  } cases[] = {
      {"http://example.com/?q=1&r=%41#top", "http://example.com/?q=1&r=%41#top"},
      {"http://example.com/a b\tc", "http://example.com/a%20b%09c"},
      {"http://example.com/caf\xC3\xA9", "http://example.com/caf%C3%A9"},
      {"http://example.com/(x)\\y", "http://example.com/\\(x\\)\\\\y"},
      {"mailto:a@example.com\r\n", "mailto:a@example.com%0D%0A"},
  };
  Generation g;
  for (const auto& c : cases) g.Page().AddUrlLink({0, 0, 10, 10}, c.url);
  const std::string pdf = g.Finish();
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(ObjectText(pdf, 4 + 2 * i)
                  .find(std::string("/S /URI /URI (") + cases[i].written + ")\r\n>>"),
              std::string::npos)
        << ObjectText(pdf, 4 + 2 * i);
  }
}

// ---- registration and chains -------------------------------------------------------------------

// An action followed by new ones keeps them until the document is written; then they join the
// list and are numbered (after the information dictionary) before the pages are written. An
// action shared by two links is one object.
TEST(Actions, ChainsAreTakenOverAndNumberedBeforeAnythingRefersToThem) {
  Generation g;
  auto& first = g.doc.RegisterAction(std::make_unique<TPDFURLAction>("http://example.com/1"));
  EXPECT_EQ(first.ObjectNumber(), 3);
  EXPECT_EQ(first.Document(), &g.doc);
  auto& second = first.SetNext(std::make_unique<TPDFURLAction>("http://example.com/2"));
  auto& third = second.SetNext(std::make_unique<TPDFURLAction>("http://example.com/3"));
  EXPECT_EQ(second.ObjectNumber(), 0);
  EXPECT_EQ(second.Document(), nullptr);
  EXPECT_EQ(g.doc.Actions().Count(), 1);
  auto& shared = TPDFActionAnnotation::Create(&g.Page());
  shared.SetAction(first);
  auto& again = TPDFActionAnnotation::Create(&g.Page());
  again.SetAction(first);
  EXPECT_EQ(shared.ObjectNumber(), 4);
  EXPECT_EQ(again.ObjectNumber(), 5);
  // An action the document already holds may also follow, without a second object.
  auto& last = g.doc.RegisterAction(std::make_unique<TPDFURLAction>("http://example.com/4"));
  third.SetNext(&last);
  EXPECT_EQ(last.ObjectNumber(), 6);

  const std::string pdf = g.Finish();  // frees the actions
  // Information 7, then the followers 8 and 9; the page's resources and content 10 and 11.
  EXPECT_EQ(testsupport::ParseLayout(pdf).objectOrder,
            (std::vector<int>{7, 1, 4, 5, 10, 11, 2, 3, 6, 8, 9, 12}));
  EXPECT_NE(ObjectText(pdf, 3).find("/URI (http://example.com/1)\r\n/Next 8 0 R\r\n>>"),
            std::string::npos);
  EXPECT_NE(ObjectText(pdf, 8).find("/Next 9 0 R\r\n"), std::string::npos);
  EXPECT_NE(ObjectText(pdf, 9).find("/Next 6 0 R\r\n"), std::string::npos);
  EXPECT_EQ(ObjectText(pdf, 6).find("/Next"), std::string::npos);
  EXPECT_NE(ObjectText(pdf, 4).find("/A 3 0 R"), std::string::npos);
  EXPECT_NE(ObjectText(pdf, 5).find("/A 3 0 R"), std::string::npos);

  // qpdf follows the chain from the link to its end.
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("chain.pdf"), pdf);
  const auto objects = testsupport::QpdfObjects(dir.File("chain.pdf"));
  const std::pair<int, const char*> chain[] = {
      {3, R"("/Next":"8 0 R","/S":"/URI","/URI":"u:http://example.com/1")"},
      {8, R"("/Next":"9 0 R","/S":"/URI","/URI":"u:http://example.com/2")"},
      {9, R"("/Next":"6 0 R","/S":"/URI","/URI":"u:http://example.com/3")"},
      {6, R"({"value":{"/S":"/URI","/URI":"u:http://example.com/4"}})"}};
  for (const auto& [number, fragment] : chain) {
    ASSERT_EQ(objects.count(number), 1u) << number;
    EXPECT_NE(objects.at(number).find(fragment), std::string::npos) << objects.at(number);
  }
}

// Runs `fn` on a thread with a small stack (256 KiB), where deep recursion fails at once.
void OnSmallStack(const std::function<void()>& fn) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 << 10);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Followers waiting to be taken over are freed one by one: a chain far longer than the stack
// could unwind by recursion is dropped with its generation.
TEST(Actions, ALongChainOfFollowersIsFreedWithoutRecursion) {
  Generation g;
  pdf::TPDFAction* tail =
      &g.doc.RegisterAction(std::make_unique<TPDFURLAction>("http://example.com/0"));
  for (int i = 1; i <= 100000; ++i) {
    tail = &tail->SetNext(std::make_unique<TPDFURLAction>("http://example.com/"));
  }
  OnSmallStack([&] { g.doc.CancelGeneration(); });
  EXPECT_EQ(g.doc.Actions().Count(), 0);
}

TEST(Actions, RefusedCallsChangeNothing) {
  {
    SCOPED_TRACE("no generation");
    TPDFDocument idle;
    auto action = std::make_unique<TPDFURLAction>("http://example.com/");
    TPDFURLAction& kept = *action;
    ExpectPdfError([&] { idle.RegisterAction(kept); }, msg::kNotActivated);
    ExpectPdfError([&] { idle.RegisterAction(std::move(action)); }, msg::kNotActivated);
    EXPECT_EQ(idle.Actions().Count(), 0);
  }
  Generation g;
  TPDFURLAction& registered =
      g.doc.RegisterAction(std::make_unique<TPDFURLAction>("http://example.com/kept"));
  const int objects = g.doc.ObjectCount();

  ExpectPdfError([] { TPDFActionAnnotation::Create(nullptr); }, msg::kAnnotationOwner);
  ExpectPdfError([] { TPDFActionAnnotation::CreateUrlLink(nullptr, {}, "http://x/"); },
                 msg::kAnnotationOwner);
  ExpectPdfError([&] { registered.SetURL(""); }, msg::kUrlEmpty);
  EXPECT_EQ(registered.URL(), "http://example.com/kept");
  ExpectPdfError([] { TPDFURLAction empty(""); }, msg::kUrlEmpty);
  // An empty address is refused before the link's two objects are made.
  ExpectPdfError([&] { g.Page().AddUrlLink({0, 0, 10, 10}, ""); }, msg::kUrlEmpty);
  EXPECT_EQ(g.Page().AnnotationCount(), 0);

  // An action that is not the document's cannot be linked to or followed by reference.
  TPDFURLAction stray("http://example.com/stray");
  ExpectPdfError([&] { registered.SetNext(&stray); }, msg::kActionNotOwned);
  ExpectPdfError([&] { g.doc.RegisterAction(stray); }, msg::kActionNotOwned);
  TPDFDocument other;
  std::ostringstream otherOut;
  other.SetOutputStream(&otherOut);
  other.StartGeneration();
  TPDFURLAction& foreign =
      other.RegisterAction(std::make_unique<TPDFURLAction>("http://example.com/other"));
  ExpectPdfError([&] { registered.SetNext(&foreign); }, msg::kActionNotOwned);
  other.CancelGeneration();
  // Chains never lead back to where they started.
  ExpectPdfError([&] { registered.SetNext(&registered); }, msg::kActionLoop);
  auto& follower = registered.SetNext(std::make_unique<TPDFURLAction>("http://example.com/f"));
  ExpectPdfError([&] { follower.SetNext(&registered); }, msg::kActionLoop);
  EXPECT_EQ(follower.Next(), nullptr);

  // Borders that are not arrays of numbers are refused; the border stays.
  TPDFActionAnnotation& link = TPDFActionAnnotation::Create(&g.Page());
  for (const char* border : {"[0 0 1]\r\n/A 1 0 R", "0 0 1", "[0 0 1] [2]", "[0 0 (x)]",
                             "[1 [2] 3]", "[1 [2 [3]]]", "[1e2]", ""}) {
    ExpectPdfError([&] { link.SetBorder(border); }, msg::kInvalidBorder);
  }
  EXPECT_EQ(link.Border(), "[0 0 1]");
  // A rectangle whose points do not fit the file's integers is refused whole.
  link.SetRect(1, 2, 3, 4);
  ExpectPdfError([&] { link.SetRect(0, INT_MIN, 0, 0); }, msg::kRectOutOfRange);  // 300 - y
  EXPECT_EQ(std::vector<int>({link.Left(), link.Top(), link.Right(), link.Bottom()}),
            std::vector<int>({1, 298, 3, 296}));
  EXPECT_EQ(g.doc.ObjectCount(), objects + 1);  // only the annotation made here
  g.Finish();
}

// ---- read back by independent readers ----------------------------------------------------------

// The links of the test files: page, rectangle in document units, address, and the address as
// written into the file.
struct Link {
  int page;
  pdf::TRect rect;
  std::string url;
  std::string written;
  int left, bottom, right, top;  // the /Rect a reader sees
};

const Link kLinks[] = {
    {1, {10, 20, 110, 40}, "http://example.com/a", "http://example.com/a", 10, 260, 110, 280},
    {1, {10, 60, 110, 80}, "http://example.com/a", "http://example.com/a", 10, 220, 110, 240},
    {1,
     {200, 100, 150, 90},
     "http://example.com/p(1)\\x y/\xC3\xA9",
     "http://example.com/p(1)\\x%20y/%C3%A9",
     150,
     200,
     200,
     210},
    {2,
     {0, 0, 50, 50},
     "mailto:someone@example.com",
     "mailto:someone@example.com",
     0,
     250,
     50,
     300},
};

// A two-page document with the links above; each page also shows a rectangle over its links.
std::string GenerateLinks(TPDFDocument& doc, std::vector<int>* annotationNumbers) {
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.SetCompression(pdf::ctFlate);
  doc.StartGeneration();
  for (int page = 1; page <= 2; ++page) {
    if (page == 2) doc.AppendPage();
    TPDFPage& p = *doc.CurrentPage();
    p.SetWidth(300);
    p.SetHeight(300);
    for (const Link& link : kLinks) {
      if (link.page != page) continue;
      TPDFActionAnnotation& made = p.AddUrlLink(link.rect, link.url);
      EXPECT_EQ(made.Action()->ObjectNumber(), made.ObjectNumber() + 1);
      annotationNumbers->push_back(made.ObjectNumber());
      p.SetRGBFillColor(0.8, 0.9, 1);
      p.Rectangle(link.rect.left, link.rect.top, link.rect.right, link.rect.bottom);
      p.Fill();
    }
  }
  doc.FinishGeneration();
  return out.str();
}

// (page, address) pairs as `pdfinfo -url` lists them.
std::multiset<std::pair<int, std::string>> PopplerUrls(const std::string& path,
                                                       const std::string& password) {
  std::string cmd = "pdfinfo -url";
  if (!password.empty()) cmd += " -upw " + ShellQuote(password);
  const auto r = testsupport::Run(cmd + " " + ShellQuote(path));
  EXPECT_EQ(r.status, 0) << r.output;
  std::multiset<std::pair<int, std::string>> urls;
  std::istringstream lines(r.output);
  std::string line;
  std::getline(lines, line);  // the heading
  EXPECT_EQ(line.rfind("Page", 0), 0u) << line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int page = 0;
    std::string type, url;
    fields >> page >> type >> url;
    EXPECT_EQ(type, "Annotation");
    urls.insert({page, url});
  }
  return urls;
}

struct LinkFileCase {
  const char* name;
  bool onePass;
  bool protect;
  pdf::TPDFKeyLength keyLength;
};

class LinkFiles : public ::testing::TestWithParam<LinkFileCase> {};

TEST_P(LinkFiles, ReadersFindEveryLinkOnItsPage) {
  const LinkFileCase& c = GetParam();
  const std::string password = c.protect ? "s3cret" : "";
  TPDFDocument doc;
  doc.SetOnePass(c.onePass);
  doc.SetProtectionEnabled(c.protect);
  doc.SetUserPassword(password);
  doc.SetProtectionKeyLength(c.keyLength);
  std::vector<int> numbers;
  const std::string pdf = GenerateLinks(doc, &numbers);
  ASSERT_EQ(numbers.size(), std::size(kLinks));

  testsupport::TempDir dir;
  const std::string path = dir.File("links.pdf");
  testsupport::WriteFile(path, pdf);
  const auto check = testsupport::QpdfCheck(path, password);
  EXPECT_EQ(check.status, 0) << check.output;

  // Every action stands after every page object, in the file and in numbering order of links.
  const testsupport::PdfLayout layout = testsupport::ParseLayout(pdf);
  const auto position = [&](int number) {
    return std::find(layout.objectOrder.begin(), layout.objectOrder.end(), number) -
           layout.objectOrder.begin();
  };
  const auto objects = testsupport::QpdfObjects(path, password);
  std::vector<int> pages;  // the page objects, in page order
  for (const auto& [number, text] : objects) {
    if (text.find(R"("/Type":"/Page")") != std::string::npos) pages.push_back(number);
  }
  ASSERT_EQ(pages.size(), 2u);
  for (size_t i = 0; i < std::size(kLinks); ++i) {
    const Link& link = kLinks[i];
    const int annotation = numbers[i];
    const int action = annotation + 1;
    SCOPED_TRACE(link.written);
    for (const int page : pages) EXPECT_GT(position(action), position(page));
    EXPECT_LT(position(annotation), position(pages[link.page - 1]));

    // qpdf: the page lists the annotation, which has the rectangle and an action with the
    // address, decrypted exactly in the protected files.
    const std::string pageObject = objects.at(pages[link.page - 1]);
    EXPECT_NE(pageObject.find("\"" + std::to_string(annotation) + " 0 R\""), std::string::npos)
        << pageObject;
    EXPECT_NE(pageObject.find("\"/Annots\":["), std::string::npos);
    const std::string& annotationObject = objects.at(annotation);
    const std::string rect = "\"/Rect\":[" + std::to_string(link.left) + "," +
                             std::to_string(link.bottom) + "," + std::to_string(link.right) + "," +
                             std::to_string(link.top) + "]";
    EXPECT_NE(annotationObject.find(rect), std::string::npos) << annotationObject;
    EXPECT_NE(annotationObject.find("\"/A\":\"" + std::to_string(action) + " 0 R\""),
              std::string::npos);
    EXPECT_NE(annotationObject.find(R"("/Subtype":"/Link")"), std::string::npos);
    std::string uri = link.written;
    for (size_t at = uri.find('\\'); at != std::string::npos; at = uri.find('\\', at + 2)) {
      uri.insert(at, "\\");  // JSON escapes the backslash
    }
    EXPECT_NE(objects.at(action).find(R"("/S":"/URI","/URI":"u:)" + uri + "\""), std::string::npos)
        << objects.at(action);
    if (c.protect) {
      EXPECT_EQ(pdf.find(link.written.substr(7, 10)), std::string::npos) << "in clear";
      EXPECT_NE(ObjectText(pdf, annotation).find("/Border []\r\n"), std::string::npos);
    }
  }

  // poppler lists each address with its page.
  std::multiset<std::pair<int, std::string>> expected;
  for (const Link& link : kLinks) expected.insert({link.page, link.written});
  EXPECT_EQ(PopplerUrls(path, password), expected);

  // mupdf follows page, annotations, action and address.
  for (const int page : {1, 2}) {
    std::string cmd = "mutool show";
    if (c.protect) cmd += " -p " + ShellQuote(password);
    const auto r =
        testsupport::Run(cmd + " " + ShellQuote(path) + " " +
                         ShellQuote("pages/" + std::to_string(page) + "/Annots/*/A/URI"));
    EXPECT_EQ(r.status, 0) << r.output;
    std::string listed;
    for (const Link& link : kLinks) {
      if (link.page != page) continue;
      std::string escaped;
      for (const char ch : link.written) {
        if (ch == '(' || ch == ')' || ch == '\\') escaped += '\\';
        escaped += ch;
      }
      listed += "(" + escaped + ")\n";
    }
    EXPECT_EQ(testsupport::MupdfComplaints(r.output), listed);
  }

  // Without the password the protected file shows no address.
  if (c.protect) {
    EXPECT_NE(testsupport::Run("pdfinfo -url " + ShellQuote(path)).status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkFiles,
    ::testing::Values(LinkFileCase{"Plain", false, false, pdf::kl40},
                      LinkFileCase{"OnePass", true, false, pdf::kl40},
                      LinkFileCase{"Protected40", false, true, pdf::kl40},
                      LinkFileCase{"Protected128OnePass", true, true, pdf::kl128},
                      LinkFileCase{"ProtectedAes256", false, true, pdf::klAES256}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
