// Metrics of a scaled font, computed from the face's tables the way the Windows font services
// define them: text and outline metrics, A, B and C spacing, text extents.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "FreeTypeFace.h"
#include "photoleaf/platform/CharacterSets.h"

namespace platform {

namespace {

// Rounds half away from zero, as std::lround does, so 2.5 gives 3 and -2.5 gives -3; every pixel
// value below is rounded through it.
int Round(double value) {
  return static_cast<int>(std::lround(value));
}

}  // namespace

// Collects the unscaled design values, in font units, that the metric calls scale later. Each sfnt
// table that is missing is replaced by FreeType's own face fields, and the line-placement values
// get further fallbacks below.
DesignMetrics ReadDesignMetrics(FT_Face face) {
  DesignMetrics d;
  d.scalable = FT_IS_SCALABLE(face);
  d.fixedPitch = FT_IS_FIXED_WIDTH(face);
  // A face that reports 0 units per em is treated as having 1000, so the strikeout defaults
  // derived from it below are never zero.
  d.unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;

  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));

  if (head != nullptr) {
    d.xMin = head->xMin;
    d.yMin = head->yMin;
    d.xMax = head->xMax;
    d.yMax = head->yMax;
  } else {
    d.xMin = static_cast<int>(face->bbox.xMin);
    d.yMin = static_cast<int>(face->bbox.yMin);
    d.xMax = static_cast<int>(face->bbox.xMax);
    d.yMax = static_cast<int>(face->bbox.yMax);
  }
  if (hhea != nullptr) {
    d.hheaAscender = hhea->Ascender;
    d.hheaDescender = hhea->Descender;
    d.hheaLineGap = hhea->Line_Gap;
    d.advanceWidthMax = hhea->advance_Width_Max;
  } else {
    d.hheaAscender = face->ascender;
    d.hheaDescender = face->descender;
    // FreeType's height runs from one baseline to the next, and its descender is negative.
    // Ascender 800, descender -200 and height 1100 give a gap of 100; a height below 1000 gives 0.
    d.hheaLineGap = std::max(0, face->height - (face->ascender - face->descender));
    d.advanceWidthMax = face->max_advance_width;
  }

  // FreeType sets the OS/2 version to 0xFFFF when the face has no such table, so that case counts
  // as having none.
  d.hasOs2 = os2 != nullptr && os2->version != 0xFFFF;
  if (d.hasOs2) {
    d.winAscent = os2->usWinAscent;
    d.winDescent = os2->usWinDescent;
    d.typoAscender = os2->sTypoAscender;
    d.typoDescender = os2->sTypoDescender;
    d.typoLineGap = os2->sTypoLineGap;
    d.xAvgCharWidth = os2->xAvgCharWidth;
    d.weightClass = os2->usWeightClass;
    d.fsType = os2->fsType;
    d.strikeoutSize = os2->yStrikeoutSize;
    d.strikeoutPosition = os2->yStrikeoutPosition;
    d.firstChar = os2->usFirstCharIndex;
    d.lastChar = os2->usLastCharIndex;
    std::copy(std::begin(os2->panose), std::end(os2->panose), d.panose.begin());
    // Cap height, x height, default and break characters exist only from version 2 on. Otherwise
    // they keep their defaults, which GetOutlineMetrics takes as the cue to measure glyphs
    // instead.
    if (os2->version >= 2) {
      d.capHeight = os2->sCapHeight;
      d.xHeight = os2->sxHeight;
      d.defaultChar = os2->usDefaultChar;
      d.breakChar = os2->usBreakChar;
    }
  } else {
    d.typoAscender = d.hheaAscender;
    d.typoDescender = d.hheaDescender;
    d.typoLineGap = d.hheaLineGap;
    // With a 1000-unit em this gives a strikeout 50 units thick at 300 units above the baseline.
    d.strikeoutSize = d.unitsPerEm / 20;
    d.strikeoutPosition = d.unitsPerEm * 3 / 10;
  }
  // Windows places lines by usWinAscent and usWinDescent; faces without them fall back to the
  // horizontal header, then to the font box.
  if (d.winAscent + d.winDescent <= 0) {
    d.winAscent = d.hheaAscender;
    d.winDescent = -d.hheaDescender;
  }
  // The second fallback uses the font box: yMax 900 and yMin -250 give an ascent of 900 and a
  // descent of 250.
  if (d.winAscent + d.winDescent <= 0) {
    d.winAscent = d.yMax;
    d.winDescent = -d.yMin;
  }
  // The last resort puts the whole em above the baseline, so the sum is positive once this step
  // has run.
  if (d.winAscent + d.winDescent <= 0) {
    d.winAscent = d.unitsPerEm;
    d.winDescent = 0;
  }

  if (post != nullptr) {
    // The post table's angle is 16.16 fixed point, so -12 × 65536 becomes -12.0 degrees.
    d.italicAngle = static_cast<double>(post->italicAngle) / 65536.0;
    d.underlinePosition = post->underlinePosition;
    d.underlineThickness = post->underlineThickness;
  } else {
    d.underlinePosition = face->underline_position;
    d.underlineThickness = face->underline_thickness;
  }
  return d;
}

// Loads the glyph unscaled and unhinted, so its advance and box are in font units and ScaleX or
// ScaleY turns them into pixels. The box is the outline's control box, which takes in the curve
// control points.
GlyphBox ScaledFont::Impl::Box(uint32_t glyph) const {
  GlyphBox box;
  if (FT_Load_Glyph(ftFace, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
      0) {
    // A glyph FreeType cannot load is drawn as nothing; its advance still counts.
    FT_Fixed advance = 0;
    if (FT_Get_Advance(ftFace, glyph, FT_LOAD_NO_SCALE, &advance) == 0) {
      box.advance = static_cast<int>(advance);
    }
    return box;
  }
  const FT_GlyphSlot slot = ftFace->glyph;
  box.advance = static_cast<int>(slot->metrics.horiAdvance);
  // Bitmap glyphs and outlines without points, such as a space, keep an empty box and report only
  // their advance.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
    FT_BBox cbox;
    FT_Outline_Get_CBox(&slot->outline, &cbox);
    box.empty = false;
    box.xMin = cbox.xMin;
    box.yMin = cbox.yMin;
    box.xMax = cbox.xMax;
    box.yMax = cbox.yMax;
  }
  return box;
}

// Glyph 0 means the face has no glyph for the character. Returning nothing lets callers choose
// their own fallback.
std::optional<GlyphBox> ScaledFont::Impl::CharBox(char32_t character) const {
  const uint32_t glyph = Glyph(character);
  if (glyph == 0) return std::nullopt;
  return Box(glyph);
}

namespace {

// The x positions where the outline of the glyph in the slot crosses the line y, curves followed
// closely enough for a stem measurement, sorted.
class Crossings {
 public:
  explicit Crossings(double y) : y_(y) {}

  // FreeType walks the outline and calls the callbacks below, passing this object as their user
  // pointer; each returns 0 so the walk goes on. The walk ends each contour with a line back to
  // its start, so every contour is closed.
  std::vector<double> Of(FT_Outline& outline) {
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* self) {
      static_cast<Crossings*>(self)->current_ = *to;
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* self) {
      auto* c = static_cast<Crossings*>(self);
      c->Line(c->current_, *to);
      return 0;
    };
    // A conic segment starts at the current point, giving the three points of a quadratic curve.
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* self) {
      auto* c = static_cast<Crossings*>(self);
      c->Curve({c->current_, *control, *to});
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* self) {
      auto* c = static_cast<Crossings*>(self);
      c->Curve({c->current_, *c1, *c2, *to});
      return 0;
    };
    FT_Outline_Decompose(&outline, &funcs, this);
    std::sort(xs_.begin(), xs_.end());
    return xs_;
  }

 private:
  struct Point {
    double x, y;
  };

  void Line(const FT_Vector& from, const FT_Vector& to) {
    Segment({static_cast<double>(from.x), static_cast<double>(from.y)},
            {static_cast<double>(to.x), static_cast<double>(to.y)});
    current_ = to;
  }

  // A quadratic (three points) or cubic (four points) Bézier curve, as 32 straight pieces.
  void Curve(const std::vector<FT_Vector>& vectors) {
    constexpr int kPieces = 32;
    std::vector<Point> p;
    for (const FT_Vector& v : vectors) {
      p.push_back({static_cast<double>(v.x), static_cast<double>(v.y)});
    }
    // The curve is evaluated at t = i/32, starting from the current point, and i = 32 lands
    // exactly on the end point. For a quadratic at t = 0.5 the point is 0.25·p0 + 0.5·p1 +
    // 0.25·p2.
    Point previous = p.front();
    for (int i = 1; i <= kPieces; ++i) {
      const double t = static_cast<double>(i) / kPieces;
      const double u = 1 - t;
      Point next{};
      if (p.size() == 3) {
        next.x = u * u * p[0].x + 2 * u * t * p[1].x + t * t * p[2].x;
        next.y = u * u * p[0].y + 2 * u * t * p[1].y + t * t * p[2].y;
      } else {
        next.x = u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x +
                 t * t * t * p[3].x;
        next.y = u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y +
                 t * t * t * p[3].y;
      }
      Segment(previous, next);
      previous = next;
    }
    // The next segment must start where this curve ends.
    current_ = vectors.back();
  }

  void Segment(Point a, Point b) {
    // Half-open in y, so a line through a vertex is counted once.
    if ((a.y <= y_ && y_ < b.y) || (b.y <= y_ && y_ < a.y)) {
      xs_.push_back(a.x + (y_ - a.y) * (b.x - a.x) / (b.y - a.y));
    }
  }

  double y_;
  FT_Vector current_{};
  std::vector<double> xs_;
};

// The stroke of the first character of "lI" the face has, cut at half the character's height:
// the width of the first run of ink, in font units. Nothing when the face has neither.
std::optional<double> MeasureStem(const ScaledFont::Impl& font) {
  // The letter l is tried first, then I; a letter whose glyph is missing, fails to load or yields
  // no usable crossing is skipped.
  for (const char32_t character : {U'l', U'I'}) {
    const uint32_t glyph = font.Glyph(character);
    if (glyph == 0) continue;
    if (FT_Load_Glyph(font.ftFace, glyph,
                      FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
      continue;
    }
    FT_Outline& outline = font.ftFace->glyph->outline;
    if (font.ftFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE || outline.n_points == 0) continue;
    FT_BBox cbox;
    FT_Outline_Get_CBox(&outline, &cbox);
    // Outline points sit on whole font units, and the middle is a whole or half unit. Adding 0.25
    // keeps the scan line off every on-curve point and every horizontal straight edge.
    const double middle = static_cast<double>(cbox.yMin + cbox.yMax) / 2 + 0.25;
    const std::vector<double> xs = Crossings(middle).Of(outline);
    // The first two sorted crossings bound the leftmost run of ink: crossings at 100, 180, … give
    // a stem of 80 units.
    if (xs.size() >= 2 && xs[1] > xs[0]) return xs[1] - xs[0];
  }
  return std::nullopt;
}

// Gives the high four bits of pitchAndFamily. A fixed pitch decides the result before PANOSE is
// read, and a face without OS/2 gets 0.
int FamilyNibble(const DesignMetrics& d) {
  enum : int { kRoman = 0x10, kSwiss = 0x20, kModern = 0x30, kScript = 0x40, kDecorative = 0x50 };
  if (d.fixedPitch) return kModern;
  if (!d.hasOs2) return 0;
  // PANOSE: family kind, serif style; 2 is Latin text, 3 hand-written, 4 decorative, 5 symbols.
  switch (d.panose[0]) {
    case 2:
      // Serif-style values of 11 and above are the sans-serif ones, 2 to 10 the serif ones. The
      // values 0 and 1 give no family.
      if (d.panose[1] >= 11) return kSwiss;  // sans-serif styles
      if (d.panose[1] >= 2) return kRoman;
      return 0;
    case 3:
      return kScript;
    case 4:
    case 5:
      return kDecorative;
    default:
      return 0;
  }
}

// For each byte code of a character set, the Unicode character it stands for; kNoCharacter for
// codes that are none (lead bytes of double-byte code pages).
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// Builds each character set's table once, under the mutex, by decoding every single byte. The
// entries are std::map nodes, which do not move, so the returned reference stays valid after the
// lock is released; no shown code erases an entry.
const std::array<char32_t, 256>& CodeCharacters(Charset charset) {
  static std::mutex mutex;
  static std::map<Charset, std::array<char32_t, 256>> tables;
  const std::lock_guard lock(mutex);
  auto [it, added] = tables.try_emplace(charset);
  if (added) {
    const int codePage = CodePageForCharset(charset);
    for (int code = 0; code < 256; ++code) {
      const char byte = static_cast<char>(code);
      const std::u16string text = DecodeCodePage(codePage, std::string_view(&byte, 1));
      // A byte counts only if it decodes to exactly one UTF-16 unit that is not the replacement
      // character. Lead bytes and undefined codes get kNoCharacter.
      it->second[code] = text.size() == 1 && text[0] != u'\uFFFD' ? text[0] : kNoCharacter;
    }
  }
  return it->second;
}

}  // namespace

TextMetrics ScaledFont::GetTextMetrics() const {
  const Impl& f = *impl_;
  const DesignMetrics& d = f.design;
  TextMetrics m;
  m.ascent = Round(f.ScaleY(d.winAscent));
  // With a cell height the descent is what remains of it, so the height equals the cell height
  // exactly despite rounding: cell 20 and ascent 16 give descent 4.
  m.descent =
      f.cellHeight > 0 ? std::max(0, f.cellHeight - m.ascent) : Round(f.ScaleY(d.winDescent));
  m.height = m.ascent + m.descent;
  // A 20-pixel height with a 16-pixel em gives an internal leading of 4.
  m.internalLeading = m.height - f.emPixels;
  // The hhea line gap is reduced by however much the win extent exceeds the hhea extent. For win
  // 900 + 300, hhea 800 and -200 and a gap of 290, that is 290 - 200 = 90 units before scaling,
  // and any negative result becomes 0.
  m.externalLeading = std::max(
      0, Round(f.ScaleY(d.hheaLineGap -
                        ((d.winAscent + d.winDescent) - (d.hheaAscender - d.hheaDescender)))));
  // If the face gives no average width, the advance of x is used. A face with neither keeps
  // TextMetrics' default.
  if (d.xAvgCharWidth > 0) {
    m.averageCharWidth = Round(f.ScaleX(d.xAvgCharWidth));
  } else if (const std::optional<GlyphBox> x = f.CharBox(U'x')) {
    m.averageCharWidth = Round(f.ScaleX(x->advance));
  }
  m.maxCharWidth = Round(f.ScaleX(d.advanceWidthMax));
  m.weight = d.hasOs2 ? d.weightClass : f.face.weight;
  m.firstChar = d.firstChar;
  m.lastChar = d.lastChar;
  m.defaultChar = d.defaultChar;
  m.breakChar = d.breakChar;
  m.italic = f.face.italic;
  m.underlined = f.request.underline;
  m.struckOut = f.request.strikeOut;
  // Bit 0x01 is set when the face is not fixed pitch, 0x02 when it is scalable and 0x04 when its
  // tables hold TrueType outlines. FamilyNibble fills the high four bits.
  int pitch = d.fixedPitch ? 0 : 0x01;
  if (d.scalable) pitch |= 0x02;
  if (f.HasTrueTypeOutlines()) pitch |= 0x04;
  m.pitchAndFamily = static_cast<uint8_t>(pitch | FamilyNibble(d));
  m.charset = f.charset;
  return m;
}

OutlineMetrics ScaledFont::GetOutlineMetrics() const {
  const Impl& f = *impl_;
  const DesignMetrics& d = f.design;
  OutlineMetrics o;
  o.text = GetTextMetrics();
  o.emSquare = d.unitsPerEm;
  o.ascent = Round(f.ScaleY(d.typoAscender));
  o.descent = Round(f.ScaleY(d.typoDescender));
  o.lineGap = Round(f.ScaleY(d.typoLineGap));
  // The four values are the scaled xMin, yMax, xMax and yMin, in that order.
  o.fontBox = {Round(f.ScaleX(d.xMin)), Round(f.ScaleY(d.yMax)), Round(f.ScaleX(d.xMax)),
               Round(f.ScaleY(d.yMin))};
  o.italicAngle = d.italicAngle;

  // The OS/2 table gives cap and x height from version 2 on; older faces are measured on "H" and
  // "x", the letters those values are defined by.
  const auto top = [&f](char32_t c) -> std::optional<int> {
    const std::optional<GlyphBox> box = f.CharBox(c);
    if (!box || box->empty) return std::nullopt;
    return Round(f.ScaleY(box->yMax));
  };
  if (d.capHeight > 0) {
    o.capHeight = Round(f.ScaleY(d.capHeight));
  } else {
    // Without a usable H the cap height falls back to the ascent; without an x the x height is 0.
    o.capHeight = top(U'H').value_or(o.ascent);
  }
  if (d.xHeight > 0) {
    o.xHeight = Round(f.ScaleY(d.xHeight));
  } else {
    o.xHeight = top(U'x').value_or(0);
  }
  if (const std::optional<double> stem = MeasureStem(f)) {
    // The stem is scaled by the ratio xNumerator / xDenominator: 80 units at 12/1000 gives 0.96,
    // which rounds to 1.
    o.stemV =
        Round(*stem * static_cast<double>(f.xNumerator) / static_cast<double>(f.xDenominator));
  } else {
    // Without a stem to measure, the usual estimate from the weight class, in thousandths of
    // the em: 50 + (weight / 65)², which gives 88 for regular faces and 166 for bold ones.
    const double thousandths = 50 + std::pow(o.text.weight / 65.0, 2);
    // At weight 400 and a 16-pixel em this is 87.9 × 16 / 1000 ≈ 1.4, which rounds to 1.
    o.stemV = Round(thousandths * f.ScaleX(d.unitsPerEm) / 1000);
  }
  o.macAscent = Round(f.ScaleY(d.hheaAscender));
  o.macDescent = Round(f.ScaleY(d.hheaDescender));
  o.macLineGap = Round(f.ScaleY(d.hheaLineGap));
  o.underscoreSize = Round(f.ScaleY(d.underlineThickness));
  o.underscorePosition = Round(f.ScaleY(d.underlinePosition));
  o.strikeoutSize = Round(f.ScaleY(d.strikeoutSize));
  o.strikeoutPosition = Round(f.ScaleY(d.strikeoutPosition));
  o.embeddingRights = d.fsType;
  return o;
}

// The a value is the left bearing rounded down and b is the ink width out to the right edge
// rounded up. The c value is what remains, so a + b + c equals the rounded advance. For xMin -0.3,
// xMax 7.2 and advance 8, that gives a = -1, b = 9 and c = 0. An empty box leaves a and b at
// AbcWidth's defaults.
AbcWidth ScaledFont::GlyphAbcWidth(uint32_t glyph) const {
  const Impl& f = *impl_;
  const GlyphBox box = f.Box(glyph);
  AbcWidth abc;
  const int advance = Round(f.ScaleX(box.advance));
  if (!box.empty) {
    // The outline's box widened to whole pixels.
    abc.a = static_cast<int>(std::floor(f.ScaleX(box.xMin)));
    abc.b = static_cast<int>(std::ceil(f.ScaleX(box.xMax))) - abc.a;
  }
  abc.c = advance - abc.a - abc.b;
  return abc;
}

AbcWidth ScaledFont::CharAbcWidth(char32_t character) const {
  // A character the face lacks maps to glyph 0 and is measured as that glyph.
  return GlyphAbcWidth(impl_->Glyph(character));
}

std::array<AbcWidth, 256> ScaledFont::CodeAbcWidths() const {
  const Impl& f = *impl_;
  std::array<AbcWidth, 256> widths;
  // Symbol faces use the byte value itself as the character. Other faces go through the decoded
  // table, and codes with no character use glyph 0.
  const bool symbol = f.symbolMap || f.charset == kSymbolCharset;
  const std::array<char32_t, 256>* characters = symbol ? nullptr : &CodeCharacters(f.charset);
  std::map<uint32_t, AbcWidth> byGlyph;
  for (int code = 0; code < 256; ++code) {
    uint32_t glyph = 0;
    if (symbol) {
      glyph = f.Glyph(static_cast<char32_t>(code));
    } else if ((*characters)[code] != kNoCharacter) {
      glyph = f.Glyph((*characters)[code]);
    }
    // Widths are cached by glyph, so codes that share a glyph, such as every unmapped code sharing
    // glyph 0, are measured once.
    auto [it, added] = byGlyph.try_emplace(glyph);
    if (added) it->second = GlyphAbcWidth(glyph);
    widths[code] = it->second;
  }
  return widths;
}

// The height is always the font's cell height, whatever the text. The width sums each glyph's
// advance, rounded separately, so a string measures the sum of its characters' widths. Empty text
// has width 0.
TextSize ScaledFont::TextExtent(std::u16string_view text) const {
  const Impl& f = *impl_;
  TextSize size{0, GetTextMetrics().height};
  std::map<uint32_t, int> advances;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. Unpaired surrogates are looked up as they stand.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    const uint32_t glyph = f.Glyph(c);
    auto [it, added] = advances.try_emplace(glyph);
    if (added) it->second = Round(f.ScaleX(f.Box(glyph).advance));
    size.width += it->second;
  }
  return size;
}

TextSize ScaledFont::TextExtent(std::string_view bytes) const {
  const Impl& f = *impl_;
  if (f.symbolMap || f.charset == kSymbolCharset) {
    std::u16string codes;
    // Each byte is widened through unsigned char, so bytes 0x80 to 0xFF become characters 128 to
    // 255 rather than negative values.
    for (const char b : bytes) codes.push_back(static_cast<unsigned char>(b));
    return TextExtent(codes);
  }
  // Other faces decode the bytes through their character set's code page before measuring.
  return TextExtent(DecodeCodePage(CodePageForCharset(f.charset), bytes));
}

}  // namespace platform
