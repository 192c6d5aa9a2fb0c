// Character placement with reshaping: text shaped by HarfBuzz on the scaled font's face, without
// kerning or optional ligatures.
#include <hb.h>

#include <array>
#include <cmath>
#include <memory>

#include "FreeTypeFace.h"
#include "photoleaf/platform/CharacterSets.h"

namespace platform {

namespace {

int Round(double value) {
  return static_cast<int>(std::lround(value));
}

// HarfBuzz reads the file on its own (mapped, not copied), so the shaper shares nothing with the
// FreeType face and needs none of its locking.
std::shared_ptr<hb_font_t> MakeShaper(const ScaledFont::Impl& f) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(f.face.file.c_str());
  if (blob == nullptr) return nullptr;
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(f.face.index));
  hb_blob_destroy(blob);
  if (hb_face_get_glyph_count(face) == 0) {
    hb_face_destroy(face);
    return nullptr;
  }
  hb_font_t* font = hb_font_create(face);
  hb_face_destroy(face);
  // Positions in font units; they are scaled and rounded here like every other width.
  hb_font_set_scale(font, f.design.unitsPerEm, f.design.unitsPerEm);
  return std::shared_ptr<hb_font_t>(font, hb_font_destroy);
}

struct BufferDeleter {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

}  // namespace

GlyphRun ScaledFont::PlaceCharacters(std::u16string_view text) const {
  const Impl& f = *impl_;
  GlyphRun run;
  if (text.empty()) return run;
  if (!f.shaperTried) {
    f.shaperTried = true;
    f.shaper = MakeShaper(f);
  }

  if (!f.shaper) {
    // One glyph per character through the character map.
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      const size_t start = i;
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
      const uint32_t glyph = f.Glyph(c);
      run.glyphs.push_back(glyph);
      run.advances.push_back(Round(f.ScaleX(f.Box(glyph).advance)));
      run.clusters.push_back(static_cast<uint32_t>(start));
    }
    return run;
  }

  const std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
  const auto length = static_cast<int>(text.size());
  hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(text.data()), length, 0,
                      length);
  hb_buffer_guess_segment_properties(buffer.get());
  std::array<hb_feature_t, 3> features{};
  hb_feature_from_string("-kern", -1, &features[0]);
  hb_feature_from_string("-liga", -1, &features[1]);
  hb_feature_from_string("-clig", -1, &features[2]);
  hb_shape(f.shaper.get(), buffer.get(), features.data(), features.size());

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
  for (unsigned i = 0; i < count; ++i) {
    run.glyphs.push_back(infos[i].codepoint);
    run.advances.push_back(Round(f.ScaleX(positions[i].x_advance)));
    run.clusters.push_back(infos[i].cluster);
  }
  return run;
}

GlyphRun ScaledFont::PlaceCharacters(std::string_view bytes) const {
  const Impl& f = *impl_;
  if (f.symbolMap || f.charset == kSymbolCharset) {
    std::u16string codes;
    for (const char b : bytes) codes.push_back(static_cast<unsigned char>(b));
    return PlaceCharacters(codes);
  }
  return PlaceCharacters(DecodeCodePage(CodePageForCharset(f.charset), bytes));
}

}  // namespace platform
