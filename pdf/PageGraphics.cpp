// The path, painting, clipping, line-style, colour and transformation operators of a page.
// Curved shapes are built from cubic Bézier segments. Each operation gathers all its lines first
// and appends them only when every number in them can be written, so a refused call leaves the
// content as it was.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Format.h"
#include "Resources.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"

namespace pdf {

namespace {

constexpr double kPi = 3.1415926535897932385;
constexpr double kHalfPi = kPi / 2;
constexpr double kTwoPi = kPi * 2;
constexpr double kDegreesToRadians = 0.017453292519943295769;
// Control-point distance of a quarter of the unit circle, 4/3 (sqrt(2) - 1).
constexpr double kQuarterCircle = 0.5522847498;
// Every point of a curved arc segment is moved by this much in x and y.
constexpr double kArcShift = 0.0001;
// The largest magnitude of the real numbers PDF readers are built to hold (single precision,
// ISO 32000-1 Annex C); anything beyond, like an infinity or NaN, has no meaning in a file.
constexpr double kLargestReal = 3.4e38;

bool Writable(double value) {
  return std::isfinite(value) && std::fabs(value) <= kLargestReal;
}

void RequireWritable(std::initializer_list<double> values) {
  for (const double value : values) {
    if (!Writable(value)) throw TPDFException(pdfResources::kNumberOutOfRange);
  }
}

// The lines of one operation, collected (each ended by CR LF) in the page's buffer for them
// before any of them is appended.
class Lines {
 public:
  explicit Lines(std::string& text) : text_(text) { text_.clear(); }
  void Add(std::initializer_list<double> operands, std::string_view op) {
    for (const double value : operands) {
      if (!Writable(value)) throw TPDFException(pdfResources::kNumberOutOfRange);
      AppendReal(text_, value);
      text_ += ' ';
    }
    text_ += op;
    text_ += "\r\n";
  }
  void Add(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
  }
  std::string_view Text() const { return text_; }

 private:
  std::string& text_;
};

// The ellipse of an arc: the box's far edges count as outside it, so each radius is half a unit
// less than half the box (and never negative).
struct ArcEllipse {
  double cx = 0;
  double cy = 0;
  double rx = 0;
  double ry = 0;

  ArcEllipse(double x1, double y1, double x2, double y2)
      : cx((x1 + x2) / 2),
        cy((y1 + y2) / 2),
        rx(std::max(0.0, (std::fabs(x1 - x2) - 1) / 2)),
        ry(std::max(0.0, (std::fabs(y1 - y2) - 1) / 2)) {}

  // The point of parameter angle theta; the angle grows clockwise on the page (y is upward).
  TPDFPoint At(double theta) const {
    return {cx + rx * std::cos(theta), cy - ry * std::sin(theta)};
  }
  // The parameter angle of the direction from the centre to (x, y).
  double AngleOf(double x, double y) const { return std::atan2(-rx * (y - cy), ry * (x - cx)); }
};

// The part of the ellipse from `start` over `sweep` (at most a quarter turn), as one cubic
// segment: the standard approximation of a circular arc, control points 4/3 tan(sweep / 4) along
// the tangents, scaled onto the ellipse.
void ArcSegment(Lines& out, bool moveFirst, const ArcEllipse& e, double start, double sweep) {
  if (sweep == 0) {
    const TPDFPoint p = e.At(start);
    if (moveFirst) out.Add({p.x, p.y}, "m");
    out.Add({p.x, p.y}, "l");
    return;
  }
  const double a = sweep / 2;
  const double s = std::sin(a);
  const double c = std::cos(a);
  const double k = 4.0 / 3.0 * (1 - c);
  const double m = s - k * c / s;
  const double phi = start + a;
  const double cosPhi = std::cos(phi);
  const double sinPhi = std::sin(phi);
  // From the frame centred on the segment's middle onto the page.
  const auto map = [&](double u, double v) {
    return TPDFPoint{(u * cosPhi + v * sinPhi) * e.rx + e.cx - kArcShift,
                     (-u * sinPhi + v * cosPhi) * e.ry + e.cy - kArcShift};
  };
  if (moveFirst) {
    const TPDFPoint p0 = map(c, s);
    out.Add({p0.x, p0.y}, "m");
  }
  const TPDFPoint p1 = map(c + k, m);
  const TPDFPoint p2 = map(c + k, -m);
  const TPDFPoint p3 = map(c, -s);
  out.Add({p1.x, p1.y, p2.x, p2.y, p3.x, p3.y}, "c");
}

// The arc from `start` over `sweep` in quarter turns and a remainder, after a single move;
// returns the start point.
TPDFPoint ArcSegments(Lines& out, const ArcEllipse& e, double start, double sweep) {
  const TPDFPoint startPoint = e.At(start);
  bool first = true;
  while (sweep > kHalfPi) {
    ArcSegment(out, first, e, start, kHalfPi);
    first = false;
    start += kHalfPi;
    sweep -= kHalfPi;
  }
  if (sweep >= 0) ArcSegment(out, first, e, start, sweep);
  return startPoint;
}

TPDFPoint ArcByAnglesLines(Lines& out, double x1, double y1, double x2, double y2,
                           double startAngle, double endAngle) {
  RequireWritable({x1, y1, x2, y2, startAngle, endAngle});
  const ArcEllipse e(x1, y1, x2, y2);
  const double start = startAngle * kPi / 180;
  double sweep = endAngle * kPi / 180 - start;
  if (sweep < 0) sweep += kTwoPi;
  // More than a turn would draw the ellipse over itself again, and far below minus one turn
  // nothing would be drawn, leaving no current point for what follows: one turn at most, and
  // angles apart by whole turns below zero meet.
  if (sweep > kTwoPi) {
    sweep = kTwoPi;
  } else if (sweep < 0) {
    sweep = std::fmod(sweep, kTwoPi);
    if (sweep < 0) sweep += kTwoPi;
  }
  return ArcSegments(out, e, start, sweep);
}

TPDFPoint ArcLines(Lines& out, double x1, double y1, double x2, double y2, double x3, double y3,
                   double x4, double y4) {
  RequireWritable({x1, y1, x2, y2, x3, y3, x4, y4});
  const ArcEllipse e(x1, y1, x2, y2);
  const double start = e.AngleOf(x3, y3);
  double sweep = e.AngleOf(x4, y4) - start;
  if (sweep <= 0) sweep += kTwoPi;
  return ArcSegments(out, e, start, sweep);
}

void PieLines(Lines& out, double x1, double y1, double x2, double y2, double x3, double y3,
              double x4, double y4) {
  const TPDFPoint start = ArcLines(out, x1, y1, x2, y2, x3, y3, x4, y4);
  // The centre of the box itself, not of the arc's slightly smaller ellipse.
  const double cx = x1 + (x2 - x1) / 2;
  const double cy = y1 + (y2 - y1) / 2;
  out.Add({cx, cy}, "l");
  out.Add({start.x, start.y}, "m");
  out.Add({cx, cy}, "l");
}

void EllipseLines(Lines& out, double x1, double y1, double x2, double y2) {
  RequireWritable({x1, y1, x2, y2});
  const double rx = (x2 - x1) / 2;
  const double ry = (y2 - y1) / 2;
  const double cx = x1 + rx;
  const double cy = y1 + ry;
  const double k = kQuarterCircle;
  out.Add({cx + rx, cy}, "m");
  out.Add({cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry}, "c");
  out.Add({cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy}, "c");
  out.Add({cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry}, "c");
  out.Add({cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy}, "c");
}

// A dash operand: an array of non-negative numbers, not all zero unless it is empty, then the
// phase, separated by spaces (ISO 32000-1, 8.4.3.6). The text goes into the content as it is, so
// nothing else may stand in it.
bool IsDashPattern(std::string_view text) {
  size_t pos = 0;
  const auto skipSpaces = [&] {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  const auto token = [&] {
    const size_t begin = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '[' && text[pos] != ']') ++pos;
    return text.substr(begin, pos - begin);
  };
  skipSpaces();
  if (pos >= text.size() || text[pos] != '[') return false;
  ++pos;
  bool empty = true;
  bool allZero = true;
  for (;;) {
    skipSpaces();
    if (pos >= text.size()) return false;
    if (text[pos] == ']') break;
    const std::string_view number = token();
    if (!IsPdfNumber(number)) return false;
    const double value = std::strtod(std::string(number).c_str(), nullptr);
    if (value < 0) return false;
    empty = false;
    if (value != 0) allZero = false;
  }
  ++pos;
  if (!empty && allZero) return false;
  skipSpaces();
  if (!IsPdfNumber(token())) return false;
  skipSpaces();
  return pos == text.size();
}

}  // namespace

void TPDFPage::AppendDrawing(std::string_view lines) {
  RequireNotWritten();
  EndText();
  // One append: either all of the lines are added or, when memory runs out, none.
  AppendContent(lines);
}

// ---- paths in points ---------------------------------------------------------------------------

void TPDFPage::PtMoveTo(double x, double y) {
  Lines out(pending_);
  out.Add({x, y}, "m");
  AppendDrawing(out.Text());
}

void TPDFPage::PtLineTo(double x, double y) {
  Lines out(pending_);
  out.Add({x, y}, "l");
  AppendDrawing(out.Text());
}

void TPDFPage::PtCurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  Lines out(pending_);
  out.Add({x1, y1, x2, y2, x3, y3}, "c");
  AppendDrawing(out.Text());
}

void TPDFPage::PtRectangle(double x, double y, double w, double h) {
  Lines out(pending_);
  out.Add({x, y, w, h}, "re");
  AppendDrawing(out.Text());
}

void TPDFPage::PtEllipse(double x1, double y1, double x2, double y2) {
  Lines out(pending_);
  EllipseLines(out, x1, y1, x2, y2);
  AppendDrawing(out.Text());
}

TPDFPoint TPDFPage::PtArcByAngles(double x1, double y1, double x2, double y2, double startAngle,
                                  double endAngle) {
  Lines out(pending_);
  const TPDFPoint start = ArcByAnglesLines(out, x1, y1, x2, y2, startAngle, endAngle);
  AppendDrawing(out.Text());
  return start;
}

TPDFPoint TPDFPage::PtArc(double x1, double y1, double x2, double y2, double x3, double y3,
                          double x4, double y4) {
  Lines out(pending_);
  const TPDFPoint start = ArcLines(out, x1, y1, x2, y2, x3, y3, x4, y4);
  AppendDrawing(out.Text());
  return start;
}

void TPDFPage::PtPie(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4) {
  Lines out(pending_);
  PieLines(out, x1, y1, x2, y2, x3, y3, x4, y4);
  AppendDrawing(out.Text());
}

// ---- paths in document units -------------------------------------------------------------------

void TPDFPage::MoveTo(double x, double y) {
  PtMoveTo(XToPoints(x), YToPoints(y));
  pathStarted_ = true;
}

void TPDFPage::LineTo(double x, double y) {
  PtLineTo(XToPoints(x), YToPoints(y));
  pathStarted_ = true;
}

void TPDFPage::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  PtCurveTo(XToPoints(x1), YToPoints(y1), XToPoints(x2), YToPoints(y2), XToPoints(x3),
            YToPoints(y3));
  pathStarted_ = true;
}

void TPDFPage::Rectangle(double x1, double y1, double x2, double y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const double left = XToPoints(x1);
  const double bottom = YToPoints(y2);
  PtRectangle(left, bottom, XToPoints(x2) - left, YToPoints(y1) - bottom);
  pathStarted_ = true;
}

void TPDFPage::Ellipse(double x1, double y1, double x2, double y2) {
  PtEllipse(XToPoints(x1), YToPoints(y1), XToPoints(x2), YToPoints(y2));
  pathStarted_ = true;
}

TPDFPoint TPDFPage::ArcByAngles(double x1, double y1, double x2, double y2, double startAngle,
                                double endAngle) {
  // Angles run counter-clockwise on the page here and clockwise in the point form: the arc from
  // start to end is the point form's arc from -end to -start.
  const TPDFPoint start = PtArcByAngles(XToPoints(x1), YToPoints(y1), XToPoints(x2), YToPoints(y2),
                                        -endAngle, -startAngle);
  pathStarted_ = true;
  return {XFromPoints(start.x), YFromPoints(start.y)};
}

TPDFPoint TPDFPage::Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4) {
  // Counter-clockwise from the first radial to the second is clockwise from the second to the
  // first, the direction of the point form.
  const TPDFPoint start = PtArc(XToPoints(x1), YToPoints(y1), XToPoints(x2), YToPoints(y2),
                                XToPoints(x4), YToPoints(y4), XToPoints(x3), YToPoints(y3));
  pathStarted_ = true;
  return {XFromPoints(start.x), YFromPoints(start.y)};
}

void TPDFPage::Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4) {
  PtPie(XToPoints(x1), YToPoints(y1), XToPoints(x2), YToPoints(y2), XToPoints(x4), YToPoints(y4),
        XToPoints(x3), YToPoints(y3));
}

void TPDFPage::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // A corner ellipse larger than the rectangle is cut to it, as GDI does, so that the outline
  // never runs backwards along an edge.
  const double a = std::min(std::fabs(static_cast<double>(x3)), static_cast<double>(x2) - x1) / 2;
  const double b = std::min(std::fabs(static_cast<double>(y3)), static_cast<double>(y2) - y1) / 2;
  const double k = kQuarterCircle;
  const auto x = [this](double v) { return XToPoints(v); };
  const auto y = [this](double v) { return YToPoints(v); };
  Lines out(pending_);
  out.Add({x(x1 + a), y(y1)}, "m");
  out.Add({x(x2 - a), y(y1)}, "l");
  out.Add({x(x2 - a + k * a), y(y1), x(x2), y(y1 + b - k * b), x(x2), y(y1 + b)}, "c");
  out.Add({x(x2), y(y2 - b)}, "l");
  out.Add({x(x2), y(y2 - b + k * b), x(x2 - a + k * a), y(y2), x(x2 - a), y(y2)}, "c");
  out.Add({x(x1 + a), y(y2)}, "l");
  out.Add({x(x1 + a - k * a), y(y2), x(x1), y(y2 - b + k * b), x(x1), y(y2 - b)}, "c");
  out.Add({x(x1), y(y1 + b)}, "l");
  out.Add({x(x1), y(y1 + b - k * b), x(x1 + a - k * a), y(y1), x(x1 + a), y(y1)}, "c");
  out.Add("h");
  AppendDrawing(out.Text());
  pathStarted_ = true;
}

// ---- painting and clipping ---------------------------------------------------------------------

void TPDFPage::ClosePath() {
  AppendDrawing("h\r\n");
}

void TPDFPage::NewPath() {
  AppendDrawing("n\r\n");
}

void TPDFPage::Fill() {
  AppendDrawing("f\r\n");
  pathStarted_ = false;
}

void TPDFPage::EoFill() {
  AppendDrawing("f*\r\n");
  pathStarted_ = false;
}

void TPDFPage::Stroke() {
  AppendDrawing("S\r\n");
  pathStarted_ = false;
}

void TPDFPage::FillAndStroke() {
  AppendDrawing("B\r\n");
  pathStarted_ = false;
}

void TPDFPage::EoFillAndStroke() {
  AppendDrawing("B*\r\n");
  pathStarted_ = false;
}

void TPDFPage::Clip() {
  // Without a path started through the document-unit operations there is nothing to clip to.
  AppendDrawing(pathStarted_ ? "W\r\n" : "");
}

// ---- line style and colour ---------------------------------------------------------------------

void TPDFPage::SetLineWidth(double width) {
  RequireWritable({width});
  if (width < 0) throw TPDFException(pdfResources::kNegativeLineWidth);
  Lines out(pending_);
  out.Add({width / scale_}, "w");
  AppendDrawing(out.Text());
}

void TPDFPage::SetLineCap(int cap) {
  if (cap < 0 || cap > 2) throw TPDFException(pdfResources::kInvalidLineCap);
  AppendDrawing(std::to_string(cap) + " J\r\n");
}

void TPDFPage::SetLineJoin(int join) {
  if (join < 0 || join > 2) throw TPDFException(pdfResources::kInvalidLineJoin);
  AppendDrawing(std::to_string(join) + " j\r\n");
}

void TPDFPage::SetDash(const std::string& pattern) {
  if (!IsDashPattern(pattern)) throw TPDFException(pdfResources::kInvalidDashPattern);
  AppendDrawing(pattern != dashPattern_ ? pattern + " d\r\n" : std::string());
  dashPattern_ = pattern;
}

void TPDFPage::NoDash() {
  SetDash("[] 0");
}

void TPDFPage::SetRGBFillColor(double r, double g, double b) {
  Lines out(pending_);
  out.Add({r, g, b}, "rg");
  AppendDrawing(out.Text());
}

void TPDFPage::SetRGBStrokeColor(double r, double g, double b) {
  Lines out(pending_);
  out.Add({r, g, b}, "RG");
  AppendDrawing(out.Text());
}

// ---- transformations ---------------------------------------------------------------------------

void TPDFPage::Concat(double a, double b, double c, double d, double e, double f) {
  Lines out(pending_);
  out.Add({a, b, c, d, e, f}, "cm");
  AppendDrawing(out.Text());
}

void TPDFPage::Translate(double x, double y) {
  Concat(1, 0, 0, 1, x, y);
}

void TPDFPage::Rotate(double angle) {
  RequireWritable({angle});
  const double c = std::cos(angle * kDegreesToRadians);
  const double s = std::sin(angle * kDegreesToRadians);
  Concat(c, s, -s, c, 0, 0);
}

}  // namespace pdf
