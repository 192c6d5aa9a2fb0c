// The font registry: which kind of font a request becomes, the installed-face checks, and the
// WinAnsi conversions.
#include "photoleaf/pdf/Fonts.h"

#include <algorithm>

#include "Format.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/platform/CharacterSets.h"

namespace pdf {

namespace {

// Unicode values of the codes 0x80-0x9F; the undefined codes stand for themselves.
constexpr std::array<char16_t, 32> kHighCodes = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Gives the index into StandardFontNames and StandardFontAscents, or -1 for any other name;
// `upper` must already be upper-cased. Bold adds 1 and italic adds 2 to the family's base, so
// "TIMES" bold italic is 4 + 3 = 7, "Times-BoldItalic". Symbol and ZapfDingbats ignore the style.
int StandardIndexFor(const std::string& upper, TFontStyle style) {
  const int styleOffset = ((style & fsBold) != 0 ? 1 : 0) + ((style & fsItalic) != 0 ? 2 : 0);
  if (upper == "HELVETICA") return 0 + styleOffset;
  if (upper == "TIMES") return 4 + styleOffset;
  if (upper == "COURIER") return 8 + styleOffset;
  if (upper == "SYMBOL") return 12;
  if (upper == "ZAPFDINGBATS") return 13;
  return -1;
}

// A weight of 600 or more counts as bold, so 500 (medium) is regular and 700 is bold.
TFontStyle FaceStyle(const platform::FontFace& face) {
  return static_cast<TFontStyle>((face.weight >= 600 ? fsBold : 0) | (face.italic ? fsItalic : 0));
}

}  // namespace

// The order must match StandardIndexFor: each family's four styles in the order regular, bold,
// italic, bold italic.
const std::array<const char*, 14> StandardFontNames = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

// Parallel to StandardFontNames and indexed by the same standard index.
const std::array<int, 14> StandardFontAscents = {728, 728, 728, 728, 613, 633,  613,
                                                 633, 693, 677, 694, 677, 1000, 1000};

bool IsWinAnsiChar(char16_t u) {
  return u < 0x80 || (u >= 0xA0 && u <= 0xFF) || UnicodeToWinAnsi(u) != 0;
}

// Codes below 0x80 and 0xA0-0xFF equal their Unicode value. Other characters are found by a linear
// search of kHighCodes, so U+20AC gives 0x80. 0 means the character has no WinAnsi code.
uint8_t UnicodeToWinAnsi(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<uint8_t>(u);
  for (size_t i = 0; i < kHighCodes.size(); ++i) {
    if (kHighCodes[i] == u) return static_cast<uint8_t>(0x80 + i);
  }
  return 0;
}

// The inverse of UnicodeToWinAnsi. Codes outside 0x80-0x9F pass through unchanged.
char16_t WinAnsiToUnicode(uint8_t code) {
  if (code >= 0x80 && code <= 0x9F) return kHighCodes[code - 0x80];
  return code;
}

// ---- registry ----------------------------------------------------------------------------------

TPDFFonts::TPDFFonts(TPDFDocument& document) : document_(document) {}
TPDFFonts::~TPDFFonts() = default;

// Looks only at non-standard entries and compares names case-insensitively; `upper` must already
// be upper-cased. Style and the unicode flag must both match exactly.
TPDFFont* TPDFFonts::FindEntry(const std::string& upper, TFontStyle style, bool unicode) const {
  for (const auto& font : fonts_) {
    if (!font->standard_ && AsciiUpper(font->name_) == upper && font->style_ == style &&
        font->unicode_ == unicode) {
      return font.get();
    }
  }
  return nullptr;
}

TPDFFont& TPDFFonts::Append(std::unique_ptr<TPDFFont> font) {
  fonts_.push_back(std::move(font));
  return *fonts_.back();
}

TPDFFont& TPDFFonts::GetFont(const std::string& name, TFontStyle style, bool unicode) {
  const std::string upper = AsciiUpper(name);
  // Drops every style bit except bold and italic, so other bits never create a separate font.
  style = static_cast<TFontStyle>(style & (fsBold | fsItalic));

  // A unicode request never becomes one of the 14 standard fonts, even for "Helvetica".
  const int standardIndex = unicode ? -1 : StandardIndexFor(upper, style);
  if (standardIndex >= 0) {
    for (const auto& font : fonts_) {
      if (font->standard_ && font->standardIndex_ == standardIndex) return *font;
    }
    auto font = std::make_unique<TPDFFont>();
    font->standard_ = true;
    font->standardIndex_ = standardIndex;
    font->name_ = StandardFontNames[static_cast<size_t>(standardIndex)];
    font->style_ = style;
    // The resource name comes from the standard index, not the creation order, so Times-Bold is
    // always "F5".
    font->resourceName_ = "F" + std::to_string(standardIndex);
    return Append(std::move(font));
  }

  // These three families map to their standard equivalents through a recursive call, and the
  // standard branch above then reuses or creates the entry.
  if (document_.EmulateStandardFont() && !unicode) {
    if (upper == "ARIAL") return GetFont("Helvetica", style, false);
    if (upper == "TIMES NEW ROMAN") return GetFont("Times", style, false);
    if (upper == "COURIER NEW") return GetFont("Courier", style, false);
  }

  // An entry created earlier is reused before the platform is queried again.
  if (TPDFFont* existing = FindEntry(upper, style, unicode)) return *existing;

  std::string faceName = name;
  TFontStyle found = style;
  // When it succeeds, FindTrueTypeFace may replace faceName with the platform's family spelling
  // and `found` with the nearest available style.
  if (!FindTrueTypeFace(faceName, found)) {
    // A non-unicode request with no TrueType face falls back to standard Helvetica.
    if (!unicode) return GetFont("Helvetica", style, false);
    // The `upper != "ARIAL"` test stops a failed Arial request from calling itself again.
    if (upper != "ARIAL") return GetFont("Arial", style, true);
    // Not even "Arial" answers: the first installed TrueType face must do, so that the request
    // still ends at a font. Without any TrueType face, opening it reports the failure.
    for (const platform::FontFace& face : document_.FontServices().Faces()) {
      if (face.trueType) return GetFont(face.family, style, true);
    }
    // The face name is reset to the request, and `found` still equals `style`.
    faceName = name;
  }
  // When a substitute style was chosen, an entry made earlier under the requested name with that
  // style is reused.
  if (found != style) {
    if (TPDFFont* existing = FindEntry(upper, found, unicode)) return *existing;
  }
  // The platform's spelling may differ from the request ("Arial" answered by its metric twin).
  if (TPDFFont* existing = FindEntry(AsciiUpper(faceName), found, unicode)) return *existing;

  auto font = std::make_unique<TPDFFont>();
  font->name_ = faceName;
  font->style_ = found;
  font->unicode_ = unicode;
  // Only a request named "Wingdings" is marked symbolic.
  font->symbolic_ = upper == "WINGDINGS";
  // The font is embedded unless its requested name appears, in any letter case, in the document's
  // NonEmbeddedFont list.
  font->embed_ =
      std::none_of(document_.NonEmbeddedFont().begin(), document_.NonEmbeddedFont().end(),
                   [&](const std::string& line) { return AsciiUpper(line) == upper; });
  font->LoadMetrics(document_.FontServices());
  TPDFFont& added = Append(std::move(font));
  // The count includes the font just appended, so the first TrueType font is "TT1".
  const auto nonStandard =
      std::count_if(fonts_.begin(), fonts_.end(), [](const auto& f) { return !f->standard_; });
  added.resourceName_ = "TT" + std::to_string(nonStandard);
  return added;
}

// Looks up the family, truncated to 31 characters, and tries the styles in order: as requested,
// without italic, without bold, regular, and finally the first TrueType face's own style. For
// example, a bold-italic request for a family with only a bold face matches on the second pass.
// `count` accumulates across passes.
bool TPDFFonts::FindTrueTypeFace(std::string& faceName, TFontStyle& style) const {
  const std::vector<platform::FontFace> faces =
      document_.FontServices().FamilyFaces(faceName.substr(0, 31), platform::kDefaultCharset);
  std::string fontName = faceName;
  bool noMatch = true;
  int count = 0;
  TFontStyle first = 0;
  TFontStyle wanted = style;
  auto pass = [&] {
    for (const platform::FontFace& face : faces) {
      if (!face.trueType) continue;
      if (face.family != fontName) fontName = face.family;
      const TFontStyle faceStyle = FaceStyle(face);
      if (count == 0) first = faceStyle;
      ++count;
      noMatch = faceStyle != wanted;
      if (!noMatch) break;
    }
  };
  pass();
  // A family with no TrueType faces fails here, and `faceName` and `style` are left untouched.
  if (count == 0) return false;
  const TFontStyle requested = style;
  if (noMatch && (requested & fsItalic) != 0) {
    wanted = static_cast<TFontStyle>(requested & ~fsItalic);
    pass();
  }
  if (noMatch && (requested & fsBold) != 0) {
    wanted = static_cast<TFontStyle>(wanted & ~fsBold);
    pass();
  }
  if (noMatch) {
    wanted = 0;
    pass();
  }
  if (noMatch) {
    wanted = first;
    pass();
  }
  if (noMatch) return false;
  faceName = fontName;
  style = wanted;
  return true;
}

// Returns the first TrueType face that covers the resolved charset, truncated to 31 characters, or
// an empty string when there is none.
std::string TPDFFonts::FaceForCharset(platform::Charset charset) const {
  charset = platform::ResolveCharset(charset);
  for (const platform::FontFace& face : document_.FontServices().CharsetFaces(charset)) {
    if (face.trueType && face.Covers(charset)) return face.family.substr(0, 31);
  }
  return {};
}

// Only the first face the platform lists for the family decides the result.
bool TPDFFonts::IsTrueTypeFace(const std::string& faceName, platform::Charset charset) const {
  const auto faces = document_.FontServices().FamilyFaces(faceName.substr(0, 31), charset);
  return !faces.empty() && faces.front().trueType;
}

}  // namespace pdf
