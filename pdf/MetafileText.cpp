// The text records of a replayed metafile (EXTTEXTOUTA, EXTTEXTOUTW, SMALLTEXTOUT) and the text
// alignment: the PDF font for the logical font, the text colour, where the baseline starts after
// alignment, escapement and the current position, the advances, and the opaque box and clipping
// rectangle a text record may carry. See MetafileParser.h.
//
// Positions are worked out in document units rather than logical ones, so that alignment offsets
// point the right way also in map modes whose y axis runs upward. The baseline is always placed
// from the measured face's own ascent and descent, as GDI places it, and handed to the page in
// baseline mode.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Format.h"
#include "MetafileParser.h"
#include "Resources.h"
#include "TextString.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Fonts.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/Ascii.h"
#include "photoleaf/platform/CharacterSets.h"
#include "photoleaf/platform/Fonts.h"

namespace pdf {

namespace {

using platform::ColorRef;
using platform::EmfRecordType;

constexpr double kPi = 3.14159265358979323846;

// Faces are measured at this many pixels per em and their metrics scaled to the logical height,
// so that tiny logical heights (drawings scaled up by the world transform) keep their precision
// and huge ones cannot overflow the font services.
constexpr int kMeasureEm = 2048;

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out += EncodeUtf8(c);
  }
  return out;
}

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool SameFont(const platform::EmfFont& a, const platform::EmfFont& b) {
  return a.faceName == b.faceName && a.height == b.height && a.width == b.width &&
         a.weight == b.weight && a.italic == b.italic && a.charSet == b.charSet;
}

// Narrow text decoded in the code page of its character set, with the number of bytes behind each
// character, so that per-byte advances can be added up per character. A symbol font's bytes are
// positions in its symbol map and are taken as they are.
struct DecodedText {
  std::u16string text;
  std::vector<size_t> bytes;
};

DecodedText DecodeNarrow(std::u16string_view narrow, platform::Charset charset) {
  DecodedText out;
  std::string bytes;
  for (char16_t c : narrow) bytes += static_cast<char>(c & 0xFF);
  charset = platform::ResolveCharset(charset);
  if (charset == platform::kSymbolCharset) {
    out.text.assign(narrow);
    out.bytes.assign(narrow.size(), 1);
    return out;
  }
  const int codePage = platform::CodePageForCharset(charset);
  if (!platform::IsDoubleByteCharset(charset)) {
    out.text = platform::DecodeCodePage(codePage, bytes);
    out.bytes.assign(out.text.size(), 1);
    if (out.text.size() == bytes.size()) return out;
  }
  // A double-byte code page: a byte that is no character on its own leads a pair.
  out = {};
  for (size_t i = 0; i < bytes.size();) {
    std::u16string one = platform::DecodeCodePage(codePage, bytes.substr(i, 1));
    size_t used = 1;
    if ((one.empty() || one == u"\uFFFD") && i + 1 < bytes.size()) {
      const std::u16string pair = platform::DecodeCodePage(codePage, bytes.substr(i, 2));
      if (pair.size() == 1 && pair != u"\uFFFD") {
        one = pair;
        used = 2;
      }
    }
    if (one.empty()) one = u"\uFFFD";
    for (size_t k = 0; k < one.size(); ++k) {
      out.text.push_back(one[k]);
      out.bytes.push_back(k == 0 ? used : 0);
    }
    i += used;
  }
  return out;
}

bool HasCombiningMark(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x300 && c <= 0x36F; });
}

// Text with combining marks shaped in the page's own face: where the face has the composed
// letter, one glyph replaces the letter and its marks. The glyph numbers with their advances in
// document units, or nothing when shaping changes nothing or the face cannot be shaped (the text
// is then shown as it is). Recorded advances (`dx`, logical units, `alongX` document units each)
// decide the positions: each cluster's sum goes to its last glyph, after the shaped advances of
// the glyphs before it in the cluster.
struct Shaped {
  std::u16string glyphs;
  std::vector<double> advances;
};

std::optional<Shaped> ShapeWithMarks(TPDFPage& page, std::u16string_view text,
                                     std::span<const double> dx, double alongX) {
  platform::GlyphRun run;
  try {
    const TPDFFont& font = page.Document().Fonts().GetFont(
        page.FontName(), static_cast<TFontStyle>(page.FontStyle() & (fsBold | fsItalic)), true);
    platform::FontRequest request;
    request.family = font.Name();
    request.height = -1000;  // as the registry opens it: advances in thousandths of the size
    request.weight = (font.Style() & fsBold) != 0 ? 700 : 400;
    request.italic = (font.Style() & fsItalic) != 0;
    run = page.Document().FontServices().Open(request).PlaceCharacters(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (run.glyphs.empty() || run.glyphs.size() == text.size()) return std::nullopt;
  Shaped shaped;
  const double perUnit = page.FontSize() / 1000.0 * page.Scale() * page.HorizontalScaling() / 100.0;
  for (size_t g = 0; g < run.glyphs.size(); ++g) {
    shaped.glyphs.push_back(static_cast<char16_t>(std::min<uint32_t>(run.glyphs[g], 0xFFFF)));
    shaped.advances.push_back(run.advances[g] * perUnit);
  }
  if (dx.empty()) return shaped;
  for (size_t g = 0; g < run.glyphs.size(); ++g) {
    const size_t first = run.clusters[g];
    if (g + 1 < run.glyphs.size() && run.clusters[g + 1] == first) continue;
    const size_t end = g + 1 < run.clusters.size() && run.clusters[g + 1] > first
                           ? run.clusters[g + 1]
                           : text.size();
    double sum = 0;
    for (size_t c = first; c < end && c < dx.size(); ++c) sum += dx[c] * alongX;
    for (size_t k = g; k > 0 && run.clusters[k - 1] == first; --k) sum -= shaped.advances[k - 1];
    shaped.advances[g] = sum;
  }
  return shaped;
}

}  // namespace

double TEMWParser::TextFace::Width(std::u16string_view text) const {
  if (!face) return 0.5 * em * stretch * static_cast<double>(text.size());
  return face->TextExtent(text).width * unit;
}

double TEMWParser::TextFace::GlyphsWidth(std::u16string_view glyphs) const {
  double total = 0;
  for (char16_t g : glyphs) {
    total += face ? face->GlyphAbcWidth(g).Advance() * unit : 0.5 * em * stretch;
  }
  return total;
}

TEMWParser::~TEMWParser() = default;

const TEMWParser::TextFace& TEMWParser::MeasureFont() {
  if (textFace_ && SameFont(textFace_->font, currentFont_)) return *textFace_;
  auto measured = std::make_unique<TextFace>();
  const platform::EmfFont& font = currentFont_;
  measured->font = font;
  platform::FontRequest request;
  request.family = Utf8(font.faceName);
  const double height = std::fabs(static_cast<double>(font.height));
  if (font.height != 0) {
    request.height = font.height < 0 ? -kMeasureEm : kMeasureEm;
    measured->unit = height / kMeasureEm;
  }
  if (font.width != 0 && measured->unit > 0) {
    const double width = std::fabs(static_cast<double>(font.width)) / measured->unit;
    request.width = static_cast<int>(std::clamp(std::lround(width), 1L, 1L << 20));
  }
  request.weight = font.weight;
  request.italic = font.italic != 0;
  request.charset = font.charSet;
  request.trueTypeOnly = false;
  try {
    measured->face.emplace(page_.Document().FontServices().Open(request));
    const platform::TextMetrics metrics = measured->face->GetTextMetrics();
    measured->ascent = metrics.ascent * measured->unit;
    measured->descent = metrics.descent * measured->unit;
    measured->em = measured->face->EmHeight() * measured->unit;
    if (font.width != 0 && measured->face->EmHeight() > 0) {
      measured->stretch = measured->face->EmWidth() / measured->face->EmHeight();
    }
  } catch (const std::exception&) {
    // No face answers (no fonts installed): the proportions of a common sans-serif face.
    measured->face.reset();
    const double em = font.height > 0 ? height / 1.15 : (font.height < 0 ? height : 16 / 1.15);
    measured->em = em;
    measured->ascent = 0.9 * em;
    measured->descent = 0.25 * em;
  }
  textFace_ = std::move(measured);
  return *textFace_;
}

void TEMWParser::ResetTextState() {
  page_.SetBaselineMode(false);
  page_.SetHorizontalScaling(100);
  page_.SetCharSpacing(0);
  page_.SetWordSpacing(0);
}

void TEMWParser::SetTextAlign(uint32_t value) {
  // Combinations that name no alignment leave that direction as it was.
  uint32_t horizontal = value & platform::kTextAlignCenter;
  if (horizontal == 4) horizontal = dc_.textAlign & platform::kTextAlignCenter;
  uint32_t vertical = value & platform::kTextAlignBaseline;
  if (vertical == 0x10) vertical = dc_.textAlign & platform::kTextAlignBaseline;
  dc_.textAlign = horizontal | vertical | (value & platform::kTextAlignUpdateCP);
}

void TEMWParser::UseTextColor() {
  if (Resolve(dc_.textColor) == Resolve(fillColor_) && !stateDirty_) return;
  fillColor_ = dc_.textColor;
  WriteFill(dc_.textColor);
}

void TEMWParser::UseBkColor() {
  if (Resolve(dc_.bkColor) == Resolve(fillColor_)) return;
  fillColor_ = dc_.bkColor;
  WriteFill(dc_.bkColor);
}

double TEMWParser::FontEmLogical() {
  return currentFont_.height < 0 ? std::fabs(static_cast<double>(currentFont_.height))
                                 : MeasureFont().em;
}

// The size in points of the em square the logical font asks for, mapped like a vertical length;
// under a turning world transform, like a length across the turned baseline.
double TEMWParser::FontSizePoints() {
  if (Turned()) {
    const double theta = currentFont_.escapement * kPi / 1800;
    const TPDFPoint down = TextAxis(std::sin(theta), std::cos(theta));
    return FontEmLogical() * std::hypot(down.x, down.y) / page_.Scale();
  }
  const double pixelsPerInch = page_.Document().ReferenceDC().PixelsPerInchY();
  return FontEmLogical() * 72.0 / pixelsPerInch * std::fabs(worldM22_) * RatioY();
}

void TEMWParser::SelectTextFont() {
  if (!stateDirty_) return;
  stateDirty_ = false;
  const platform::EmfFont& font = currentFont_;
  const uint8_t style = static_cast<uint8_t>(
      (font.weight >= 600 ? fsBold : 0) | (font.italic != 0 ? fsItalic : 0) |
      (font.underline != 0 ? fsUnderline : 0) | (font.strikeOut != 0 ? fsStrikeOut : 0));
  const std::string face = Utf8(font.faceName);
  const std::string upper = AsciiUpper(face);
  platform::Charset charset = font.charSet;
  if (upper == "WINGDINGS") charset = platform::kSymbolCharset;
  // Helvetica is a standard font only for Western text; other scripts need a face that has them.
  bool substitute = upper == "HELVETICA" && charset != platform::kAnsiCharset;
  std::string other;
  const TPDFFonts& fonts = page_.Document().Fonts();
  if (!fonts.IsTrueTypeFace(face, charset)) {
    if (charset == platform::SystemDefaultCharset() &&
        fonts.IsTrueTypeFace(face, platform::kDefaultCharset)) {
      charset = platform::kDefaultCharset;
    } else {
      other = fonts.FaceForCharset(charset);
      substitute = true;
    }
  }
  const double size = FontSizePoints();
  if (!substitute) {
    page_.SetActiveFont(face, style, size, 0);
  } else if (upper == "COURIER") {
    page_.SetActiveFont("Courier New", style, size, charset);
  } else if (upper == "TIMES") {
    page_.SetActiveFont("Times New Roman", style, size, charset);
  } else if (!other.empty()) {
    page_.SetActiveFont(other, style, size, charset);
  } else {
    page_.SetActiveFont("Arial", style, size, 0);
  }
  page_.SetHorizontalScaling(font.width != 0 ? MeasureFont().stretch * 100 : 100);
}

TEMWParser::TextBox TEMWParser::OpenTextBox(const platform::EmfText& text, size_t count) {
  TextBox box;
  box.fill = fillColor_;
  const bool clipped = (text.options & platform::kTextClipped) != 0;
  // The rectangle is filled only on request; the opaque background mode fills the text's own
  // cells instead (ShowText), as GDI does, so that a large clipping rectangle does not paint over
  // what was drawn before.
  const bool opaque = (text.options & platform::kTextOpaque) != 0;
  if (!text.hasRect || (!clipped && !opaque)) return box;
  const platform::RectL& r = text.rect;
  const bool nonEmpty = int64_t{r.right} > r.left && int64_t{r.bottom} > r.top;
  const double x1 = TransformX(r.left), y1 = TransformY(r.top);
  const double x2 = TransformX(r.right), y2 = TransformY(r.bottom);
  // The rectangle is logical: a turning world transform turns it into a parallelogram.
  const auto outline = [&] {
    if (!Turned()) {
      page_.Rectangle(x1, y1, x2, y2);
      return;
    }
    MapMoveTo(r.left, r.top);
    MapLineTo(r.right, r.top);
    MapLineTo(r.right, r.bottom);
    MapLineTo(r.left, r.bottom);
    page_.ClosePath();
  };
  bool unfilled = true;
  if (clipped && count != 0) {
    // The text's clip goes inside whatever clip is open: PDF clips intersect, as GDI's do, and
    // the earlier clip is back in force after the "Q".
    page_.GStateSave();
    box.opened = true;
    try {
      page_.NewPath();
      if (opaque && nonEmpty) {
        unfilled = false;
        UseBkColor();
      }
      outline();
      page_.Clip();
      unfilled ? page_.NewPath() : page_.Fill();
    } catch (...) {
      CloseTextBox(box);
      throw;
    }
  }
  if (unfilled && opaque && nonEmpty) {
    UseBkColor();
    page_.NewPath();
    outline();
    page_.Fill();
  }
  return box;
}

void TEMWParser::CloseTextBox(const TextBox& box) {
  if (!box.opened) return;
  page_.GStateRestore();
  stateDirty_ = true;
  fillColor_ = box.fill;
}

void TEMWParser::Text(const platform::EmfRecord& record) {
  const platform::EmfText text = platform::ReadText(record);
  page_.SetBaselineMode(false);
  // Glyph numbers are glyph numbers in every text record; in EXTTEXTOUTA each byte is one.
  const bool glyphs = (text.options & platform::kTextGlyphIndex) != 0;

  // Advances: with ETO_PDY every character has an x and a y advance; only x is kept.
  std::vector<double> dx;
  const bool pairs = (text.options & 0x2000) != 0;
  for (size_t i = 0; i < text.dx.size(); i += pairs ? 2 : 1) dx.push_back(text.dx[i]);

  std::u16string shown = text.text;
  if (!text.wide && !glyphs) {
    const DecodedText decoded = DecodeNarrow(text.text, currentFont_.charSet);
    if (!dx.empty()) {
      std::vector<double> perCharacter;
      size_t at = 0;
      for (const size_t bytes : decoded.bytes) {
        double sum = 0;
        for (size_t k = 0; k < bytes && at < dx.size(); ++k) sum += dx[at++];
        perCharacter.push_back(sum);
      }
      dx = std::move(perCharacter);
    }
    shown = decoded.text;
  }
  if (dx.size() != shown.size()) dx.clear();

  const TextBox box = OpenTextBox(text, shown.size());
  try {
    if (!shown.empty()) ShowText(shown, dx, glyphs, text.reference);
  } catch (...) {
    // The text's clip is closed also when the text could not be written.
    CloseTextBox(box);
    throw;
  }
  CloseTextBox(box);
}

void TEMWParser::ShowText(std::u16string shown, std::vector<double> dx, bool glyphs,
                          platform::PointL reference) {
  UseTextColor();
  SelectTextFont();
  const TextFace& measure = MeasureFont();

  // Document units per logical unit along the text and across it. Under a turning world transform
  // the advances are kept logical until the end, through the scale the page font was sized by.
  const bool turned = Turned();
  const double alongX = turned ? page_.FontSize() * page_.Scale() / std::max(FontEmLogical(), 1e-9)
                               : RatioX() * std::fabs(worldM11_) * scaleX_;
  const double acrossY = RatioY() * std::fabs(worldM22_) * scaleY_;

  std::vector<double> advances;  // document units, one per character or glyph
  if (!glyphs && HasCombiningMark(shown)) {
    if (std::optional<Shaped> shaped = ShapeWithMarks(page_, shown, dx, alongX)) {
      shown = std::move(shaped->glyphs);
      advances = std::move(shaped->advances);
      glyphs = true;
      dx.clear();
    }
  }

  // The width of the text in logical units, for alignment and the current position.
  double width = 0;
  if (!dx.empty()) {
    for (double d : dx) {
      width += d;
      advances.push_back(d * alongX);
    }
  } else if (!advances.empty()) {
    for (double a : advances) width += a;
    width /= alongX != 0 ? alongX : 1;
  } else {
    width = glyphs ? measure.GlyphsWidth(shown) : measure.Width(shown);
  }

  const uint32_t align = dc_.textAlign;
  const uint32_t horizontal = align & platform::kTextAlignCenter;
  const uint32_t vertical = align & platform::kTextAlignBaseline;
  const double theta = currentFont_.escapement * kPi / 1800;
  const double c = std::cos(theta), s = std::sin(theta);

  if ((align & platform::kTextAlignUpdateCP) != 0) {
    reference = position_;
    const auto step = [](double v) { return static_cast<int32_t>(std::lround(v)); };
    if (horizontal == 0) {
      position_ = {reference.x + step(c * width), reference.y - step(s * width)};
    } else if (horizontal == platform::kTextAlignRight) {
      position_ = {reference.x - step(c * width), reference.y + step(s * width)};
    }
  }

  // From the aligned point to the baseline's start, in document units: back along the text
  // by the aligned part of its width, and down across it by the ascent (top) or up by the
  // descent (bottom).
  const double along = horizontal == platform::kTextAlignCenter  ? width / 2
                       : horizontal == platform::kTextAlignRight ? width
                                                                 : 0;
  const double across = vertical == platform::kTextAlignBaseline ? 0
                        : vertical == platform::kTextAlignBottom ? -measure.descent
                                                                 : measure.ascent;
  if (turned) {
    // The same walk in logical units, along and across the baseline as the world turns them.
    const TPDFPoint a = TextAxis(c, -s), d = TextAxis(s, c);
    const TPDFPoint r = Map(reference);
    const TPDFPoint start{r.x - along * a.x + across * d.x, r.y - along * a.y + across * d.y};
    if (dc_.bkOpaque && width != 0) {
      const double up = measure.ascent, h = measure.ascent + measure.descent;
      const TPDFPoint top{start.x - up * d.x, start.y - up * d.y};
      UseBkColor();
      page_.NewPath();
      page_.MoveTo(top.x, top.y);
      page_.LineTo(top.x + width * a.x, top.y + width * a.y);
      page_.LineTo(top.x + width * a.x + h * d.x, top.y + width * a.y + h * d.y);
      page_.LineTo(top.x + h * d.x, top.y + h * d.y);
      page_.ClosePath();
      page_.Fill();
      UseTextColor();
    }
    if (!(alongX > 0)) return;  // a transform that flattens the text leaves nothing to see
    for (double& advance : advances) advance /= alongX;
    ShowTurnedText(shown, advances, glyphs, start, a, d, FontEmLogical());
    return;
  }
  const double x = TransformX(reference.x) - c * along * alongX + s * across * acrossY;
  const double y = TransformY(reference.y) + s * along * alongX + c * across * acrossY;
  if (dc_.bkOpaque && width != 0) {
    // The cells behind the text, from the ascent above the baseline to the descent below it.
    const double a = measure.ascent * acrossY;
    const double h = (measure.ascent + measure.descent) * acrossY;
    const double w = width * alongX;
    const double left = x - s * a, top = y - c * a;
    UseBkColor();
    page_.NewPath();
    page_.MoveTo(left, top);
    page_.LineTo(left + c * w, top - s * w);
    page_.LineTo(left + c * w + s * h, top - s * w + c * h);
    page_.LineTo(left + s * h, top + c * h);
    page_.ClosePath();
    page_.Fill();
    UseTextColor();
  }
  page_.SetBaselineMode(true);
  const double angle = currentFont_.escapement / 10.0;

  std::vector<float> widths(advances.begin(), advances.end());
  if (glyphs) {
    std::vector<uint16_t> numbers(shown.begin(), shown.end());
    page_.GlyphsOut(numbers, x, y, angle, widths);
  } else if (!widths.empty()) {
    page_.WideExtTextOut(shown, x, y, angle, widths);
  } else {
    page_.SetCharSpacing(0);
    page_.WideTextOut(shown, x, y, angle);
  }
}

// The text matrix maps one unit of text space to one em along the turned baseline and one em up
// across it, so glyphs are turned, sheared and scaled as the drawing is; the font is selected at
// size 1 and the advances are ems. The page draws no underline or strike-out bars here (it knows
// only level or rotated text), so they are drawn as parallelograms along the same axes.
void TEMWParser::ShowTurnedText(std::u16string_view shown, std::span<const double> advances,
                                bool glyphs, TPDFPoint start, TPDFPoint along, TPDFPoint down,
                                double em) {
  // Document units to points: the page's y axis runs upward.
  const double scale = page_.Scale();
  const double m[6] = {along.x * em / scale, -along.y * em / scale,    -down.x * em / scale,
                       down.y * em / scale,  page_.XToPoints(start.x), page_.YToPoints(start.y)};
  for (const double v : m) {
    if (!std::isfinite(v) || std::fabs(v) > 3.4e38) {
      throw TPDFException(pdfResources::kNumberOutOfRange);
    }
  }
  if (em <= 0 || m[0] * m[3] - m[1] * m[2] == 0) return;  // a transform that flattens the text

  std::vector<float> widths;
  double length = 0;  // ems
  for (const double a : advances) {
    widths.push_back(static_cast<float>(a / em));
    length += a / em;
  }

  page_.SetBaselineMode(true);
  page_.BeginText();
  std::string tm;
  for (const double v : m) tm += FormatReal(v) + " ";
  page_.AppendOperator(tm + "Tm");

  const uint8_t style = page_.fontStyle_;
  const uint8_t bars = style & (fsUnderline | fsStrikeOut);
  page_.fontStyle_ = static_cast<uint8_t>(style & ~bars);
  struct Restore {
    TPDFPage& page;
    uint8_t style;
    ~Restore() { page.fontStyle_ = style; }
  } restore{page_, style};
  if (glyphs) {
    const std::vector<uint16_t> numbers(shown.begin(), shown.end());
    page_.ShowGlyphs(numbers, widths);
  } else if (!widths.empty()) {
    page_.ShowWideTextWidths(shown, widths);
  } else {
    page_.ShowWideText(shown);
  }
  if (bars == 0) return;

  // Without advances the length is the face's own, measured in logical units.
  if (advances.empty()) {
    const TextFace& measure = MeasureFont();
    length = (glyphs ? measure.GlyphsWidth(shown) : measure.Width(shown)) / em;
  }
  const auto bar = [&](double from, double to) {  // ems above the baseline
    auto at = [&](double u, double v) {
      return TPDFPoint{start.x + em * (u * along.x - v * down.x),
                       start.y + em * (u * along.y - v * down.y)};
    };
    const TPDFPoint corners[4] = {at(0, from), at(length, from), at(length, to), at(0, to)};
    page_.NewPath();
    page_.MoveTo(corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i) page_.LineTo(corners[i].x, corners[i].y);
    page_.ClosePath();
    page_.Fill();
  };
  if ((bars & fsUnderline) != 0) bar(-0.1, -0.05);
  if ((bars & fsStrikeOut) != 0) bar(0.25, 0.3);
}

}  // namespace pdf
