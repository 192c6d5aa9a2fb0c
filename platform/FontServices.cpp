// The font services over fontconfig: the list of installed faces with the character sets they
// cover, families and their metric-compatible aliases, and the choice of the face that answers a
// request.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FreeTypeFace.h"
#include "photoleaf/platform/Fonts.h"
#include "photoleaf/platform/PlatformError.h"

namespace platform {

bool FontFace::Covers(Charset charset) const {
  return charset == kDefaultCharset ||
         std::binary_search(charsets.begin(), charsets.end(), charset);
}

namespace {

// The languages (fontconfig's orthographies) a face must cover to count for a character set.
// The symbol set is told by the face's character map instead.
struct CharsetLanguages {
  Charset charset;
  std::vector<const char*> languages;
};

const std::vector<CharsetLanguages>& CharsetTable() {
  static const std::vector<CharsetLanguages> table = {
      {kAnsiCharset, {"en", "fr", "de"}},
      {kShiftJisCharset, {"ja"}},
      {kHangulCharset, {"ko"}},
      {kGb2312Charset, {"zh-cn"}},
      {kBig5Charset, {"zh-tw"}},
      {kGreekCharset, {"el"}},
      {kTurkishCharset, {"tr"}},
      {kVietnameseCharset, {"vi"}},
      {kHebrewCharset, {"he"}},
      {kArabicCharset, {"ar"}},
      {kBalticCharset, {"lt", "lv"}},
      {kCyrillicCharset, {"ru"}},
      {kThaiCharset, {"th"}},
      {kEastEuropeCharset, {"cs", "pl", "hu"}},
  };
  return table;
}

const std::vector<const char*>* LanguagesOf(Charset charset) {
  for (const CharsetLanguages& row : CharsetTable()) {
    if (row.charset == charset) return &row.languages;
  }
  return nullptr;
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;
struct ObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

std::string String(const FcChar8* s) {
  return reinterpret_cast<const char*>(s);
}
const FcChar8* Fc(const std::string& s) {
  return reinterpret_cast<const FcChar8*>(s.c_str());
}

bool SameFamily(const std::string& a, std::string_view b) {
  return FcStrCmpIgnoreCase(Fc(a), Fc(std::string(b))) == 0;
}

// The values of a string property with the languages fontconfig gives them.
std::vector<std::pair<std::string, std::string>> LocalisedStrings(FcPattern* p, const char* object,
                                                                  const char* langObject) {
  std::vector<std::pair<std::string, std::string>> values;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(p, object, i, &value) == FcResultMatch; ++i) {
    FcChar8* lang = nullptr;
    const std::string language =
        FcPatternGetString(p, langObject, i, &lang) == FcResultMatch ? String(lang) : "";
    values.emplace_back(String(value), language);
  }
  return values;
}

// fontconfig lists a face's names by kind (typographic family before the family of its four
// basic styles), so the last English one is the face's own family and style name.
std::string OwnName(const std::vector<std::pair<std::string, std::string>>& values) {
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    if (it->second == "en" || it->second.rfind("en-", 0) == 0) return it->first;
  }
  return values.empty() ? std::string() : values.front().first;
}

// A face with what the choice of faces needs besides the public record.
struct Entry {
  FontFace face;
  int width = FC_WIDTH_NORMAL;  // fontconfig's width: 100 normal, 75 condensed, 125 expanded
};

std::optional<Entry> EntryFromPattern(FcPattern* p) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  FcPatternGetInteger(p, FC_INDEX, 0, &index);
  // Named instances of variable fonts share their file and tables with the default instance.
  if (index >> 16 != 0) return std::nullopt;

  Entry e;
  e.face.file = String(file);
  e.face.index = index;
  const auto families = LocalisedStrings(p, FC_FAMILY, FC_FAMILYLANG);
  if (families.empty()) return std::nullopt;
  e.face.family = OwnName(families);
  for (const auto& [name, lang] : families) {
    if (name != e.face.family && std::find(e.face.otherFamilies.begin(), e.face.otherFamilies.end(),
                                           name) == e.face.otherFamilies.end()) {
      e.face.otherFamilies.push_back(name);
    }
  }
  e.face.style = OwnName(LocalisedStrings(p, FC_STYLE, FC_STYLELANG));

  double weight = FC_WEIGHT_REGULAR;
  FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
  e.face.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight) + 0.5);
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(p, FC_SLANT, 0, &slant);
  e.face.italic = slant >= FC_SLANT_ITALIC;
  int width = FC_WIDTH_NORMAL;
  if (FcPatternGetInteger(p, FC_WIDTH, 0, &width) == FcResultMatch) e.width = width;

  // fontconfig names the FreeType driver that reads the face: "TrueType" for sfnt faces without
  // CFF outlines, which are TrueType outlines when the face has outlines at all (and not only
  // embedded bitmaps). CFF-based OpenType faces are "CFF".
  FcChar8* format = nullptr;
  FcBool outline = FcFalse;
  FcPatternGetBool(p, FC_OUTLINE, 0, &outline);
  e.face.trueType = FcPatternGetString(p, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                    String(format) == "TrueType" && outline == FcTrue;
  FcBool symbol = FcFalse;
  FcPatternGetBool(p, FC_SYMBOL, 0, &symbol);
  e.face.symbol = symbol == FcTrue;

  if (e.face.symbol) {
    e.face.charsets = {kSymbolCharset};
  } else {
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch) {
      for (const CharsetLanguages& row : CharsetTable()) {
        const bool covered =
            std::all_of(row.languages.begin(), row.languages.end(), [langs](const char* l) {
              return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(l)) == FcLangEqual;
            });
        if (covered) e.face.charsets.push_back(row.charset);
      }
      std::sort(e.face.charsets.begin(), e.face.charsets.end());
    }
  }
  return e;
}

bool FaceOrder(const Entry& a, const Entry& b) {
  const int family = FcStrCmpIgnoreCase(Fc(a.face.family), Fc(b.face.family));
  if (family != 0) return family < 0;
  if (a.face.weight != b.face.weight) return a.face.weight < b.face.weight;
  if (a.face.italic != b.face.italic) return !a.face.italic;
  if (a.width != b.width) return a.width < b.width;
  if (a.face.style != b.face.style) return a.face.style < b.face.style;
  if (a.face.file != b.face.file) return a.face.file < b.face.file;
  return a.face.index < b.face.index;
}

// How far a face is from the requested style, smaller is nearer: italic first, then width,
// then weight (at equal distance the heavier face for bold requests, the lighter otherwise).
long StyleDistance(const Entry& e, int weight, bool italic) {
  const long italicMiss = e.face.italic != italic ? 1 : 0;
  const long widthMiss = std::abs(e.width - FC_WIDTH_NORMAL);
  long weightMiss = 2L * std::abs(e.face.weight - weight);
  if (weight >= 500 ? e.face.weight < weight : e.face.weight > weight) ++weightMiss;
  return italicMiss * 1'000'000'000L + widthMiss * 100'000L + weightMiss;
}

class FontconfigServices final : public FontServices {
 public:
  explicit FontconfigServices(Config config)
      : config_(std::move(config)), library_(std::make_shared<FreeTypeLibrary>()) {
    LoadFaces();
  }

  std::vector<FontFace> Faces() const override {
    std::vector<FontFace> faces;
    faces.reserve(entries_.size());
    for (const Entry& e : entries_) faces.push_back(e.face);
    return faces;
  }

  std::vector<FontFace> FamilyFaces(std::string_view family, Charset charset) const override {
    std::vector<FontFace> faces;
    for (const size_t i : FamilyEntries(family, charset)) faces.push_back(entries_[i].face);
    return faces;
  }

  std::vector<FontFace> CharsetFaces(Charset charset) const override {
    const Charset resolved = ResolveCharset(charset);
    std::vector<FontFace> faces;
    for (const size_t i : Preferred("sans-serif", 400, false, resolved)) {
      if (entries_[i].face.Covers(resolved)) faces.push_back(entries_[i].face);
    }
    return faces;
  }

  ScaledFont Open(const FontRequest& request) const override {
    const int weight = request.weight <= 0 ? 400 : std::min(request.weight, 1000);
    const Charset wanted = request.charset;
    const auto allowed = [&](size_t i) {
      return !request.trueTypeOnly || entries_[i].face.trueType;
    };

    std::vector<size_t> candidates;
    if (!request.family.empty()) {
      // An installed family answers whatever the character set, its faces that cover it first.
      std::vector<size_t> family = FamilyEntries(request.family, kDefaultCharset);
      std::erase_if(family, [&](size_t i) { return !allowed(i); });
      std::vector<size_t> covering;
      std::copy_if(family.begin(), family.end(), std::back_inserter(covering),
                   [&](size_t i) { return entries_[i].face.Covers(wanted); });
      candidates = covering.empty() ? family : covering;
      std::stable_sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) {
        return StyleDistance(entries_[a], weight, request.italic) <
               StyleDistance(entries_[b], weight, request.italic);
      });
    }
    if (candidates.empty()) {
      // fontconfig's choice for the family (its aliases and generic families included), style
      // and language: the best face that covers the character set, else the best face.
      const Charset resolved = ResolveCharset(wanted);
      std::vector<size_t> preferred = Preferred(request.family, weight, request.italic, resolved);
      std::erase_if(preferred, [&](size_t i) { return !allowed(i); });
      std::stable_partition(preferred.begin(), preferred.end(), [&](size_t i) {
        return wanted == kDefaultCharset || entries_[i].face.Covers(resolved);
      });
      candidates = std::move(preferred);
    }

    std::string lastError;
    for (const size_t i : candidates) {
      try {
        auto impl = std::make_unique<ScaledFont::Impl>(library_, entries_[i].face, request,
                                                       RealisedCharset(entries_[i].face, wanted));
        // The list says TrueType by the driver that reads the face; the tables have the last word.
        if (request.trueTypeOnly && !impl->HasTrueTypeOutlines()) continue;
        return ScaledFont(std::move(impl));
      } catch (const PlatformError& e) {
        // A face that cannot be opened (removed since the list was made, damaged) is passed
        // over; a request out of range is the caller's and fails at once.
        if (std::abs(static_cast<long>(request.height)) > kMaxFontPixels ||
            std::abs(static_cast<long>(request.width)) > kMaxFontPixels) {
          throw;
        }
        lastError = e.what();
      }
    }
    std::string message =
        request.trueTypeOnly ? "No TrueType font is installed" : "No font is installed";
    message += " that can answer a request for the font \"" + request.family + "\"";
    if (!lastError.empty()) message += " (" + lastError + ")";
    message += request.trueTypeOnly
                   ? ". Install a TrueType font package such as fonts-liberation2 or "
                     "fonts-dejavu-core."
                   : ". Install a font package such as fonts-dejavu-core.";
    throw PlatformError(message);
  }

 private:
  void LoadFaces() {
    const Pattern all(FcPatternCreate());
    const std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(
        FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_WEIGHT, FC_SLANT, FC_WIDTH,
        FC_FONTFORMAT, FC_OUTLINE, FC_SYMBOL, FC_FILE, FC_INDEX, FC_LANG, nullptr));
    const FontSet set(FcFontList(config_.get(), all.get(), objects.get()));
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        if (std::optional<Entry> e = EntryFromPattern(set->fonts[i])) {
          entries_.push_back(std::move(*e));
        }
      }
    }
    std::sort(entries_.begin(), entries_.end(), FaceOrder);
    for (size_t i = 0; i < entries_.size(); ++i) {
      byFile_.emplace(std::make_pair(entries_[i].face.file.string(), entries_[i].face.index), i);
    }
  }

  Charset RealisedCharset(const FontFace& face, Charset wanted) const {
    if (face.symbol) return kSymbolCharset;
    const Charset resolved = ResolveCharset(wanted);
    if (face.Covers(resolved) || face.charsets.empty()) return resolved;
    return face.charsets.front();
  }

  // The faces whose own family (else whose other names) is `family`, in list order.
  std::vector<size_t> NamedEntries(std::string_view family) const {
    std::vector<size_t> own;
    std::vector<size_t> other;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const FontFace& f = entries_[i].face;
      if (SameFamily(f.family, family)) {
        own.push_back(i);
      } else if (std::any_of(f.otherFamilies.begin(), f.otherFamilies.end(),
                             [&](const std::string& n) { return SameFamily(n, family); })) {
        other.push_back(i);
      }
    }
    return own.empty() ? other : own;
  }

  std::vector<size_t> FamilyEntries(std::string_view family, Charset charset) const {
    const auto covering = [&](std::vector<size_t> list) {
      std::erase_if(list, [&](size_t i) { return !entries_[i].face.Covers(charset); });
      return list;
    };
    if (family.empty()) return {};
    std::vector<size_t> named = NamedEntries(family);
    if (!named.empty()) return covering(std::move(named));

    std::vector<size_t> firstInstalled;
    for (const std::string& alias : MetricAliases(family)) {
      std::vector<size_t> faces = covering(NamedEntries(alias));
      if (faces.empty()) continue;
      if (std::any_of(faces.begin(), faces.end(),
                      [&](size_t i) { return entries_[i].face.trueType; })) {
        return faces;
      }
      if (firstInstalled.empty()) firstInstalled = std::move(faces);
    }
    return firstInstalled;
  }

  // The families fontconfig's rules make equivalent to `family`: those its substitution binds as
  // strongly as the name itself, right after it (the metric-compatible aliases), before the
  // weaker generic fallbacks.
  std::vector<std::string> MetricAliases(std::string_view family) const {
    const std::lock_guard lock(mutex_);
    const Pattern p(FcPatternCreate());
    FcPatternAddString(p.get(), FC_FAMILY, Fc(std::string(family)));
    FcConfigSubstitute(config_.get(), p.get(), FcMatchPattern);
    std::vector<std::string> aliases;
    FcValue value;
    FcValueBinding binding;
    for (int i = 0;
         FcPatternGetWithBinding(p.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
      if (binding != FcValueBindingStrong || value.type != FcTypeString) break;
      const std::string name = String(value.u.s);
      if (!SameFamily(name, family) &&
          std::find(aliases.begin(), aliases.end(), name) == aliases.end()) {
        aliases.push_back(name);
      }
    }
    return aliases;
  }

  // Every face in fontconfig's order of preference for the family, style and the character
  // set's language; faces fontconfig leaves out of its order follow in list order.
  std::vector<size_t> Preferred(const std::string& family, int weight, bool italic,
                                Charset charset) const {
    std::vector<size_t> order;
    std::vector<bool> seen(entries_.size(), false);
    {
      const std::lock_guard lock(mutex_);
      const Pattern p(FcPatternCreate());
      if (!family.empty()) FcPatternAddString(p.get(), FC_FAMILY, Fc(family));
      FcPatternAddDouble(p.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
      FcPatternAddInteger(p.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
      if (charset == kSymbolCharset) {
        FcPatternAddBool(p.get(), FC_SYMBOL, FcTrue);
      } else if (const std::vector<const char*>* languages = LanguagesOf(charset)) {
        FcPatternAddString(p.get(), FC_LANG, reinterpret_cast<const FcChar8*>(languages->front()));
      }
      FcConfigSubstitute(config_.get(), p.get(), FcMatchPattern);
      FcDefaultSubstitute(p.get());
      FcResult result = FcResultNoMatch;
      const FontSet sorted(FcFontSort(config_.get(), p.get(), FcFalse, nullptr, &result));
      if (sorted) {
        for (int i = 0; i < sorted->nfont; ++i) {
          FcChar8* file = nullptr;
          int index = 0;
          if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
          FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
          const auto it = byFile_.find({String(file), index});
          if (it != byFile_.end() && !seen[it->second]) {
            seen[it->second] = true;
            order.push_back(it->second);
          }
        }
      }
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!seen[i]) order.push_back(i);
    }
    return order;
  }

  Config config_;
  std::shared_ptr<FreeTypeLibrary> library_;
  std::vector<Entry> entries_;
  std::map<std::pair<std::string, int>, size_t> byFile_;
  mutable std::mutex mutex_;  // fontconfig's matching on config_
};

}  // namespace

std::shared_ptr<const FontServices> SystemFontServices() {
  static std::mutex mutex;
  static std::shared_ptr<const FontServices> services;
  const std::lock_guard lock(mutex);
  if (!services) {
    Config config(FcInitLoadConfigAndFonts());
    if (!config) throw PlatformError("fontconfig could not load its configuration.");
    services = std::make_shared<FontconfigServices>(std::move(config));
  }
  return services;
}

std::unique_ptr<FontServices> FontServicesForFiles(
    const std::vector<std::filesystem::path>& paths) {
  // The machine's rules without its fonts: the configuration is loaded but its font folders are
  // never scanned, and the given files become the configuration's only fonts.
  Config config(FcInitLoadConfig());
  if (!config) throw PlatformError("fontconfig could not load its configuration.");
  std::vector<std::filesystem::path> seen;
  for (const std::filesystem::path& path : paths) {
    std::error_code error;
    const bool folder = std::filesystem::is_directory(path, error);
    if (!folder && !std::filesystem::is_regular_file(path, error)) {
      throw PlatformError("The font file or folder " + path.string() + " does not exist.");
    }
    // A path given twice adds nothing the second time, and that is no error.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
    seen.push_back(canonical);
    FcFontSet* fonts = FcConfigGetFonts(config.get(), FcSetApplication);
    const int before = fonts != nullptr ? fonts->nfont : 0;
    const FcBool added = folder ? FcConfigAppFontAddDir(config.get(), Fc(path.string()))
                                : FcConfigAppFontAddFile(config.get(), Fc(path.string()));
    fonts = FcConfigGetFonts(config.get(), FcSetApplication);
    const int after = fonts != nullptr ? fonts->nfont : 0;
    if (added != FcTrue || after == before) {
      throw PlatformError("The " + std::string(folder ? "folder " : "file ") + path.string() +
                          " holds no font that can be read.");
    }
  }
  return std::make_unique<FontconfigServices>(std::move(config));
}

}  // namespace platform
