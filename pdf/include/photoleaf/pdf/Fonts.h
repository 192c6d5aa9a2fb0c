// The document's fonts: the registry that turns a request (face name, style, Unicode flag) into
// one of the 14 standard fonts, a single-byte TrueType font or a composite (Unicode) TrueType
// font, the entries themselves with the metrics text output needs, and the WinAnsi
// (Windows-1252) conversions shared by text output and the font writer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "photoleaf/platform/Fonts.h"

namespace pdf {

class TPDFDocument;
class TTTFData;

// Style bits of a font request. Underline and strike-out are drawn by text output; only bold and
// italic choose a face.
using TFontStyle = uint8_t;
inline constexpr TFontStyle fsBold = 1;
inline constexpr TFontStyle fsItalic = 2;
inline constexpr TFontStyle fsUnderline = 4;
inline constexpr TFontStyle fsStrikeOut = 8;

// Windows-1252, with its five undefined codes (0x81, 0x8D, 0x8F, 0x90, 0x9D) standing for the
// Unicode values of the same number.
bool IsWinAnsiChar(char16_t u);
uint8_t UnicodeToWinAnsi(char16_t u);  // 0 when `u` has no WinAnsi code
char16_t WinAnsiToUnicode(uint8_t code);

// Base font names and ascents (thousandths of the font size) of the standard fonts, by index:
// Helvetica (0-3), Times (4-7), Courier (8-11) in the order plain, bold, italic, bold italic;
// Symbol (12), ZapfDingbats (13).
extern const std::array<const char*, 14> StandardFontNames;
extern const std::array<int, 14> StandardFontAscents;

// One entry of the registry. Identity (name, style, kind) never changes after creation; the used
// characters grow while pages are written, and Write puts the font's objects into the file.
class TPDFFont {
 public:
  TPDFFont();
  ~TPDFFont();
  TPDFFont(const TPDFFont&) = delete;
  TPDFFont& operator=(const TPDFFont&) = delete;

  const std::string& Name() const { return name_; }
  TFontStyle Style() const { return style_; }
  bool Unicode() const { return unicode_; }
  bool Standard() const { return standard_; }
  int StandardIndex() const { return standardIndex_; }
  const std::string& ResourceName() const { return resourceName_; }
  bool Embed() const { return embed_; }
  bool Symbolic() const { return symbolic_; }
  bool FixedPitch() const { return fixedPitch_; }
  bool Selected() const { return selected_; }
  void SetSelected(bool value) { selected_ = value; }
  // The number of the font dictionary; 0 until the first page that lists it, or Write, gives it.
  int& ObjectNumber() { return objectNumber_; }
  int FirstUsed() const { return firstUsed_; }
  int LastUsed() const { return lastUsed_; }
  bool IsUsed(uint8_t code) const { return usedChars_[code]; }

  // Thousandths of the font size: how far a line's baseline lies below its top.
  int GetAscent() const;
  // Width of a single-byte code (standard and single-byte TrueType fonts), thousandths of the
  // font size.
  uint32_t CodeWidth(uint8_t code) const;
  // The character table of a Unicode font; none for the other kinds.
  TTTFData* TTFData() const { return ttfData_.get(); }

  // Records the codes of single-byte text shown with a single-byte TrueType font; nothing for
  // the other kinds.
  void MarkUsed(std::string_view text);
  void MarkUsedChar(uint8_t code);

  // Writes the font's objects; nothing unless some page selected the font.
  void Write(TPDFDocument& document);
  // The name after "/BaseFont /": spaces written as "#20", then "#20Bold" and "#20Italic".
  std::string PdfFontName() const;

 private:
  friend class TPDFFonts;
  // Opens the face at a height of 1000 units and reads what text output and the descriptor need.
  void LoadMetrics(const platform::FontServices& services);
  int WriteDescriptor(TPDFDocument& document, int fontProgram, const std::string& fontName);
  void WriteStandard(TPDFDocument& document);
  void WriteSingleByte(TPDFDocument& document);
  void WriteComposite(TPDFDocument& document);

  int objectNumber_ = 0;
  std::string name_;
  TFontStyle style_ = 0;
  bool unicode_ = false;
  bool standard_ = false;
  int standardIndex_ = 0;
  std::string resourceName_;
  std::array<uint32_t, 256> widths_{};
  int ascent_ = 0;
  platform::OutlineMetrics outline_;
  bool embed_ = true;
  std::array<bool, 256> usedChars_{};
  int firstUsed_ = 255;
  int lastUsed_ = 0;
  bool selected_ = false;
  bool symbolic_ = false;
  bool fixedPitch_ = false;
  // Keeps the face open for the character table's table fetches.
  std::shared_ptr<platform::ScaledFont> face_;
  std::unique_ptr<TTTFData> ttfData_;
};

// The registry, owned by the document and emptied when a generation starts and ends. Fonts are
// written in the order they were first requested.
class TPDFFonts {
 public:
  explicit TPDFFonts(TPDFDocument& document);
  ~TPDFFonts();
  TPDFFonts(const TPDFFonts&) = delete;
  TPDFFonts& operator=(const TPDFFonts&) = delete;

  // Never fails to give a font: an unknown single-byte face falls back to Helvetica, an unknown
  // Unicode face to "Arial" and, when even that is not installed, to the first installed
  // TrueType face (errors of the font services pass through when there is none at all).
  TPDFFont& GetFont(const std::string& name, TFontStyle style, bool unicode);
  int Count() const { return static_cast<int>(fonts_.size()); }
  TPDFFont& Items(int index) const { return *fonts_.at(static_cast<size_t>(index)); }
  void Clear() { fonts_.clear(); }

  // Whether a TrueType face of the family is installed in `style` or a fallback style (without
  // italic, without bold, plain, the family's first face); on success `faceName` gets the
  // platform's spelling and `style` the style found.
  bool FindTrueTypeFace(std::string& faceName, TFontStyle& style) const;
  // The first TrueType face that covers `charset` (1: the system's default), empty when none.
  std::string FaceForCharset(platform::Charset charset) const;
  // Whether the face that answers the name for the character set is a TrueType face.
  bool IsTrueTypeFace(const std::string& faceName, platform::Charset charset) const;

 private:
  TPDFFont* FindEntry(const std::string& upper, TFontStyle style, bool unicode) const;
  TPDFFont& Append(std::unique_ptr<TPDFFont> font);

  TPDFDocument& document_;
  std::vector<std::unique_ptr<TPDFFont>> fonts_;
};

}  // namespace pdf
