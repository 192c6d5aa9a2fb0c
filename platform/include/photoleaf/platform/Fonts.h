// Installed fonts: which faces there are, the face that answers a font request, and what the
// writer needs from that face: its TrueType tables, its metrics at a requested height as the
// Windows font services define them, character widths, text extents and character placement.
//
// The services work on fontconfig's list of installed faces (or on a fixed set of font files, for
// tests and for programs that bring their own fonts), read the faces through FreeType and shape
// text with HarfBuzz. Nothing here draws; glyph outlines are never hinted, so every metric is the
// face's design value scaled to the requested size and rounded.
//
// Threads: a FontServices object may be used from several threads at once; a ScaledFont belongs
// to one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "photoleaf/platform/CharacterSets.h"

namespace platform {

// The four-letter tag of an sfnt table as the big-endian number the format stores:
// TableTag("glyf"), TableTag("OS/2"), TableTag("cvt ").
constexpr uint32_t TableTag(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[3]));
}

// One installed face, as the enumeration lists it.
struct FontFace {
  // The family as the platform spells it: the face's own family name (the one its four basic
  // styles share, English where the font has English names), e.g. "DejaVu Sans Condensed".
  std::string family;
  // Every other name the family answers to: the typographic family that groups wider style
  // ranges ("DejaVu Sans") and translated names ("文泉驿微米黑").
  std::vector<std::string> otherFamilies;
  std::string style;      // the face's own style name: "Regular", "Bold Italic", "Oblique"
  int weight = 400;       // 100 thin … 400 regular … 700 bold … 900 black
  bool italic = false;    // italic or oblique
  bool trueType = false;  // an sfnt face with TrueType outlines ('glyf'); CFF-based OpenType,
                          // Type 1 and bitmap faces are not
  bool symbol = false;    // a symbol font: its character map is the symbol one (3,0)
  std::vector<Charset> charsets;  // the character sets of kReportedCharsets it covers, ascending;
                                  // a symbol font reports kSymbolCharset alone
  std::filesystem::path file;
  int index = 0;  // the face's number inside a collection (.ttc), 0 otherwise

  // Whether the face covers `charset`; every face covers kDefaultCharset.
  bool Covers(Charset charset) const;
};

// A logical font: what a caller asks for. Heights and widths are in pixels of the target (a
// document uses 1 pixel = 1 unit of its own scale; at 1000 every metric is in thousandths of the
// font size).
struct FontRequest {
  std::string family;  // face name as the caller knows it, compared without letter case
  // Negative: the character height (the em square) is |height|; positive: the cell height (ascent
  // plus descent as the face declares them for Windows) is `height`; 0: a cell height of 16.
  int height = 0;
  // Average character width; 0 keeps the face's proportions, anything else stretches the face
  // horizontally so that its average character width becomes |width|.
  int width = 0;
  int weight = 400;  // 0 counts as 400
  bool italic = false;
  bool underline = false;  // reported back in the text metrics; not part of the face choice
  bool strikeOut = false;
  Charset charset = kDefaultCharset;  // the characters that must be covered
  // Only faces with TrueType outlines can answer. The writer embeds and measures TrueType faces;
  // a caller that only measures text may take any face.
  bool trueTypeOnly = true;
};

// Text metrics as the Windows font services report them for a TrueType face (TEXTMETRIC).
struct TextMetrics {
  int height = 0;           // cell height: ascent + descent
  int ascent = 0;           // from the OS/2 usWinAscent (hhea ascender without an OS/2 table)
  int descent = 0;          // from the OS/2 usWinDescent (hhea −descender without one)
  int internalLeading = 0;  // height − the em height
  int externalLeading = 0;  // max(0, hhea lineGap − ((winAscent + winDescent) − (hhea ascender −
                            // hhea descender))), the extra space Windows puts between lines
  int averageCharWidth = 0;  // OS/2 xAvgCharWidth
  int maxCharWidth = 0;      // hhea advanceWidthMax
  int weight = 400;          // of the face chosen (nothing is emboldened)
  int overhang = 0;
  int digitizedAspectX = 96;
  int digitizedAspectY = 96;
  char16_t firstChar = 0;  // OS/2 usFirstCharIndex, usLastCharIndex
  char16_t lastChar = 0;
  char16_t defaultChar = 0;  // OS/2 usDefaultChar (0 without an OS/2 version 2 table)
  char16_t breakChar = 32;   // OS/2 usBreakChar
  bool italic = false;       // of the face chosen (nothing is slanted)
  bool underlined = false;   // as requested
  bool struckOut = false;    // as requested
  // Bit 0 set: variable pitch (Windows's TMPF_FIXED_PITCH, named backwards); bit 1: outlines;
  // bit 2: TrueType outlines; high nibble: the family kind (0x10 roman, 0x20 swiss, 0x30 modern,
  // 0x40 script, 0x50 decorative) from the face's PANOSE classification.
  uint8_t pitchAndFamily = 0;
  Charset charset = kAnsiCharset;  // the character set the font was realised in

  bool FixedPitch() const { return (pitchAndFamily & 0x01) == 0; }
};

// A rectangle in y-up font coordinates: top is above bottom.
struct FontBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Outline metrics (OUTLINETEXTMETRIC), with the values a PDF font descriptor needs.
struct OutlineMetrics {
  TextMetrics text;
  int emSquare = 0;        // head unitsPerEm
  int ascent = 0;          // OS/2 sTypoAscender (hhea ascender without an OS/2 table)
  int descent = 0;         // OS/2 sTypoDescender, negative below the baseline
  int lineGap = 0;         // OS/2 sTypoLineGap
  FontBox fontBox;         // head xMin, yMax, xMax, yMin: the box every glyph fits in
  double italicAngle = 0;  // post italicAngle in degrees, counter-clockwise from vertical (so
                           // negative for faces that lean right), as a PDF descriptor takes it
  int capHeight = 0;       // OS/2 sCapHeight, or the top of "H" for faces without one
  int xHeight = 0;         // OS/2 sxHeight, or the top of "x"
  int stemV = 0;           // thickness of the vertical stems: the stroke of "l" (or "I") cut at
                           // half its height, estimated from the weight class for faces without
  int macAscent = 0;       // hhea ascender, descender and lineGap
  int macDescent = 0;
  int macLineGap = 0;
  int underscoreSize = 0;  // post underlineThickness, underlinePosition
  int underscorePosition = 0;
  int strikeoutSize = 0;  // OS/2 yStrikeoutSize, yStrikeoutPosition
  int strikeoutPosition = 0;
  // OS/2 fsType: the embedding the font's licence allows (0 installable, bit 1 restricted: must
  // not be embedded, bit 2 preview and print, bit 3 editable, bit 8 no subsetting, bit 9 bitmap
  // only). 0 without an OS/2 table.
  uint16_t embeddingRights = 0;
};

// The A, B and C spacing of a character: A from the pen position to the left edge of its outline,
// B the outline's width, C from the outline's right edge to the next pen position. A + B + C is
// the advance. A glyph without outline (a space) has A 0 and B 0.
struct AbcWidth {
  int a = 0;
  int b = 0;
  int c = 0;
  int Advance() const { return a + b + c; }
  bool operator==(const AbcWidth&) const = default;
};

struct TextSize {
  int width = 0;
  int height = 0;
  bool operator==(const TextSize&) const = default;
};

// The glyphs that show a line of text, left to right, as character placement gives them.
struct GlyphRun {
  std::vector<uint32_t> glyphs;
  std::vector<int> advances;       // pixels, one per glyph, each rounded as TextExtent rounds
  std::vector<uint32_t> clusters;  // per glyph, the index in the UTF-16 text of the first code
                                   // unit of the characters it shows
};

// A face at the size a request asked for: a logical font selected for measuring. Made by
// FontServices::Open; owns its open face. A moved-from ScaledFont may only be assigned to or
// destroyed.
class ScaledFont {
 public:
  class Impl;
  explicit ScaledFont(std::unique_ptr<Impl> impl);
  ~ScaledFont();
  ScaledFont(ScaledFont&&) noexcept;
  ScaledFont& operator=(ScaledFont&&) noexcept;

  const FontFace& Face() const;        // the face chosen; Face().family is the real family name
  const FontRequest& Request() const;  // as asked
  // The character set the font was realised in: the requested one when the face covers it (the
  // system default for kDefaultCharset), otherwise the face's own first one (kSymbolCharset for
  // symbol fonts). Byte codes are read in its code page.
  Charset CharacterSet() const;
  // Pixels per em vertically (the character height) and horizontally.
  double EmHeight() const;
  double EmWidth() const;

  // The bytes of one sfnt table of the face, big-endian as stored, for collection members the
  // member's own table; nothing when the face has no such table (or is no sfnt).
  std::optional<std::string> Table(uint32_t tag) const;
  // The face as one standalone font file: the file's bytes for a plain TrueType or OpenType
  // file, and for a member of a collection (or a compressed web font) an sfnt file made of the
  // member's tables, so it can be embedded on its own. Throws PlatformError when the face is no
  // sfnt or its file cannot be read.
  std::string FontFile() const;

  TextMetrics GetTextMetrics() const;
  OutlineMetrics GetOutlineMetrics() const;
  // The glyph of a Unicode character through the face's character map (for symbol fonts the
  // symbol map, where U+0020–U+00FF also reach U+F020–U+F0FF); 0, the missing glyph, when none.
  uint32_t GlyphIndex(char32_t character) const;
  AbcWidth CharAbcWidth(char32_t character) const;
  AbcWidth GlyphAbcWidth(uint32_t glyph) const;
  // A, B and C of the byte codes 0–255 in CharacterSet()'s code page (for symbol fonts the codes
  // are positions in the symbol map). Codes that are no character of the code page (lead bytes of
  // double-byte code pages, undefined codes) get the missing glyph's widths.
  std::array<AbcWidth, 256> CodeAbcWidths() const;
  // Width (the sum of the characters' advances, without kerning) and height (the cell height) of
  // a line of text; UTF-16 with surrogate pairs, or bytes in CharacterSet()'s code page.
  TextSize TextExtent(std::u16string_view text) const;
  TextSize TextExtent(std::string_view bytes) const;
  // Character placement with reshaping, for text that cannot be shown one character per glyph:
  // combining marks are composed with their base letter where the face has the composed letter,
  // joining scripts (Arabic) take their contextual forms, and right-to-left text (Hebrew,
  // Arabic) comes out in display order. A line is shaped in one direction, that of its first
  // strongly directional script. No kerning and no optional ligatures are applied, so letters
  // keep the advances TextExtent adds up. Faces HarfBuzz cannot read are placed one glyph per
  // character through the character map. Bytes are read in CharacterSet()'s code page, and
  // their clusters index the UTF-16 text DecodeCodePage makes of them.
  GlyphRun PlaceCharacters(std::u16string_view text) const;
  GlyphRun PlaceCharacters(std::string_view bytes) const;

 private:
  std::unique_ptr<Impl> impl_;
};

// The installed fonts. One small interface so the writer can run on the system's fonts or on a
// fixed set of files.
class FontServices {
 public:
  virtual ~FontServices() = default;

  // Every face, sorted by family, then weight, then upright before italic. Variable fonts are
  // listed with their default instance only.
  virtual std::vector<FontFace> Faces() const = 0;

  // The faces of one family that cover `charset` (all of them for kDefaultCharset), in the order
  // of Faces(). A family is installed when some face carries its name as its own family; failing
  // that, when some face answers to it as another name (a typographic family, a translation).
  // When it is not installed at all, fontconfig's metric-compatible aliases answer for it (on
  // Linux, "Arial" by "Liberation Sans", "Times New Roman" by "Liberation Serif", "Courier New" by
  // "Liberation Mono"): the faces of the first alias that is installed, preferring one with
  // TrueType faces. Empty when none of these is installed. The faces returned carry the real
  // family name.
  virtual std::vector<FontFace> FamilyFaces(std::string_view family,
                                            Charset charset = kDefaultCharset) const = 0;

  // Every face that covers `charset` (kDefaultCharset resolved first), the faces fontconfig
  // prefers for the character set's language first.
  virtual std::vector<FontFace> CharsetFaces(Charset charset) const = 0;

  // The face that answers a request, at the requested size:
  // - an installed family (see FamilyFaces, aliases included) answers whatever the character
  //   set, so one name always gives the same face, with the style nearest to the request
  //   (italic, then normal width, then weight), preferring faces that cover the character set;
  // - a family that is not installed, or an empty one, is answered by fontconfig's best face for
  //   the family, style and the character set's language that covers the character set, or its
  //   best face at all when none covers it.
  // With `trueTypeOnly`, faces without TrueType outlines are passed over as if they were not
  // installed. Throws PlatformError when no face can answer (no TrueType face, or none at all, is
  // installed) and when |height| or |width| is beyond 2^20 pixels.
  virtual ScaledFont Open(const FontRequest& request) const = 0;
};

// The system's installed fonts, through the fontconfig configuration of the machine. One object
// for the whole process, made on first use (fonts installed later are seen by the next process);
// throws PlatformError when fontconfig cannot load its configuration.
std::shared_ptr<const FontServices> SystemFontServices();

// Font services over a fixed set of font files and folders (folders are searched recursively),
// with the machine's fontconfig rules (aliases, preferred families) but none of its installed
// fonts. Throws PlatformError when a path does not exist or holds no font fontconfig can read.
// An empty list gives services that know no face at all.
std::unique_ptr<FontServices> FontServicesForFiles(const std::vector<std::filesystem::path>& paths);

}  // namespace platform
