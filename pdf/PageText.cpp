// Text on a page: the font request and its selection, the text matrix, spacing and scaling,
// single-byte, UTF-16 and glyph text, measuring, underline and strike-out bars, and links over
// the addresses found in horizontal text.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "Format.h"
#include "Resources.h"
#include "TrueType.h"
#include "photoleaf/pdf/Annotations.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Fonts.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/CharacterSets.h"

namespace pdf {

namespace {

// Writes text into a page's content stream and measures it. SetActiveFont and the spacing setters
// record the text state, and SelectFont emits Tf only when that state has changed. The Show
// methods append Tj operators, splitting wide text into runs for a single-byte font and a Unicode
// font, and the Width variants place each character or run with Td. The document-unit entry points
// (TextOut, ExtTextOut and their wide and glyph forms) convert to points, shift from the top-left
// corner to the baseline, draw, and add URL links over level text. Measuring repeats the advance
// formula a reader applies, so underline bars and links match what is drawn.
constexpr double kDegrees = std::numbers::pi / 180.0;

// Only the first `count` widths are checked; extra entries are allowed and ignored.
void RequireWidths(size_t count, std::span<const float> widths) {
  if (widths.size() < count) throw TPDFException(pdfResources::kOutOfRange);
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(widths[i])) throw TPDFException(pdfResources::kNumberOutOfRange);
  }
}

// Values a content stream cannot carry (infinities, NaN, beyond single precision) are refused
// before anything is appended, as the drawing operators do.
void RequireWritable(std::initializer_list<double> values) {
  for (const double value : values) {
    if (!std::isfinite(value) || std::fabs(value) > 3.4e38) {
      throw TPDFException(pdfResources::kNumberOutOfRange);
    }
  }
}

// The glyph's entry in the character table, marked used; the first entry when no character
// maps to it.
const TCharEntry& EntryForGlyph(TTTFData& data, uint16_t glyph) {
  // A linear search through the table, so each lookup costs the table's length.
  const auto& table = data.CharTable();
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const TCharEntry& e) { return e.glyph == glyph; });
  const TCharEntry& entry = it != table.end() ? *it : table.front();
  // Called for its side effect of marking the character used; its result is discarded.
  data.GlyphForChar(entry.code);
  return entry;
}

}  // namespace

// ---- font and text state -----------------------------------------------------------------------

void TPDFPage::SetActiveFont(const std::string& name, uint8_t style, double size, uint8_t charset) {
  // Only the size is numeric and written to the stream, so only it is checked.
  RequireWritable({size});
  if (name != fontName_ || style != fontStyle_ || size != fontSize_) {
    fontName_ = name;
    fontStyle_ = style;
    fontSize_ = size;
    fontChanged_ = true;
    // Any change of font forces the next SelectFont to emit Tf again, whichever mode it asks for.
    unicodeMode_ = false;
  }
  // The default charset is resolved to a concrete one here, so later checks of fontCharset_ != 0
  // see the actual set.
  fontCharset_ = charset == platform::kDefaultCharset ? platform::ResolveCharset(charset) : charset;
}

void TPDFPage::SelectFont(bool unicode) {
  // Nothing is appended when the same font and mode are already in force.
  if (!fontChanged_ && unicodeMode_ == unicode && selectedFont_ != nullptr) return;
  BeginText();
  usesText_ = true;
  TPDFFont& font = document_.Fonts().GetFont(fontName_, fontStyle_, unicode);
  if (std::find(usedFonts_.begin(), usedFonts_.end(), &font) == usedFonts_.end()) {
    usedFonts_.push_back(&font);
  }
  // The size operand is 1 because BeginTextAt scales the text matrix by the font size.
  AppendOperator("/" + font.ResourceName() + " 1 Tf");
  font.SetSelected(true);
  selectedFont_ = &font;
  fontChanged_ = false;
  unicodeMode_ = unicode;
  // Records the graphics-state depth at which this font was selected.
  fontDepth_ = stateDepth_;
}

void TPDFPage::BeginTextAt(double x, double y, double angle) {
  RequireWritable({x, y, angle});
  const double c = std::cos(angle * kDegrees);
  const double s = std::sin(angle * kDegrees);
  // The scaled matrix entries are checked too, since a finite size times cos or sin can still be
  // out of range.
  RequireWritable({c * fontSize_, s * fontSize_});
  BeginText();
  // The matrix is a rotation scaled by the font size: at angle 0 and size 12 it is [12 0 0 12 x
  // y], with -0 possibly written for the third entry.
  AppendOperator(FormatReal(c * fontSize_) + " " + FormatReal(s * fontSize_) + " " +
                 FormatReal(-s * fontSize_) + " " + FormatReal(c * fontSize_) + " " +
                 FormatReal(x) + " " + FormatReal(y) + " Tm");
  // The origin and angle are kept for DrawTextLines, which places its bars from them.
  textOriginX_ = x;
  textOriginY_ = y;
  textAngle_ = angle;
}

void TPDFPage::PtSetCharSpacing(double value) {
  RequireWritable({value});
  // An unchanged value appends nothing, which keeps repeated calls cheap.
  if (value == charSpacing_) return;
  BeginText();
  AppendOperator(FormatReal(value) + " Tc");
  charSpacing_ = value;
}

// Tc and Tw are text-space values, which the text matrix multiplies by the font size; a spacing
// asked for in document units is therefore divided by the size in force, so that it comes out at
// the length asked for.
void TPDFPage::SetCharSpacing(double documentUnits) {
  // For example, 3 units on a page with scale 1 and font size 12 gives 0.25 Tc, which the size-12
  // matrix turns back into 3 points; a zero size gives 0 instead of dividing by zero.
  PtSetCharSpacing(fontSize_ != 0 ? documentUnits / scale_ / fontSize_ : 0);
}

void TPDFPage::SetWordSpacing(double documentUnits) {
  // Same conversion as SetCharSpacing; the Tw value is then compared with the current one and
  // appended only when it differs.
  const double value = fontSize_ != 0 ? documentUnits / scale_ / fontSize_ : 0;
  RequireWritable({value});
  if (value == wordSpacing_) return;
  BeginText();
  AppendOperator(FormatReal(value) + " Tw");
  wordSpacing_ = value;
}

void TPDFPage::SetHorizontalScaling(double percent) {
  RequireWritable({percent});
  if (percent == horizontalScaling_) return;
  BeginText();
  AppendOperator(FormatReal(percent) + " Tz");
  horizontalScaling_ = percent;
}

// ---- measuring ---------------------------------------------------------------------------------

std::u16string TPDFPage::ToUnicodeText(std::string_view text) const {
  // An empty conversion is treated as failure; callers pass non-empty text.
  std::u16string wide = platform::DecodeCodePage(CharsetToCodePage(fontCharset_), text);
  if (wide.empty()) throw TPDFException(pdfResources::kCannotConvertToUnicode);
  return wide;
}

TPDFFont& TPDFPage::MeasureFont(bool unicode) {
  // The selected font is reused only if it matches the requested mode; otherwise a font is looked
  // up without selecting it, so measuring appends no operators.
  if (selectedFont_ != nullptr && !fontChanged_ && unicodeMode_ == unicode) return *selectedFont_;
  return document_.Fonts().GetFont(fontName_, fontStyle_, unicode);
}

// Character and word spacing are text-space values, like every operand shown at size 1 under a
// text matrix scaled by the font size, and horizontal scaling stretches them with the glyphs; the
// measure follows what a reader draws.
double TPDFPage::WidthFormula(double sum, int chars, int spaces) const {
  // For example, glyph widths summing to 2500 thousandths, 5 characters at Tc 0.1, no word
  // spacing, size 10 and scaling 100 give (2.5 + 0.5) × 10 = 30 points.
  const double textSpace = sum / 1000.0 + chars * charSpacing_ + spaces * wordSpacing_;
  return textSpace * fontSize_ * horizontalScaling_ / 100.0;
}

double TPDFPage::TextWidth(std::string_view text) {
  // Zero or negative horizontal scaling measures as zero width.
  if (text.empty() || horizontalScaling_ <= 0) return 0;
  // Text in a non-zero charset is measured as the Unicode it will be shown as.
  if (fontCharset_ != 0) return WideTextWidth(ToUnicodeText(text));
  TPDFFont& font = MeasureFont(false);
  double sum = 0;
  int spaces = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Control bytes are measured as spaces, as ShowText shows them.
    const auto code = static_cast<uint8_t>(text[i] < 32 && text[i] >= 0 ? ' ' : text[i]);
    sum += font.CodeWidth(code);
    // A final space is not counted for word spacing.
    if (code == ' ' && i + 1 < text.size()) ++spaces;
  }
  int chars = static_cast<int>(text.size());
  const auto last = static_cast<uint8_t>(text.back());
  // When the last character has no width, one character-spacing step is dropped from the total.
  if (font.CodeWidth(last < 32 ? ' ' : last) == 0) --chars;
  return WidthFormula(sum, chars, spaces);
}

double TPDFPage::WideTextWidth(std::u16string_view text) {
  if (text.empty() || horizontalScaling_ <= 0) return 0;
  double sum = 0;
  int spaces = 0;
  double lastWidth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The no-break space is measured as a space, matching ShowWideText.
    char16_t u = text[i] == 160 ? u' ' : text[i];
    // WinAnsi characters are measured in the single-byte font and the rest in the Unicode font,
    // the same split ShowWideText uses for drawing.
    if (IsWinAnsiChar(u)) {
      uint8_t code = UnicodeToWinAnsi(u);
      if (code < 32) code = ' ';
      lastWidth = MeasureFont(false).CodeWidth(code);
      if (code == ' ' && i + 1 < text.size()) ++spaces;
    } else {
      lastWidth = MeasureFont(true).TTFData()->WidthForChar(u);
    }
    sum += lastWidth;
  }
  // Only the width of the very last character decides whether one spacing step is dropped.
  const int chars = static_cast<int>(text.size()) - (lastWidth == 0 ? 1 : 0);
  return WidthFormula(sum, chars, spaces);
}

double TPDFPage::DocTextWidth(std::string_view text) {
  // Converts points back to document units by multiplying by scale_.
  return TextWidth(text) * scale_;
}

double TPDFPage::DocWideTextWidth(std::u16string_view text) {
  return XFromPoints(WideTextWidth(text));
}

double TPDFPage::FontAscent() {
  // In baseline mode the given y is already the baseline, so no ascent is subtracted.
  if (baselineMode_) return 0;
  TPDFFont& font = selectedFont_ != nullptr && !fontChanged_
                       ? *selectedFont_
                       : document_.Fonts().GetFont(fontName_, fontStyle_, false);
  // The font's ascent is in thousandths of the size, e.g. 800 at size 12 gives 9.6 points.
  return font.GetAscent() * fontSize_ / 1000.0;
}

// ---- showing text ------------------------------------------------------------------------------

void TPDFPage::ShowText(std::string_view text) {
  // This is set even for empty text.
  usesText_ = true;
  if (text.empty()) return;
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<uint8_t>(c) < 32) c = ' ';
  }
  // A non-zero charset means the bytes are not WinAnsi, so they are converted and shown as Unicode
  // instead.
  if (fontCharset_ != 0) {
    ShowWideText(ToUnicodeText(shown));
    return;
  }
  SelectFont(false);
  // For fonts that are not standard, the no-break space byte is shown as a space.
  if (!selectedFont_->Standard()) std::replace(shown.begin(), shown.end(), '\xA0', ' ');
  selectedFont_->MarkUsed(shown);
  AppendOperator("(" + EscapeString(shown) + ") Tj");
  // The bars are measured with TextWidth on the shown bytes, so they use the same font and spacing
  // as the drawing.
  if ((fontStyle_ & (fsUnderline | fsStrikeOut)) != 0) DrawTextLines(TextWidth(shown));
}

void TPDFPage::WriteWideRun(std::u16string_view run, bool winAnsi) {
  // A WinAnsi run is written as bytes in the single-byte font; any other run is written as hex
  // glyph indices from the Unicode font's glyph mapping.
  if (winAnsi) {
    std::string bytes;
    for (char16_t u : run) {
      const uint8_t code = UnicodeToWinAnsi(u);
      bytes += static_cast<char>(code < 32 ? ' ' : code);
    }
    selectedFont_->MarkUsed(bytes);
    AppendOperator("(" + EscapeString(bytes) + ") Tj");
    return;
  }
  std::string hex = "<";
  for (char16_t u : run) hex += WordToHex(selectedFont_->TTFData()->GlyphForChar(u));
  AppendOperator(hex + "> Tj");
}

void TPDFPage::ShowWideText(std::u16string_view text) {
  if (text.empty()) return;
  // The caller's text is left as it is; the no-break space is shown as a space.
  std::u16string shown(text);
  std::replace(shown.begin(), shown.end(), u'\u00A0', u' ');
  usesText_ = true;
  size_t start = 0;
  while (start < shown.size()) {
    // Splits the text into maximal runs of the same kind; for example "aΩb" gives three runs, with
    // Ω in the Unicode font and the letters in the single-byte font.
    const bool winAnsi = IsWinAnsiChar(shown[start]);
    size_t end = start + 1;
    while (end < shown.size() && IsWinAnsiChar(shown[end]) == winAnsi) ++end;
    // Each run selects its own font, so a Tf is appended only where the kind changes.
    SelectFont(!winAnsi);
    WriteWideRun(std::u16string_view(shown).substr(start, end - start), winAnsi);
    start = end;
  }
  if ((fontStyle_ & (fsUnderline | fsStrikeOut)) != 0) DrawTextLines(WideTextWidth(shown));
}

void TPDFPage::ShowTextWidths(std::string_view text, std::span<const float> widths) {
  RequireWidths(text.size(), widths);
  // Spacing and scaling are reset so that only the given widths, applied through Td, move each
  // character.
  SetHorizontalScaling(100);
  SetWordSpacing(0);
  SetCharSpacing(0);
  usesText_ = true;
  if (text.empty()) return;
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<uint8_t>(c) < 32) c = ' ';
  }
  // Converted text keeps the widths only when it has one character per byte; otherwise it is shown
  // with the font's own advances.
  if (fontCharset_ != 0) {
    const std::u16string wide = ToUnicodeText(shown);
    // A multi-byte character set gives fewer characters than bytes: the widths follow the
    // characters only when the counts agree, and are otherwise left to the font.
    if (wide.size() == shown.size()) {
      ShowWideTextWidths(wide, widths);
    } else {
      ShowWideText(wide);
    }
    return;
  }
  SelectFont(false);
  if (!selectedFont_->Standard()) std::replace(shown.begin(), shown.end(), '\xA0', ' ');
  selectedFont_->MarkUsed(shown);
  double total = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    // Td is relative to the start of the line, which Tj leaves alone, so each width moves the
    // start of the next character from the start of this one, whatever the glyph's own advance.
    // The widths are in text space, so the size-scaled matrix turns them into points.
    AppendOperator("(" + EscapeString(shown.substr(i, 1)) + ") Tj " + FormatReal(widths[i]) +
                   " 0 Td");
    total += widths[i];
  }
  // Multiplying by the font size gives the bar length in points, because the widths are in text
  // space.
  if ((fontStyle_ & (fsUnderline | fsStrikeOut)) != 0) DrawTextLines(total * fontSize_);
}

// Shows runs of characters (or glyphs) whose natural advances agree with the given widths; where
// they do not, the run ends with character spacing that spreads the difference, and the next run
// starts at the given position.
void TPDFPage::ShowWidthRuns(std::u16string_view text, std::span<const uint16_t> glyphs,
                             std::span<const float> widths) {
  const bool glyphMode = text.empty();
  const size_t count = glyphMode ? glyphs.size() : text.size();
  // In glyph mode everything counts as one non-WinAnsi run in the Unicode font.
  auto kindOf = [&](size_t i) { return !glyphMode && IsWinAnsiChar(text[i]); };
  // A reader stretches character spacing with the glyphs (Tz), so the spacing that makes up the
  // difference is taken before that stretch.
  auto spacing = [&](double given, double natural, int j) {
    const double stretch = horizontalScaling_ != 0 ? horizontalScaling_ / 100.0 : 1.0;
    // For example, 3 characters given 1.5 but naturally 1.2 at scaling 100 need (1.5 - 1.2) / 3 =
    // 0.1 Tc.
    return (given - natural) / j / stretch;
  };
  double sumAll = 0;
  size_t i = 0;
  while (i < count) {
    const bool winAnsi = kindOf(i);
    SelectFont(!winAnsi);
    const size_t runStart = i;
    int j = 0;
    double given = 0;
    double natural = 0;
    bool cut = false;
    while (i < count && kindOf(i) == winAnsi) {
      double c = 0;
      if (glyphMode) {
        c = EntryForGlyph(*selectedFont_->TTFData(), glyphs[i]).width / 1000.0;
      } else if (winAnsi) {
        uint8_t code = UnicodeToWinAnsi(text[i]);
        if (code < 32) code = ' ';
        c = selectedFont_->CodeWidth(code) / 1000.0;
      } else {
        c = selectedFont_->TTFData()->WidthForChar(text[i]) / 1000.0;
      }
      // Natural advances are compared after horizontal scaling, since that is what a reader draws.
      if (horizontalScaling_ != 100) c *= horizontalScaling_ / 100.0;
      const double w = widths[i];
      // A tolerance of 0.1 text-space units decides whether a character still matches its given
      // width.
      if (std::abs(c - w) <= 0.1) {
        ++j;
        given += w;
        natural += c;
        ++i;
        continue;
      }
      // Tc is set from the matching characters before the one that differs. That character still
      // ends the run and is shown with the same Tc, but its given width goes into `given`, so the
      // Td that follows puts the next run exactly where asked.
      if (j > 0) PtSetCharSpacing(spacing(given, natural, j));
      ++j;
      given += w;
      ++i;
      cut = true;
      break;
    }
    // A run that ends without a mismatch still gets Tc that spreads any difference within
    // tolerance.
    if (!cut && j > 0) PtSetCharSpacing(spacing(given, natural, j));
    if (glyphMode) {
      std::string hex = "<";
      for (size_t k = runStart; k < i; ++k) hex += WordToHex(glyphs[k]);
      AppendOperator(hex + "> Tj");
    } else {
      WriteWideRun(text.substr(runStart, i - runStart), winAnsi);
    }
    sumAll += given;
    // No Td follows the last run; the total given width still goes into the bar length.
    if (i < count) AppendOperator(FormatReal(given) + " 0 Td");
  }
  if ((fontStyle_ & (fsUnderline | fsStrikeOut)) != 0) DrawTextLines(sumAll * fontSize_);
}

void TPDFPage::ShowWideTextWidths(std::u16string_view text, std::span<const float> widths) {
  RequireWidths(text.size(), widths);
  // Only word spacing is reset here; character spacing is set per run by ShowWidthRuns.
  SetWordSpacing(0);
  if (text.empty()) return;
  std::u16string shown(text);
  std::replace(shown.begin(), shown.end(), u'\u00A0', u' ');
  usesText_ = true;
  ShowWidthRuns(shown, {}, widths);
}

void TPDFPage::ShowGlyphs(std::span<const uint16_t> glyphs, std::span<const float> widths) {
  if (glyphs.empty()) return;
  if (!widths.empty()) RequireWidths(glyphs.size(), widths);
  SelectFont(true);
  // Nothing is appended for a standard font.
  if (selectedFont_->Standard()) return;
  TTTFData& data = *selectedFont_->TTFData();
  if (!widths.empty()) {
    SetWordSpacing(0);
    ShowWidthRuns({}, glyphs, widths);
    return;
  }
  std::string hex = "<";
  double sum = 0;
  int spaces = 0;
  for (uint16_t glyph : glyphs) {
    const TCharEntry& entry = EntryForGlyph(data, glyph);
    sum += entry.width;
    // A glyph counts as a space when its table entry has character code 32.
    if (entry.code == 32) ++spaces;
    hex += WordToHex(glyph);
  }
  AppendOperator(hex + "> Tj");
  // Unlike TextWidth, this path measures the bars directly, so it has to skip non-positive scaling
  // itself.
  if ((fontStyle_ & (fsUnderline | fsStrikeOut)) != 0 && horizontalScaling_ > 0) {
    DrawTextLines(WidthFormula(sum, static_cast<int>(glyphs.size()), spaces));
  }
}

// ---- underline and strike-out ------------------------------------------------------------------

void TPDFPage::PtRotatedRectangle(double x, double y, double w, double h, double angle) {
  const double c = std::cos(angle * kDegrees);
  const double s = std::sin(angle * kDegrees);
  // Maps a point (u, v) in the text's own axes to page points by rotating it about (x, y).
  auto turned = [&](double u, double v) { return TPDFPoint{x + u * c - v * s, y + u * s + v * c}; };
  PtMoveTo(x, y);
  // The last point is the start again, which closes the outline before Fill.
  for (const TPDFPoint& p : {turned(w, 0), turned(w, h), turned(0, h), turned(0, 0)}) {
    PtLineTo(p.x, p.y);
  }
}

// Bars of a twentieth of the font size: the underline just below the baseline, the strike-out a
// quarter of the size above it. Turned text gets the same bars turned with it.
void TPDFPage::DrawTextLines(double length) {
  const double x = textOriginX_;
  const double y = textOriginY_;
  const double size = fontSize_;
  // For example, at size 20 the bar is 1 point: the underline spans 1 to 2 points below the
  // baseline and the strike-out spans 5 to 6 points above it.
  const double bar = 0.05 * size;
  auto draw = [&](double offset, double height) {
    if (textAngle_ == 0) {
      PtRectangle(x, y + offset, length, height);
    } else {
      const double s = std::sin(textAngle_ * kDegrees);
      const double c = std::cos(textAngle_ * kDegrees);
      // The offset is applied along the text's own vertical axis, so the bar's corner moves
      // perpendicular to the rotated baseline.
      PtRotatedRectangle(x - offset * s, y + offset * c, length, height, textAngle_);
    }
    Fill();
  };
  if ((fontStyle_ & fsUnderline) != 0) draw(-bar, -bar);
  if ((fontStyle_ & fsStrikeOut) != 0) draw(size / 4, bar);
}

// ---- positioned output -------------------------------------------------------------------------

void TPDFPage::PtTextOut(std::string_view text, double x, double y, double angle) {
  BeginTextAt(x, y, angle);
  ShowText(text);
}

void TPDFPage::PtWideTextOut(std::u16string_view text, double x, double y, double angle) {
  BeginTextAt(x, y, angle);
  ShowWideText(text);
}

void TPDFPage::PtTextOutWidths(std::string_view text, double x, double y, double angle,
                               std::span<const float> widths) {
  // Widths are checked before BeginTextAt, so a short list appends nothing.
  RequireWidths(text.size(), widths);
  BeginTextAt(x, y, angle);
  ShowTextWidths(text, widths);
}

void TPDFPage::PtWideTextOutWidths(std::u16string_view text, double x, double y, double angle,
                                   std::span<const float> widths) {
  RequireWidths(text.size(), widths);
  BeginTextAt(x, y, angle);
  ShowWideTextWidths(text, widths);
}

void TPDFPage::PtGlyphsOut(std::span<const uint16_t> glyphs, double x, double y, double angle,
                           std::span<const float> widths) {
  if (!widths.empty()) RequireWidths(glyphs.size(), widths);
  BeginTextAt(x, y, angle);
  ShowGlyphs(glyphs, widths);
}

template <typename PrefixWidth, typename SpanWidth>
void TPDFPage::DetectLinks(std::string_view original, double x, double y, double ascent,
                           PrefixWidth prefixWidth, SpanWidth spanWidth) {
  // ASCII letters are lowered so the prefixes match in any case; the link text is still taken from
  // the original.
  std::string lower(original);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The link rectangle runs from y to this edge: the font size away from y in baseline mode,
  // otherwise the ascent converted to document units.
  const double otherEdge = baselineMode_ ? y - fontSize_ * scale_ : y + ascent * scale_;
  for (const char* prefix : {"http://", "ftp://", "mailto:"}) {
    size_t from = 0;
    for (;;) {
      const size_t at = lower.find(prefix, from);
      if (at == std::string::npos) break;
      // A link runs up to the next space or to the end of the text.
      const size_t space = lower.find(' ', at);
      // A prefix counts only at the start or after a space; otherwise the search resumes at the
      // next space, or stops if there is none.
      if (at != 0 && lower[at - 1] != ' ') {
        if (space == std::string::npos) break;
        from = space;
        continue;
      }
      const size_t end = space == std::string::npos ? lower.size() : space;
      const double left = x + prefixWidth(at);
      const double right = left + spanWidth(at, end - at);
      // The coordinates are truncated to integers.
      AddUrlLink(TRect{static_cast<int>(left), static_cast<int>(y), static_cast<int>(right),
                       static_cast<int>(otherEdge)},
                 std::string(original.substr(at, end - at)));
      from = end;
    }
  }
}

namespace {

// The low bytes of UTF-16 text, as link detection reads it.
std::string LowBytes(std::u16string_view text) {
  std::string bytes;
  // One byte per code unit keeps the indices the same as the UTF-16 text's, so the width lambdas
  // measure the right substrings.
  for (char16_t u : text) bytes += static_cast<char>(u & 0xFF);
  return bytes;
}

double Sum(std::span<const float> widths, size_t from, size_t count) {
  double total = 0;
  for (size_t i = from; i < from + count; ++i) total += widths[i];
  return total;
}

// The first `count` widths, given in document units, in the text space of a font of `fontSize`
// on a page of `scale` units per point.
std::vector<float> TextSpaceWidths(size_t count, std::span<const float> widths, double scale,
                                   double fontSize) {
  RequireWidths(count, widths);
  std::vector<float> textSpace(widths.begin(), widths.begin() + static_cast<long>(count));
  // For example, 6 units at scale 1 and font size 12 become 0.5, which the size-12 matrix turns
  // back into 6 points.
  for (float& w : textSpace) w = static_cast<float>(w / scale / fontSize);
  return textSpace;
}

// Where the baseline starts, in points, for text whose top-left corner is at (px, py) points and
// which runs at `angle` degrees: `ascent` below the corner, turned with the text.
TPDFPoint BaselineStart(double px, double py, double angle, double ascent) {
  if (angle == 0) return {px, py - ascent};
  // At 90 degrees, for example, sin is 1 and cos is 0, so the baseline starts `ascent` to the
  // right of the corner.
  return {px + ascent * std::sin(angle * kDegrees), py - ascent * std::cos(angle * kDegrees)};
}

}  // namespace

void TPDFPage::TextOut(std::string_view text, double x, double y, double angle) {
  if (text.empty()) return;
  // The ascent is in points; BaselineStart uses it in points and DetectLinks converts it with
  // scale_.
  const double a = FontAscent();
  const TPDFPoint start = BaselineStart(XToPoints(x), YToPoints(y), angle, a);
  // Links are placed from the caller's corner (x, y) in document units, not from the baseline
  // start in points.
  PtTextOut(text, start.x, start.y, angle);
  // Links are found only in level text.
  if (angle != 0 || !document_.AutoCreateURL()) return;
  // Prefix and span widths are measured in document units with the same font state as the drawing.
  DetectLinks(
      text, x, y, a, [&](size_t n) { return DocTextWidth(text.substr(0, n)); },
      [&](size_t at, size_t n) { return DocTextWidth(text.substr(at, n)); });
}

void TPDFPage::WideTextOut(std::u16string_view text, double x, double y, double angle) {
  if (text.empty()) return;
  const double a = FontAscent();
  const TPDFPoint start = BaselineStart(XToPoints(x), YToPoints(y), angle, a);
  PtWideTextOut(text, start.x, start.y, angle);
  if (angle != 0 || !document_.AutoCreateURL()) return;
  // Detection searches the low bytes, but the widths are measured on the UTF-16 text at the same
  // indices.
  DetectLinks(
      LowBytes(text), x, y, a, [&](size_t n) { return DocWideTextWidth(text.substr(0, n)); },
      [&](size_t at, size_t n) { return DocWideTextWidth(text.substr(at, n)); });
}

void TPDFPage::ExtTextOut(std::string_view text, double x, double y, double angle,
                          std::span<const float> widths) {
  if (widths.empty()) {
    TextOut(text, x, y, angle);
    return;
  }
  if (text.empty()) return;
  // The converted list holds only text.size() entries and is used for drawing, while links add up
  // the caller's document-unit widths.
  const std::vector<float> textSpace = TextSpaceWidths(text.size(), widths, scale_, fontSize_);
  const double a = FontAscent();
  const TPDFPoint start = BaselineStart(XToPoints(x), YToPoints(y), angle, a);
  PtTextOutWidths(text, start.x, start.y, angle, textSpace);
  if (angle != 0 || !document_.AutoCreateURL()) return;
  DetectLinks(
      text, x, y, a, [&](size_t n) { return Sum(widths, 0, n); },
      [&](size_t at, size_t n) { return Sum(widths, at, n); });
}

void TPDFPage::WideExtTextOut(std::u16string_view text, double x, double y, double angle,
                              std::span<const float> widths) {
  if (widths.empty()) {
    WideTextOut(text, x, y, angle);
    return;
  }
  if (text.empty()) return;
  const std::vector<float> textSpace = TextSpaceWidths(text.size(), widths, scale_, fontSize_);
  const double a = FontAscent();
  const TPDFPoint start = BaselineStart(XToPoints(x), YToPoints(y), angle, a);
  PtWideTextOutWidths(text, start.x, start.y, angle, textSpace);
  if (angle != 0 || !document_.AutoCreateURL()) return;
  DetectLinks(
      LowBytes(text), x, y, a, [&](size_t n) { return Sum(widths, 0, n); },
      [&](size_t at, size_t n) { return Sum(widths, at, n); });
}

void TPDFPage::GlyphsOut(std::span<const uint16_t> glyphs, double x, double y, double angle,
                         std::span<const float> widths) {
  if (glyphs.empty()) return;
  std::vector<float> textSpace;
  // An empty width list stays empty, so ShowGlyphs uses the font's advances; glyph output adds no
  // links.
  if (!widths.empty()) textSpace = TextSpaceWidths(glyphs.size(), widths, scale_, fontSize_);
  const TPDFPoint start = BaselineStart(XToPoints(x), YToPoints(y), angle, FontAscent());
  PtGlyphsOut(glyphs, start.x, start.y, angle, textSpace);
}

}  // namespace pdf
