// Private to the font services (FontServices.cpp, ScaledFont.cpp, FontMetrics.cpp): the FreeType
// library shared by the faces of one FontServices object, and the face behind a ScaledFont with
// the design values its metrics are computed from.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "photoleaf/platform/Fonts.h"

struct hb_font_t;

namespace platform {

// One FreeType library. Opening and closing faces goes through it under its lock, since FreeType
// keeps the list of a library's faces unguarded; each face is then used by one thread at a time.
class FreeTypeLibrary {
 public:
  FreeTypeLibrary();
  ~FreeTypeLibrary();
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

  // Opens face `index` of `file`; throws PlatformError naming the file when FreeType cannot.
  FT_Face OpenFace(const std::filesystem::path& file, int index);
  void CloseFace(FT_Face face);

 private:
  std::mutex mutex_;
  FT_Library library_ = nullptr;
};

// The design values (font units) the metrics are computed from, read from the face's tables with
// the fallbacks the Windows font services use when a table is missing.
struct DesignMetrics {
  int unitsPerEm = 1000;
  int winAscent = 0;  // usWinAscent, usWinDescent (positive below the baseline)
  int winDescent = 0;
  int typoAscender = 0;
  int typoDescender = 0;
  int typoLineGap = 0;
  int hheaAscender = 0;
  int hheaDescender = 0;
  int hheaLineGap = 0;
  int advanceWidthMax = 0;
  int xAvgCharWidth = 0;
  int capHeight = 0;  // 0 when the OS/2 table does not say
  int xHeight = 0;
  int weightClass = 400;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  double italicAngle = 0;
  int underlinePosition = 0;
  int underlineThickness = 0;
  int strikeoutSize = 0;
  int strikeoutPosition = 0;
  uint16_t fsType = 0;
  char16_t firstChar = 0, lastChar = 0, defaultChar = 0, breakChar = 32;
  std::array<uint8_t, 10> panose{};
  bool hasOs2 = false;
  bool fixedPitch = false;
  bool scalable = false;
};

DesignMetrics ReadDesignMetrics(FT_Face face);

// A glyph's advance and the box of its outline's points, in font units.
struct GlyphBox {
  int advance = 0;
  bool empty = true;  // no outline (a space, a missing glyph without contours)
  long xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

class ScaledFont::Impl {
 public:
  // Opens the face and fixes the scale the request asks for. Throws PlatformError when the face
  // cannot be opened or the requested size is out of range.
  Impl(std::shared_ptr<FreeTypeLibrary> library, FontFace face, FontRequest request,
       Charset charset);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  bool HasTrueTypeOutlines() const;

  std::shared_ptr<FreeTypeLibrary> library;
  FT_Face ftFace = nullptr;
  FontFace face;
  FontRequest request;
  Charset charset;
  DesignMetrics design;
  // Pixels per font unit as exact fractions, so that a value that lands on a half pixel is
  // rounded the same way on every machine: vertically |height| / unitsPerEm for character heights
  // and height / (winAscent + winDescent) for cell heights; horizontally the same, or |width| /
  // xAvgCharWidth when the request stretches the face.
  int64_t yNumerator = 1, yDenominator = 1;
  int64_t xNumerator = 1, xDenominator = 1;
  int emPixels = 0;        // the em height in whole pixels
  int cellHeight = 0;      // the requested cell height (positive requests), 0 otherwise
  bool symbolMap = false;  // the character map in use is the symbol one (3,0)

  double ScaleY(long units) const {
    return static_cast<double>(units * yNumerator) / static_cast<double>(yDenominator);
  }
  double ScaleX(long units) const {
    return static_cast<double>(units * xNumerator) / static_cast<double>(xDenominator);
  }

  // HarfBuzz's reading of the same face, made on the first character placement; empty when
  // HarfBuzz cannot read the file.
  mutable std::shared_ptr<hb_font_t> shaper;
  mutable bool shaperTried = false;

  uint32_t Glyph(char32_t character) const;
  GlyphBox Box(uint32_t glyph) const;
  std::optional<GlyphBox> CharBox(char32_t character) const;
  std::optional<std::string> Table(uint32_t tag) const;
};

// Largest accepted |height| and |width| of a request, in pixels: far beyond any page, small
// enough that no metric can overflow.
inline constexpr int kMaxFontPixels = 1 << 20;

}  // namespace platform
