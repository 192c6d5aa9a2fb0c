// Path, painting, clipping, line-style, colour and transformation operators: the lines they
// write, the curves measured against the ellipses they stand for, what they refuse, and a page of
// shapes rendered by poppler and mupdf compared with the same shapes computed exactly here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/Resources.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"
#include "tests/pdf/ExpectPdfError.h"
#include "tests/support/TestSupport.h"

namespace {

using pdf::TPDFDocument;
using pdf::TPDFPage;
using pdf::TPDFPoint;
using Lines = std::vector<std::string>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A generation on one page of the given height (points) at the given resolution; the page's
// content lines after the base "q" are what a drawing appended.
class Drawing {
 public:
  explicit Drawing(int resolution = 72, int heightPoints = 200) {
    doc_.SetResolution(resolution);
    doc_.SetOutputStream(&out_);
    doc_.StartGeneration();
    Page().SetHeight(heightPoints * resolution / 72);
  }
  ~Drawing() {
    if (doc_.Generating()) doc_.CancelGeneration();
  }
  TPDFPage& Page() { return *doc_.CurrentPage(); }
  Lines Drawn() {
    const Lines content = Page().Content();
    return {content.begin() + 1, content.end()};
  }

 private:
  TPDFDocument doc_;
  std::ostringstream out_;
};

// ---- operator lines ----------------------------------------------------------------------------

TEST(PageGraphicsLines, EdgeCasesWriteExactlyTheseLines) {
  const struct {
    const char* name;
    int resolution;
    std::function<void(TPDFPage&)> draw;
    Lines expected;
  } cases[] = {
      {"rectangle corners in any order",
       72,
       [](TPDFPage& p) { p.Rectangle(100, 50, 10, 20); },
       {"10 150 90 30 re"}},
      {"rectangle at 144 units per inch",
       144,
       [](TPDFPage& p) { p.Rectangle(20, 40, 220, 100); },
       {"10 150 100 30 re"}},
      {"points pass unconverted",
       72,
       [](TPDFPage& p) {
         p.PtMoveTo(1.5, -2);
         p.PtLineTo(3, 4.25);
         p.PtCurveTo(1, 2, 3, 4, 5, 6);
         p.PtRectangle(0, 0, 10.12345, 20);
       },
       {"1.5 -2 m", "3 4.25 l", "1 2 3 4 5 6 c", "0 0 10.1235 20 re"}},
      {"document units are flipped",
       72,
       [](TPDFPage& p) {
         p.MoveTo(10, 20);
         p.LineTo(30, 200);
         p.CurveTo(0, 0, 1, 1, 2, 2);
       },
       {"10 180 m", "30 0 l", "0 200 1 199 2 198 c"}},
      {"clip after a painted path writes nothing",
       72,
       [](TPDFPage& p) {
         p.MoveTo(0, 0);
         p.LineTo(10, 10);
         p.Fill();
         p.Clip();
       },
       {"0 200 m", "10 190 l", "f"}},
      {"clip after a started path",
       72,
       [](TPDFPage& p) {
         p.MoveTo(0, 0);
         p.LineTo(10, 10);
         p.Clip();
         p.NewPath();
       },
       {"0 200 m", "10 190 l", "W", "n"}},
      {"clip after a path built in points writes nothing",
       72,
       [](TPDFPage& p) {
         p.PtRectangle(0, 0, 5, 5);
         p.Clip();
       },
       {"0 0 5 5 re"}},
      {"every painting operator",
       72,
       [](TPDFPage& p) {
         p.ClosePath();
         p.NewPath();
         p.Fill();
         p.EoFill();
         p.Stroke();
         p.FillAndStroke();
         p.EoFillAndStroke();
       },
       {"h", "n", "f", "f*", "S", "B", "B*"}},
      {"the initial dash is not written again", 72, [](TPDFPage& p) { p.SetDash("[] 0"); }, {}},
      {"a dash written once, then none",
       72,
       [](TPDFPage& p) {
         p.SetDash("[2 2] 0");
         p.SetDash("[2 2] 0");
         p.NoDash();
         p.NoDash();
       },
       {"[2 2] 0 d", "[] 0 d"}},
      {"line width in document units, every time",
       144,
       [](TPDFPage& p) {
         p.SetLineWidth(2);
         p.SetLineWidth(2);
         p.SetLineWidth(0);
       },
       {"1 w", "1 w", "0 w"}},
      {"caps, joins and colours",
       72,
       [](TPDFPage& p) {
         p.SetLineCap(1);
         p.SetLineJoin(2);
         p.SetRGBFillColor(1, 0.5, 0.25);
         p.SetRGBStrokeColor(0, 0.33333, 1);
       },
       {"1 J", "2 j", "1 0.5 0.25 rg", "0 0.3333 1 RG"}},
      {"transformations",
       72,
       [](TPDFPage& p) {
         p.Concat(1, 2, 3, 4, 5, 6);
         p.Translate(10.5, -3);
         p.Rotate(90);
         p.Rotate(30);
       },
       {"1 2 3 4 5 6 cm", "1 0 0 1 10.5 -3 cm", "0 1 -1 0 0 0 cm", "0.866 0.5 -0.5 0.866 0 0 cm"}},
      {"equal angles: a move and a line to the start point",
       72,
       [](TPDFPage& p) { p.PtArcByAngles(0, 0, 101, 51, 30, 30); },
       {"93.8013 13 m", "93.8013 13 l"}},
      {"rounded rectangle",
       72,
       [](TPDFPage& p) { p.RoundRect(110, 60, 10, 20, 20, 10); },
       {"20 180 m", "100 180 l", "105.5228 180 110 177.7614 110 175 c", "110 145 l",
        "110 142.2386 105.5228 140 100 140 c", "20 140 l", "14.4772 140 10 142.2386 10 145 c",
        "10 175 l", "10 177.7614 14.4772 180 20 180 c", "h"}},
      {"a corner larger than the rectangle is cut to it",
       72,
       [](TPDFPage& p) { p.RoundRect(0, 0, 10, 10, 40, -40); },
       {"5 200 m", "5 200 l", "7.7614 200 10 197.7614 10 195 c", "10 195 l",
        "10 192.2386 7.7614 190 5 190 c", "5 190 l", "2.2386 190 0 192.2386 0 195 c", "0 195 l",
        "0 197.7614 2.2386 200 5 200 c", "h"}},
      {"every operator closes an open text object first",
       72,
       [](TPDFPage& p) {
         p.BeginText();
         p.Clip();  // writes nothing, but ends the text object
         p.BeginText();
         p.SetDash("[] 0");
         p.BeginText();
         p.Rotate(0);
       },
       {"BT", "ET", "BT", "ET", "BT", "ET", "1 0 0 1 0 0 cm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing drawing(c.resolution);
    c.draw(drawing.Page());
    EXPECT_EQ(drawing.Drawn(), c.expected);
  }
}

// Only the document-unit path operations (but Pie) start a path; painting ends it, closing and
// NewPath leave it.
TEST(PageGraphicsLines, PathStartedFollowsTheOperations) {
  const struct {
    const char* name;
    std::function<void(TPDFPage&)> draw;
    bool started;
  } cases[] = {
      {"point forms",
       [](TPDFPage& p) {
         p.PtMoveTo(0, 0);
         p.PtEllipse(0, 0, 9, 9);
         p.PtPie(0, 0, 9, 9, 9, 4, 4, 0);
       },
       false},
      {"pie", [](TPDFPage& p) { p.Pie(0, 0, 9, 9, 9, 4, 4, 0); }, false},
      {"move", [](TPDFPage& p) { p.MoveTo(0, 0); }, true},
      {"rectangle", [](TPDFPage& p) { p.Rectangle(0, 0, 5, 5); }, true},
      {"ellipse", [](TPDFPage& p) { p.Ellipse(0, 0, 5, 5); }, true},
      {"arc by angles", [](TPDFPage& p) { p.ArcByAngles(0, 0, 5, 5, 0, 90); }, true},
      {"arc", [](TPDFPage& p) { p.Arc(0, 0, 5, 5, 5, 2, 2, 0); }, true},
      {"rounded rectangle", [](TPDFPage& p) { p.RoundRect(0, 0, 5, 5, 2, 2); }, true},
  };
  for (const auto& c : cases) {
    Drawing drawing;
    c.draw(drawing.Page());
    EXPECT_EQ(drawing.Page().PathStarted(), c.started) << c.name;
  }
  // After a started path: painting ends it, closing, NewPath and Clip leave it started.
  const std::pair<void (TPDFPage::*)(), bool> after[] = {
      {&TPDFPage::ClosePath, true},      {&TPDFPage::NewPath, true},
      {&TPDFPage::Clip, true},           {&TPDFPage::Fill, false},
      {&TPDFPage::EoFill, false},        {&TPDFPage::Stroke, false},
      {&TPDFPage::FillAndStroke, false}, {&TPDFPage::EoFillAndStroke, false}};
  for (const auto& [operation, started] : after) {
    Drawing drawing;
    drawing.Page().LineTo(0, 0);
    (drawing.Page().*operation)();
    EXPECT_EQ(drawing.Page().PathStarted(), started) << drawing.Drawn().back();
  }
}

// Numbers a reader cannot hold, unknown cap and join styles, and dash operands that are not one
// are refused before anything is written: no line, no closed text object, no path started.
TEST(PageGraphicsLines, RefusedValuesLeaveTheContentAsItWas) {
  using namespace pdf::pdfResources;
  const struct {
    const char* name;
    std::function<void(TPDFPage&)> draw;
    const char* message;
  } cases[] = {
      {"NaN in a move", [](TPDFPage& p) { p.MoveTo(kNaN, 0); }, kNumberOutOfRange},
      {"infinity in a line", [](TPDFPage& p) { p.PtLineTo(kInf, 0); }, kNumberOutOfRange},
      {"beyond single precision", [](TPDFPage& p) { p.PtCurveTo(0, 0, 0, 0, 1e39, 0); },
       kNumberOutOfRange},
      {"overflow inside the operation", [](TPDFPage& p) { p.Rectangle(-1.7e308, 0, 1.7e308, 5); },
       kNumberOutOfRange},
      {"ellipse", [](TPDFPage& p) { p.Ellipse(0, 0, kInf, 10); }, kNumberOutOfRange},
      {"ellipse in points", [](TPDFPage& p) { p.PtEllipse(0, 0, 10, kNaN); }, kNumberOutOfRange},
      {"radial point", [](TPDFPage& p) { p.PtArc(0, 0, 10, 10, kInf, 0, 5, 5); },
       kNumberOutOfRange},
      {"pie", [](TPDFPage& p) { p.Pie(0, 0, 10, 10, 10, 5, kNaN, 0); }, kNumberOutOfRange},
      {"angle", [](TPDFPage& p) { p.ArcByAngles(0, 0, 10, 10, 0, kInf); }, kNumberOutOfRange},
      {"matrix", [](TPDFPage& p) { p.Concat(1, 0, 0, 1, kNaN, 0); }, kNumberOutOfRange},
      {"rotation", [](TPDFPage& p) { p.Rotate(kInf); }, kNumberOutOfRange},
      {"translation", [](TPDFPage& p) { p.Translate(0, -kInf); }, kNumberOutOfRange},
      {"colour", [](TPDFPage& p) { p.SetRGBFillColor(kNaN, 0, 0); }, kNumberOutOfRange},
      {"stroke colour", [](TPDFPage& p) { p.SetRGBStrokeColor(0, 0, kInf); }, kNumberOutOfRange},
      {"line width NaN", [](TPDFPage& p) { p.SetLineWidth(kNaN); }, kNumberOutOfRange},
      {"negative line width", [](TPDFPage& p) { p.SetLineWidth(-1); }, kNegativeLineWidth},
      {"line cap 3", [](TPDFPage& p) { p.SetLineCap(3); }, kInvalidLineCap},
      {"line join -1", [](TPDFPage& p) { p.SetLineJoin(-1); }, kInvalidLineJoin},
      {"dash without phase", [](TPDFPage& p) { p.SetDash("[3 1]"); }, kInvalidDashPattern},
      {"negative dash", [](TPDFPage& p) { p.SetDash("[3 -1] 0"); }, kInvalidDashPattern},
      {"all-zero dash", [](TPDFPage& p) { p.SetDash("[0 0] 0"); }, kInvalidDashPattern},
      {"dash with an operator after it", [](TPDFPage& p) { p.SetDash("[3 1] 0\r\n/Im0 Do"); },
       kInvalidDashPattern},
      {"dash without brackets", [](TPDFPage& p) { p.SetDash("3 1 0"); }, kInvalidDashPattern},
      {"dash with an exponent", [](TPDFPage& p) { p.SetDash("[1e3] 0"); }, kInvalidDashPattern},
      {"dash with commas", [](TPDFPage& p) { p.SetDash("[3,1] 0"); }, kInvalidDashPattern},
      {"empty dash", [](TPDFPage& p) { p.SetDash(""); }, kInvalidDashPattern},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    drawing.Page().BeginText();
    const Lines before = drawing.Drawn();
    ExpectPdfError([&] { c.draw(drawing.Page()); }, c.message);
    EXPECT_EQ(drawing.Drawn(), before);
    EXPECT_TRUE(drawing.Page().TextOpen());
    EXPECT_FALSE(drawing.Page().PathStarted());
    EXPECT_EQ(drawing.Page().DashPattern(), "[] 0");
  }
  // Dash operands written the ways PDF allows are taken as they are.
  Drawing drawing;
  for (const char* pattern : {"[3 1] 0", "[ 2.5 .5 ]  1", "[0 3] 0", "[4] +2", "[]0"}) {
    drawing.Page().SetDash(pattern);
    EXPECT_EQ(drawing.Drawn().back(), std::string(pattern) + " d");
  }
}

// ---- arc geometry ------------------------------------------------------------------------------

struct Curve {
  TPDFPoint p0, p1, p2, p3;
  TPDFPoint At(double t) const {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
  }
};

// The segments of one arc's lines: a single move, then curves; anything else fails.
struct ParsedArc {
  int moves = 0;
  std::vector<Curve> curves;
  std::vector<double> numbers;  // every operand, in order
};

ParsedArc ParseArc(const Lines& lines) {
  ParsedArc arc;
  TPDFPoint current;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::vector<double> values;
    std::string token;
    while (in >> token && (std::isdigit(static_cast<unsigned char>(token.back())))) {
      values.push_back(std::stod(token));
    }
    arc.numbers.insert(arc.numbers.end(), values.begin(), values.end());
    if (token == "m" && values.size() == 2) {
      EXPECT_EQ(i, 0u) << "a move inside the arc: " << lines[i];
      ++arc.moves;
      current = {values[0], values[1]};
    } else if (token == "c" && values.size() == 6) {
      const Curve curve{
          current, {values[0], values[1]}, {values[2], values[3]}, {values[4], values[5]}};
      arc.curves.push_back(curve);
      current = curve.p3;
    } else {
      ADD_FAILURE() << "not part of an arc: " << lines[i];
    }
  }
  return arc;
}

struct Ellipse {
  double cx, cy, rx, ry;
  // Parameter angle: the point (cx + rx cos t, cy - ry sin t).
  double AngleOf(TPDFPoint p) const { return std::atan2(-(p.y - cy) / ry, (p.x - cx) / rx); }
  TPDFPoint At(double t) const { return {cx + rx * std::cos(t), cy - ry * std::sin(t)}; }
  // An upper bound of the distance to the ellipse: to the point on it in the same direction.
  double DistanceTo(TPDFPoint p) const {
    const double dx = p.x - cx, dy = p.y - cy;
    const double rho = std::hypot(dx / rx, dy / ry);
    return std::hypot(dx, dy) * std::fabs(1 - 1 / rho);
  }
};

// Checks that the arc lies on the ellipse within `tolerance` points, starts at parameter angle
// `startDeg` and sweeps `sweepDeg` (signed: positive is clockwise on the page) in segments of at
// most 90 degrees after one move; `spans` lists the expected segment spans when given. Returns
// the largest distance found.
double ExpectArcOn(const ParsedArc& arc, const Ellipse& e, double startDeg, double sweepDeg,
                   double tolerance, const std::vector<double>& spans = {}) {
  EXPECT_EQ(arc.moves, 1);
  if (arc.curves.empty()) {
    ADD_FAILURE() << "no curves";
    return 0;
  }
  const TPDFPoint start = e.At(startDeg * kPi / 180);
  EXPECT_NEAR(arc.curves.front().p0.x, start.x, 3e-4);
  EXPECT_NEAR(arc.curves.front().p0.y, start.y, 3e-4);
  const TPDFPoint end = e.At((startDeg + sweepDeg) * kPi / 180);
  EXPECT_NEAR(arc.curves.back().p3.x, end.x, 3e-4);
  EXPECT_NEAR(arc.curves.back().p3.y, end.y, 3e-4);
  double worst = 0;
  double total = 0;
  std::vector<double> found;
  for (const Curve& curve : arc.curves) {
    double span = (e.AngleOf(curve.p3) - e.AngleOf(curve.p0)) * 180 / kPi;
    if (span > 180) span -= 360;
    if (span <= -180) span += 360;
    EXPECT_LE(std::fabs(span), 90.002);  // the shift of the points turns them a little
    EXPECT_GE(span * sweepDeg, -1e-6) << "a segment runs against the arc's direction";
    total += span;
    if (std::fabs(span) > 1e-6) found.push_back(std::fabs(span));
    for (int i = 0; i <= 64; ++i) worst = std::max(worst, e.DistanceTo(curve.At(i / 64.0)));
  }
  EXPECT_NEAR(total, sweepDeg, 1e-3);
  if (!spans.empty()) {
    EXPECT_EQ(found.size(), spans.size());
    for (size_t i = 0; i < std::min(spans.size(), found.size()); ++i) {
      EXPECT_NEAR(found[i], spans[i], 1e-3);
    }
  }
  EXPECT_LT(worst, tolerance);
  return worst;
}

TEST(PageGraphicsArcs, CurvesLieOnTheirEllipses) {
  // The standard cubic quarter circle departs from the circle by 0.027 % of its radius; points are
  // moved by 0.0001 and rounded to 0.0001, so the bound is that share plus 0.0003.
  const auto bound = [](double radius) { return 2.8e-4 * radius + 3e-4; };

  {
    SCOPED_TRACE("200 degrees: 90, 90 and 20 after one move");
    Drawing d;
    d.Page().PtArcByAngles(100, 100, 301, 201, 10, 210);
    ExpectArcOn(ParseArc(d.Drawn()), {200.5, 150.5, 100, 50}, 10, 200, bound(100), {90, 90, 20});
  }
  {
    SCOPED_TRACE("a small circle stays well within a hundredth of a point");
    Drawing d;
    d.Page().PtArc(100, 100, 141, 141, 141, 120.5, 141, 120.5);
    const double worst =
        ExpectArcOn(ParseArc(d.Drawn()), {120.5, 120.5, 20, 20}, 0, 360, 0.006, {90, 90, 90, 90});
    ::testing::Test::RecordProperty("worst_error_radius_20", std::to_string(worst));
  }
  {
    SCOPED_TRACE("equal radial points: the whole page-sized ellipse");
    Drawing d(72, 842);
    d.Page().PtArc(0, 0, 561, 801, 561, 400.5, 561, 400.5);
    const double worst =
        ExpectArcOn(ParseArc(d.Drawn()), {280.5, 400.5, 280, 400}, 0, 360, bound(400));
    ::testing::Test::RecordProperty("worst_error_radius_400", std::to_string(worst));
  }
  {
    SCOPED_TRACE("more than a turn is one turn");
    Drawing d;
    d.Page().PtArcByAngles(0, 0, 41, 41, 0, 1e6);
    ExpectArcOn(ParseArc(d.Drawn()), {20.5, 20.5, 20, 20}, 0, 360, bound(20));
  }
  {
    SCOPED_TRACE("angles whole turns apart below zero meet");
    Drawing d;
    d.Page().PtArcByAngles(0, 0, 41, 41, 45, 45 - 3 * 360);
    EXPECT_EQ(d.Drawn(), (Lines{"34.6421 6.3579 m", "34.6421 6.3579 l"}));
  }
  {
    SCOPED_TRACE("the ellipse: four quarters, counter-clockwise from the x2 side, not closed");
    Drawing d;
    d.Page().PtEllipse(0, 0, 100, 50);
    const ParsedArc arc = ParseArc(d.Drawn());
    EXPECT_EQ(arc.curves.size(), 4u);
    ExpectArcOn(arc, {50, 25, 50, 25}, 0, -360, bound(50), {90, 90, 90, 90});
  }
  {
    SCOPED_TRACE("a box one unit wide: every point on the centre line");
    Drawing d;
    d.Page().PtArcByAngles(10, 0, 11, 101, 0, 90);
    const ParsedArc arc = ParseArc(d.Drawn());
    for (size_t i = 0; i < arc.numbers.size(); i += 2) EXPECT_EQ(arc.numbers[i], 10.4999);
  }
}

// In document units the arcs run counter-clockwise on the page, the way Windows GDI draws them;
// they are written clockwise from the other end. On a 500-point page the circle of the box
// (100, 100)-(201, 201) has its centre at (150.5, 349.5) in points.
TEST(PageGraphicsArcs, DocumentUnitArcsRunCounterClockwiseOnThePage) {
  const Ellipse circle{150.5, 349.5, 50, 50};
  {
    SCOPED_TRACE("by angles, 0 to 90 degrees: the top-right quarter");
    Drawing d(72, 500);
    const TPDFPoint returned = d.Page().ArcByAngles(100, 100, 201, 201, 0, 90);
    ExpectArcOn(ParseArc(d.Drawn()), circle, -90, 90, 0.02);
    EXPECT_NEAR(returned.x, 150.5, 1e-9);  // where drawing begins: the top
    EXPECT_NEAR(returned.y, 100.5, 1e-9);
  }
  {
    SCOPED_TRACE("by radial points, right then top: the same quarter");
    Drawing d(72, 500);
    const TPDFPoint returned = d.Page().Arc(100, 100, 201, 201, 300, 150.5, 150.5, 0);
    ExpectArcOn(ParseArc(d.Drawn()), circle, -90, 90, 0.02);
    EXPECT_NEAR(returned.x, 150.5, 1e-9);
    EXPECT_NEAR(returned.y, 100.5, 1e-9);
  }
  {
    SCOPED_TRACE("pie: the arc, then both radii to the centre of the box");
    Drawing d(72, 500);
    d.Page().Pie(100, 100, 201, 201, 300, 150.5, 150.5, 0);
    Lines lines = d.Drawn();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"150.5 349.5 l", "150.5 399.5 m", "150.5 349.5 l"}));
    lines.resize(lines.size() - 3);
    ExpectArcOn(ParseArc(lines), circle, -90, 90, 0.02);
  }
}

// ---- nothing reaches a written page ------------------------------------------------------------

TEST(PageGraphicsLines, AWrittenPageTakesNoMoreContent) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.SetOnePass(true);
  doc.StartGeneration();
  TPDFPage& first = *doc.CurrentPage();
  first.Rectangle(0, 0, 10, 10);
  doc.AppendPage();  // one pass: the first page is written now
  ASSERT_TRUE(first.Written());
  const int objects = doc.ObjectCount();
  using pdf::pdfResources::kPageWritten;
  ExpectPdfError([&] { first.Fill(); }, kPageWritten);
  ExpectPdfError([&] { first.MoveTo(1, 1); }, kPageWritten);
  ExpectPdfError([&] { first.AddUrlLink({0, 0, 5, 5}, "http://example.com/"); }, kPageWritten);
  EXPECT_EQ(doc.ObjectCount(), objects);
  doc.FinishGeneration();
  testsupport::ExpectQpdfAccepts(out.str());
}

// ---- rendered by independent readers -----------------------------------------------------------

// The test page: 400 x 480 points, document units being points. Each shape comes with the exact
// region it covers, computed here from its geometry (y downward, as the calls are given).
constexpr int kPageWidth = 400;
constexpr int kPageHeight = 480;
constexpr int kDpi = 216;  // three pixels per point
constexpr double kPixelsPerPoint = kDpi / 72.0;

using Region = std::function<bool(double x, double y)>;

Region Box(double x0, double y0, double x1, double y1) {
  return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}
Region Oval(double cx, double cy, double rx, double ry) {
  return [=](double x, double y) {
    return std::pow((x - cx) / rx, 2) + std::pow((y - cy) / ry, 2) <= 1;
  };
}
// The sector of the circle from angle a0 to a1, degrees counter-clockwise on the page.
Region Sector(double cx, double cy, double r, double a0, double a1) {
  return [=](double x, double y) {
    double angle = std::atan2(-(y - cy), x - cx) * 180 / kPi;
    if (angle < 0) angle += 360;
    return std::hypot(x - cx, y - cy) <= r && angle >= a0 && angle <= a1;
  };
}
Region Capsule(double x0, double x1, double y, double r) {
  return [=](double px, double py) {
    const double nearest = std::clamp(px, x0, x1);
    return std::hypot(px - nearest, py - y) <= r;
  };
}
Region Both(Region a, Region b) {
  return [=](double x, double y) { return a(x, y) && b(x, y); };
}
Region Without(Region a, Region b) {
  return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

// Draws every shape, fill rule, clip, dash, cap, join, colour and transformation on the current
// page and returns the regions they cover.
std::vector<Region> DrawShapes(TPDFPage& p) {
  std::vector<Region> regions;
  p.SetWidth(kPageWidth);
  p.SetHeight(kPageHeight);

  // A red rectangle given with its corners swapped.
  p.SetRGBFillColor(1, 0, 0);
  p.Rectangle(120, 80, 20, 20);
  p.Fill();
  regions.push_back(Box(20, 20, 120, 80));
  p.SetRGBFillColor(0, 0, 0);

  p.Ellipse(140, 20, 260, 100);
  p.Fill();
  regions.push_back(Oval(200, 60, 60, 40));

  // From the right radial to the top one, counter-clockwise: the top-right quarter. The radius
  // is half a unit short of half the box.
  p.Pie(280, 20, 380, 120, 380, 70, 330, 20);
  p.Fill();
  regions.push_back(Sector(330, 70, 49.5, 0, 90));

  // Corner ellipses 40 x 30.
  p.RoundRect(20, 140, 140, 220, 40, 30);
  p.Fill();
  regions.push_back([](double x, double y) {
    if (!Box(20, 140, 140, 220)(x, y)) return false;
    const double cx = x < 40 ? 40 : x > 120 ? 120 : x;
    const double cy = y < 155 ? 155 : y > 205 ? 205 : y;
    return Oval(cx, cy, 20, 15)(x, y);
  });

  // Two nested rectangles: even-odd leaves the hole, nonzero fills it.
  p.Rectangle(160, 140, 260, 240);
  p.Rectangle(185, 165, 235, 215);
  p.EoFill();
  regions.push_back(Without(Box(160, 140, 260, 240), Box(185, 165, 235, 215)));
  p.Rectangle(280, 140, 380, 240);
  p.Rectangle(305, 165, 355, 215);
  p.Fill();
  regions.push_back(Box(280, 140, 380, 240));

  // An ellipse clipped to a rectangle.
  p.GStateSave();
  p.Rectangle(20, 260, 100, 380);
  p.Clip();
  p.NewPath();
  p.Ellipse(60, 300, 180, 380);
  p.Fill();
  p.GStateRestore();
  regions.push_back(Both(Box(20, 260, 100, 380), Oval(120, 340, 60, 40)));

  // A bar from (160, 330) turned 30 degrees counter-clockwise.
  p.GStateSave();
  p.Translate(160, kPageHeight - 330);
  p.Rotate(30);
  p.PtRectangle(0, -6, 80, 12);
  p.Fill();
  p.GStateRestore();
  regions.push_back([](double x, double y) {
    const double dx = x - 160, dy = 330 - y;  // y upward from the bar's origin
    const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    const double along = dx * c + dy * s, across = -dx * s + dy * c;
    return along >= 0 && along <= 80 && std::fabs(across) <= 6;
  });

  // A square scaled to twice its width and half its height.
  p.GStateSave();
  p.Concat(2, 0, 0, 0.5, 200, kPageHeight - 380);
  p.PtRectangle(0, 0, 40, 40);
  p.Fill();
  p.GStateRestore();
  regions.push_back(Box(200, 360, 280, 380));

  // The quarter from 90 to 180 degrees, closed through the centre.
  p.ArcByAngles(300, 260, 380, 340, 90, 180);
  p.LineTo(340, 300);
  p.ClosePath();
  p.Fill();
  regions.push_back(Sector(340, 300, 39.5, 90, 180));

  // A blue dashed line, 10 on and 10 off, butt caps.
  p.SetRGBStrokeColor(0, 0, 1);
  p.SetLineWidth(6);
  p.SetDash("[10 10] 0");
  p.MoveTo(20, 410);
  p.LineTo(180, 410);
  p.Stroke();
  for (int k = 0; k < 8; ++k) regions.push_back(Box(20 + 20 * k, 407, 30 + 20 * k, 413));
  p.NoDash();

  // The three caps.
  p.SetLineWidth(10);
  p.SetLineCap(2);
  p.MoveTo(220, 410);
  p.LineTo(260, 410);
  p.Stroke();
  regions.push_back(Box(215, 405, 265, 415));
  p.SetLineCap(0);
  p.MoveTo(290, 410);
  p.LineTo(330, 410);
  p.Stroke();
  regions.push_back(Box(290, 405, 330, 415));
  p.SetLineCap(1);
  p.MoveTo(355, 410);
  p.LineTo(375, 410);
  p.Stroke();
  regions.push_back(Capsule(355, 375, 410, 5));

  // The three joins on a right angle, 16 wide: miter at x 70, round at 170, bevel at 270.
  p.SetRGBStrokeColor(0, 0, 0);
  p.SetLineCap(0);
  p.SetLineWidth(16);
  const int joinX[] = {70, 170, 270};
  for (int join = 0; join < 3; ++join) {
    const double cx = joinX[join];
    p.SetLineJoin(join);
    p.MoveTo(cx - 50, 460);
    p.LineTo(cx, 460);
    p.LineTo(cx, 430);
    p.Stroke();
    regions.push_back(Box(cx - 50, 452, cx, 468));
    regions.push_back(Box(cx - 8, 430, cx + 8, 460));
    if (join == 0) regions.push_back(Box(cx, 460, cx + 8, 468));
    if (join == 1) regions.push_back(Oval(cx, 460, 8, 8));
    if (join == 2) {
      regions.push_back(
          [cx](double x, double y) { return x >= cx && y >= 460 && (x - cx) + (y - 460) <= 8; });
    }
  }
  return regions;
}

// Every operation not on the shapes page, in both forms, so the readers see all of them.
void DrawTheRest(TPDFPage& p) {
  p.SetWidth(300);
  p.SetHeight(300);
  p.BeginText();
  p.SetRGBStrokeColor(0.2, 0.4, 0.6);
  p.SetRGBFillColor(0.9, 0.8, 0.1);
  p.SetLineWidth(1.5);
  p.SetLineJoin(1);
  p.SetDash("[4 2 1 2] 1");
  p.PtMoveTo(10, 10);
  p.PtLineTo(60, 10);
  p.PtCurveTo(80, 10, 80, 40, 60, 40);
  p.ClosePath();
  p.FillAndStroke();
  p.PtEllipse(100, 10, 160, 50);
  p.PtRectangle(110, 20, 40, 20);
  p.EoFillAndStroke();
  p.PtArcByAngles(170, 10, 230, 50, 30, 300);
  p.Stroke();
  p.PtArc(240, 10, 290, 60, 290, 35, 265, 10);
  p.Stroke();
  p.PtPie(10, 60, 70, 120, 70, 90, 40, 60);
  p.FillAndStroke();
  p.MoveTo(100, 200);
  p.CurveTo(120, 150, 160, 250, 180, 200);
  p.Stroke();
  p.Arc(200, 150, 280, 230, 280, 190, 240, 150);
  p.Stroke();
  p.Ellipse(20, 220, 80, 280);
  p.Stroke();
  p.GStateSave();
  p.Translate(150, 50);
  p.Rotate(-20);
  p.Concat(1, 0, 0.3, 1, 0, 0);
  p.PtRectangle(0, 0, 40, 20);
  p.Fill();
  p.GStateRestore();
  p.NoDash();
}

// The colour of a pixel at a point in document units; luma 0 (black) to 255 (white).
struct Pixels {
  testsupport::Raster raster;
  const unsigned char* At(double x, double y) const {
    const int px = static_cast<int>(x * kPixelsPerPoint);
    const int py = static_cast<int>(y * kPixelsPerPoint);
    return &raster.samples[(static_cast<size_t>(py) * raster.width + px) * 3];
  }
  double Luma(double x, double y) const {
    const unsigned char* p = At(x, y);
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  }
};

// Compares the rendering with the regions on a 3-point grid: a point at least 2 points from every
// edge (all eight neighbours at that distance agree) must be dark (luma below 100) when a region
// covers it and white (above 200) otherwise. Then a few points close to the joins, 1 point from
// their edges, and the colours of the red rectangle and the blue dashes.
void ExpectShapes(const Pixels& pixels, const std::vector<Region>& regions, const char* reader) {
  SCOPED_TRACE(reader);
  ASSERT_EQ(pixels.raster.width, kPageWidth * 3);
  ASSERT_EQ(pixels.raster.height, kPageHeight * 3);
  ASSERT_EQ(pixels.raster.components, 3);
  const auto covered = [&](double x, double y) {
    for (const Region& r : regions) {
      if (r(x, y)) return true;
    }
    return false;
  };
  constexpr double kMargin = 2;
  int inked = 0, blank = 0, wrong = 0;
  std::string examples;
  for (double y = 1.5; y < kPageHeight - 1; y += 3) {
    for (double x = 1.5; x < kPageWidth - 1; x += 3) {
      const bool expected = covered(x, y);
      bool safe = true;
      for (const double dx : {-kMargin, 0.0, kMargin}) {
        for (const double dy : {-kMargin, 0.0, kMargin}) {
          safe = safe && covered(x + dx, y + dy) == expected;
        }
      }
      if (!safe) continue;
      const double luma = pixels.Luma(x, y);
      ++(expected ? inked : blank);
      if (expected ? luma < 100 : luma > 200) continue;
      if (++wrong <= 12) {
        examples += " (" + std::to_string(x) + ", " + std::to_string(y) +
                    "): " + (expected ? "blank" : "inked") + " luma " + std::to_string(luma) + ";";
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "points that differ:" << examples;
  EXPECT_GT(inked, 1500);
  EXPECT_GT(blank, 10000);

  const struct {
    double x, y;
    bool inked;
    const char* what;
  } close[] = {
      {76.5, 466.5, true, "miter corner"},
      {276.5, 466.5, false, "beyond the bevel"},
      {176.5, 466.5, false, "beyond the round"},
      {174.95, 464.95, true, "inside the round"},
      {274.95, 464.95, false, "bevel cut"},
      {217, 410, true, "square cap"},
      {288, 410, false, "butt cap"},
      {378, 410, true, "round cap"},
  };
  for (const auto& c : close) {
    const double luma = pixels.Luma(c.x, c.y);
    EXPECT_TRUE(c.inked ? luma < 100 : luma > 200) << c.what << ": luma " << luma;
  }
  const unsigned char* red = pixels.At(70, 50);
  EXPECT_GT(red[0], 215);
  EXPECT_LT(red[1], 40);
  EXPECT_LT(red[2], 40);
  const unsigned char* blue = pixels.At(25, 410);
  EXPECT_LT(blue[0], 40);
  EXPECT_LT(blue[1], 40);
  EXPECT_GT(blue[2], 215);
}

TEST(PageGraphicsReaders, ShapesRenderWhereTheirGeometrySaysInPopplerAndMupdf) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.SetCompression(pdf::ctFlate);
  doc.StartGeneration();
  const std::vector<Region> regions = DrawShapes(*doc.CurrentPage());
  doc.AppendPage();
  DrawTheRest(*doc.CurrentPage());
  doc.FinishGeneration();

  testsupport::TempDir dir;
  const std::string path = dir.File("shapes.pdf");
  testsupport::WriteFile(path, out.str());
  const auto check = testsupport::QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << check.output;

  using testsupport::ShellQuote;
  const auto poppler = testsupport::Run("pdftoppm -r " + std::to_string(kDpi) + " " +
                                        ShellQuote(path) + " " + ShellQuote(dir.File("poppler")));
  EXPECT_EQ(poppler.status, 0);
  EXPECT_EQ(poppler.output, "") << "poppler complained";
  const auto mupdf =
      testsupport::Run("mutool draw -q -r " + std::to_string(kDpi) + " -c rgb -o " +
                       ShellQuote(dir.File("mupdf-%d.ppm")) + " " + ShellQuote(path));
  EXPECT_EQ(mupdf.status, 0);
  EXPECT_EQ(testsupport::MupdfComplaints(mupdf.output), "") << "mupdf complained";

  ExpectShapes({testsupport::ReadPnm(dir.File("poppler-1.ppm"))}, regions, "pdftoppm");
  ExpectShapes({testsupport::ReadPnm(dir.File("mupdf-1.ppm"))}, regions, "mutool draw");

  // The second page is drawn at all: its dark and coloured pixels are there in both readers.
  for (const std::string& second : {dir.File("poppler-2.ppm"), dir.File("mupdf-2.ppm")}) {
    const testsupport::Raster raster = testsupport::ReadPnm(second);
    size_t marked = 0;
    for (const unsigned char sample : raster.samples) marked += sample < 200;
    EXPECT_GT(marked, 5000u) << second;
  }
}

// ---- patterns and graphics states ---------------------------------------------------------------

TEST(PageResources, PatternsAndGraphicsStatesAreNamedOnceAndWrittenWithThePage) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.StartGeneration();
  TPDFPage& page = *doc.CurrentPage();
  pdf::TTilingPattern dots{{"0 0 1 rg", "1 1 2 2 re", "f"}, 4, 4, {1, 0, 0, 1, 0, 0}};
  EXPECT_EQ(page.UsePattern(dots), "P0");
  EXPECT_EQ(page.UsePattern(dots), "P0");
  dots.xStep = 8;
  EXPECT_EQ(page.UsePattern(dots), "P1");
  EXPECT_EQ(page.UseGraphicsState({0.5, 1, "Normal"}), "GS0");
  EXPECT_EQ(page.UseGraphicsState({1, 1, "Multiply"}), "GS1");
  EXPECT_EQ(page.UseGraphicsState({0.5, 1, "Normal"}), "GS0");
  for (const pdf::TGraphicsState& bad :
       {pdf::TGraphicsState{1.5, 1, "Normal"}, pdf::TGraphicsState{1, -0.1, "Normal"},
        pdf::TGraphicsState{1, 1, "Normal /Evil"}}) {
    ExpectPdfError([&] { page.UseGraphicsState(bad); }, pdf::pdfResources::kOutOfRange);
  }
  dots.xStep = 0;
  ExpectPdfError([&] { page.UsePattern(dots); }, pdf::pdfResources::kOutOfRange);
  page.SetFillPattern("P1");
  page.SetGraphicsState("GS1");
  page.Rectangle(10, 10, 100, 100);
  page.Fill();
  const Lines content = page.Content();
  EXPECT_EQ(Lines(content.end() - 4, content.end()),
            (Lines{"/Pattern cs /P1 scn", "/GS1 gs", "10 742 90 90 re", "f"}));
  doc.FinishGeneration();
  testsupport::ExpectQpdfAccepts(out.str());
  EXPECT_NE(out.str().find("/GS1 << /Type /ExtGState /ca 1 /CA 1 /BM /Multiply >>"),
            std::string::npos);
  EXPECT_NE(out.str().find("/XStep 8"), std::string::npos);
}

}  // namespace
