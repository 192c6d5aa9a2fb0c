// Page geometry, coordinate conversion, content primitives and image placement operators.
#include "photoleaf/pdf/Page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <utility>

#include "pdf/Resources.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using pdf::TPDFDocument;
using pdf::TPDFPage;

class PageTest : public ::testing::Test {
 protected:
  void Start(int resolution = 72) {
    doc_.SetResolution(resolution);
    doc_.SetOutputStream(&out_);
    doc_.StartGeneration();
  }
  TPDFPage& Page() { return *doc_.CurrentPage(); }
  int AddPicture() { return doc_.AddImageFromBitmap(fixtures::Gradient(4, 4), pdf::icFlate); }
  // The content lines after the base "q".
  std::vector<std::string> Drawn() {
    const std::vector<std::string> content = Page().Content();
    return {content.begin() + 1, content.end()};
  }
  void TearDown() override {
    if (doc_.Generating()) doc_.FinishGeneration();
    if (!out_.str().empty()) {
      testsupport::ParseLayout(out_.str());
      testsupport::ExpectQpdfAccepts(out_.str());
    }
  }

  TPDFDocument doc_;
  std::ostringstream out_;
};

// Predefined sizes against their published dimensions (ISO 216 and ISO 269 in millimetres, ANSI
// and US sizes in inches), converted to points; the writer keeps whole points, so each side may
// be off by less than one point.
TEST_F(PageTest, PaperSizesMatchTheirPublishedDimensions) {
  struct Paper {
    int size;
    const char* name;
    double width;  // millimetres
    double height;
  };
  constexpr double kInch = 25.4;
  const Paper papers[] = {
      {1, "Letter", 8.5 * kInch, 11 * kInch},
      {2, "A4", 210, 297},
      {3, "A3", 297, 420},
      {4, "Legal", 8.5 * kInch, 14 * kInch},
      {5, "B5 (JIS)", 182, 257},
      {6, "C5 envelope", 162, 229},
      {9, "A5", 148, 210},
      {11, "Executive", 7.25 * kInch, 10.5 * kInch},
      {13, "B5 (ISO)", 176, 250},
      {14, "C6 envelope", 114, 162},
      {15, "DL envelope", 110, 220},
  };
  Start();
  for (const Paper& paper : papers) {
    const double width = paper.width / kInch * 72;
    const double height = paper.height / kInch * 72;
    Page().SetOrientation(0);
    Page().SetSize(paper.size);
    EXPECT_NEAR(Page().Width(), width, 0.99) << paper.name;
    EXPECT_NEAR(Page().Height(), height, 0.99) << paper.name;
    Page().SetOrientation(1);
    EXPECT_NEAR(Page().Width(), height, 0.99) << paper.name << " landscape";
    EXPECT_NEAR(Page().Height(), width, 0.99) << paper.name << " landscape";
  }
}

TEST_F(PageTest, SizeAfterLandscapeAndCustomSizes) {
  Start();
  Page().SetOrientation(1);
  Page().SetSize(2);  // after landscape
  EXPECT_EQ(Page().Width(), 842);
  EXPECT_EQ(Page().Height(), 595);
  Page().SetSize(0);  // custom: the size stays
  Page().SetSize(20);
  EXPECT_EQ(Page().Width(), 842);
  EXPECT_EQ(Page().Size(), 20);
}

TEST_F(PageTest, WidthInDocumentUnitsAndUnchangedValues) {
  Start(144);
  Page().SetSize(1);
  Page().SetWidth(1224);  // 612 points: the current width, so not even Size changes
  EXPECT_EQ(Page().Size(), 1);
  Page().SetWidth(620);
  Page().SetHeight(620);
  EXPECT_EQ(Page().Width(), 310);
  EXPECT_EQ(Page().Size(), 0);
  Page().SetWidth(5);  // 2.5 points rounds half to even
  EXPECT_EQ(Page().Width(), 2);
  Page().SetWidth(7);  // 3.5 points
  EXPECT_EQ(Page().Width(), 4);
  Page().SetWidth(620);
  const int picture = AddPicture();
  Page().DrawImage(picture, 10, 10, 600, 600, 0);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"q", "1 0 0 1 5 5 cm", "300 0 0 300 0 0 cm",
                                               "/Im0 Do", "Q"}));
}

// A size with fractions reaches the MediaBox as set (to four decimals) and poppler reads it back;
// the whole-point accessors round it. Sides that are no size at all are refused.
TEST_F(PageTest, ExactSizeKeepsItsFractions) {
  Start(144);  // document units do not matter: the exact size is in points
  for (const auto& [width, height] : std::initializer_list<std::pair<double, double>>{
           {0, 10}, {10, -1}, {NAN, 10}, {10, INFINITY}}) {
    try {
      Page().SetExactSize(width, height);
      ADD_FAILURE() << width << " x " << height << " accepted";
    } catch (const pdf::TPDFException& e) {
      EXPECT_STREQ(e.what(), pdf::pdfResources::kOutOfRange);
    }
  }
  Page().SetExactSize(750.75, 595.27559);
  EXPECT_DOUBLE_EQ(Page().ExactWidth(), 750.75);
  EXPECT_DOUBLE_EQ(Page().ExactHeight(), 595.27559);
  EXPECT_EQ(Page().Width(), 751);
  EXPECT_EQ(Page().Height(), 595);
  EXPECT_EQ(Page().Size(), 0);
  EXPECT_DOUBLE_EQ(Page().YToPoints(0), 595.27559);  // y is measured from the exact top
  EXPECT_THROW(Page().SetExactSize(10, 10), pdf::TPDFException);  // drawing has started
  doc_.FinishGeneration();
  EXPECT_NE(out_.str().find("/MediaBox [0 0 750.75 595.2756]\r\n"), std::string::npos);
  const testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("exact.pdf"), out_.str());
  EXPECT_EQ(testsupport::PdfInfo(dir.File("exact.pdf"))["MediaBox"],
            "0.00     0.00   750.75   595.28");
}

TEST_F(PageTest, GeometryLocksOnceDrawingStarts) {
  Start();
  const int picture = AddPicture();
  Page().DrawImage(picture, 0, 0, 0, 10, 0);  // zero width: nothing at all
  Page().DrawImage(99, 0, 0, 10, 0, 0);       // zero height: not even an index check
  EXPECT_FALSE(Page().DrawingStarted());
  EXPECT_EQ(Page().Content().size(), 1u);
  EXPECT_THROW(Page().DrawImage(99, 0, 0, 10, 10, 0), pdf::TPDFException);
  EXPECT_TRUE(Page().DrawingStarted());  // converted before the index was checked
  for (auto change : std::initializer_list<std::function<void()>>{
           [&] { Page().SetWidth(100); }, [&] { Page().SetHeight(100); },
           [&] { Page().SetSize(3); }, [&] { Page().SetOrientation(1); }}) {
    try {
      change();
      ADD_FAILURE() << "geometry changed after drawing started";
    } catch (const pdf::TPDFException& e) {
      EXPECT_STREQ(e.what(), pdf::pdfResources::kPageInProgress);
    }
  }
  Page().SetRotation(2);
  EXPECT_EQ(Page().Width(), 595);
}

TEST_F(PageTest, CoordinateConversions) {
  Start(144);
  EXPECT_DOUBLE_EQ(Page().XToPoints(144), 72);
  EXPECT_DOUBLE_EQ(Page().YToPoints(144), 842 - 72);
  EXPECT_DOUBLE_EQ(Page().XFromPoints(72), 144);
  EXPECT_DOUBLE_EQ(Page().YFromPoints(842 - 72), 144);
}

TEST_F(PageTest, RotationOperatorOnlyBeyondTheThreshold) {
  Start();
  const int picture = AddPicture();
  Page().PlaceImage(picture, 0, 0, 10, 10, 0.001);
  Page().PlaceImage(picture, 0, 0, 10, 10, -0.001);
  EXPECT_EQ(Page().Content().size(), 1u + 2 * 5);
  Page().PlaceImage(picture, 1, 2, 10, 20, 90);
  const auto lines = Drawn();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
            (std::vector<std::string>{"q", "1 0 0 1 1 2 cm", "0 1 -1 0 0 0 cm", "10 0 0 20 0 0 cm",
                                      "/Im0 Do", "Q"}));
  const size_t before = Page().Content().size();
  Page().PlaceImage(picture, 0, 0, 1, 1, 0.0011);  // a rotation too small to show in 4 decimals
  EXPECT_EQ(Page().Content().size(), before + 6);
  EXPECT_EQ(Page().Content()[before + 2], "1 0 0 1 0 0 cm");
  EXPECT_EQ(Page().UsedImages().size(), 1u);
  EXPECT_TRUE(Page().UsesImageC());
  EXPECT_FALSE(Page().UsesImageB());
}

// A full matrix goes out as one "cm" between save and restore; the picture counts as used once.
TEST_F(PageTest, PlaceImageMatrixWritesOneMatrix) {
  Start();
  const int picture = AddPicture();
  Page().PlaceImageMatrix(picture, {0, -300, 300, 0, 5, 305});
  Page().PlaceImageMatrix(picture, {-0.5, 0, 0, 2.25, 10.125, 0});
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"q", "0 -300 300 0 5 305 cm", "/Im0 Do", "Q", "q",
                                               "-0.5 0 0 2.25 10.125 0 cm", "/Im0 Do", "Q"}));
  EXPECT_EQ(Page().UsedImages().size(), 1u);
  EXPECT_TRUE(Page().UsesImageC());
  const size_t before = Page().Content().size();
  EXPECT_THROW(Page().PlaceImageMatrix(picture + 1, {}), pdf::TPDFException);
  EXPECT_EQ(Page().Content().size(), before);  // refused before anything was written
}

TEST_F(PageTest, TextAndStatePrimitivesStayBalanced) {
  Start();
  Page().BeginText();
  Page().BeginText();
  Page().GStateSave();  // closes the text object first
  Page().GStateRestore();
  Page().GStateRestore();  // the base level is never closed by callers
  Page().EndText();
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"BT", "ET", "q", "Q"}));
  EXPECT_EQ(Page().StateDepth(), 1);
}

TEST_F(PageTest, CanvasIsSizedByTheReferenceDevice) {
  Start();
  ASSERT_NE(Page().Canvas(), nullptr);
  EXPECT_EQ(Page().Canvas()->Target().Width(), 793);  // 595 pt at 96 pixels per inch
  EXPECT_EQ(Page().Canvas()->Target().Height(), 1123);
  Page().SetWidth(310);
  EXPECT_EQ(Page().Canvas()->Target().Width(), 413);
  try {
    Page().CreateCanvas();
    ADD_FAILURE() << "a second canvas was created";
  } catch (const pdf::TPDFException& e) {
    EXPECT_STREQ(e.what(), pdf::pdfResources::kCanvasAlreadyCreated);
  }
  Page().ConvertCanvas();  // nothing drawn: nothing added
  EXPECT_EQ(Page().Canvas(), nullptr);
  EXPECT_EQ(Page().Content().size(), 1u);
}

}  // namespace
