#include "SaslPrep.h"

#include <algorithm>
#include <vector>

#include "SaslPrepTables.h"
#include "TextString.h"

namespace pdf {

namespace {

using namespace saslprep;

bool InRanges(std::span<const Range> ranges, char32_t cp) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                                   [](char32_t value, const Range& r) { return value < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

uint8_t CombiningClassOf(char32_t cp) {
  const auto it =
      std::upper_bound(kCombiningClass.begin(), kCombiningClass.end(), cp,
                       [](char32_t value, const CombiningClass& c) { return value < c.first; });
  if (it == kCombiningClass.begin() || cp > std::prev(it)->last) return 0;
  return std::prev(it)->value;
}

// Hangul syllables decompose and compose by rule (Unicode 3.2, section 3.12).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

void AppendDecomposition(char32_t cp, std::vector<char32_t>& out) {
  if (cp >= kSBase && cp < kSBase + kSCount) {
    const char32_t s = cp - kSBase;
    out.push_back(kLBase + s / kNCount);
    out.push_back(kVBase + (s % kNCount) / kTCount);
    if (s % kTCount != 0) out.push_back(kTBase + s % kTCount);
    return;
  }
  const auto it =
      std::lower_bound(kDecomposition.begin(), kDecomposition.end(), cp,
                       [](const Decomposition& d, char32_t value) { return d.codePoint < value; });
  if (it == kDecomposition.end() || it->codePoint != cp) {
    out.push_back(cp);
    return;
  }
  const auto full = kDecompositionPool.subspan(it->offset, it->length);
  out.insert(out.end(), full.begin(), full.end());
}

// The character canonical composition makes of the pair; 0 when there is none.
char32_t Compose(char32_t first, char32_t second) {
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase &&
      second < kVBase + kVCount) {
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  }
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 &&
      second > kTBase && second < kTBase + kTCount) {
    return first + (second - kTBase);
  }
  const auto it = std::lower_bound(kComposition.begin(), kComposition.end(),
                                   std::pair{first, second}, [](const Composition& c, auto pair) {
                                     return std::pair{c.first, c.second} < pair;
                                   });
  if (it == kComposition.end() || it->first != first || it->second != second) return 0;
  return it->composite;
}

// NFKC (Unicode Standard Annex #15): full compatibility decomposition, canonical ordering of
// combining marks, then canonical composition.
std::vector<char32_t> Nfkc(const std::vector<char32_t>& text) {
  std::vector<char32_t> d;
  d.reserve(text.size());
  for (char32_t cp : text) AppendDecomposition(cp, d);

  // Marks between two starters are put in order of their class; equal classes keep their order.
  for (size_t start = 0; start < d.size();) {
    if (CombiningClassOf(d[start]) == 0) {
      ++start;
      continue;
    }
    size_t end = start;
    while (end < d.size() && CombiningClassOf(d[end]) != 0) ++end;
    std::stable_sort(d.begin() + static_cast<std::ptrdiff_t>(start),
                     d.begin() + static_cast<std::ptrdiff_t>(end), [](char32_t a, char32_t b) {
                       return CombiningClassOf(a) < CombiningClassOf(b);
                     });
    start = end;
  }

  if (d.empty()) return d;
  // A character joins the last starter unless a character between them blocks it: one of class
  // 0, or of a class not below its own.
  size_t starter = 0;
  int lastClass = CombiningClassOf(d[0]) == 0 ? 0 : 256;
  size_t kept = 1;
  for (size_t i = 1; i < d.size(); ++i) {
    const char32_t cp = d[i];
    const int cls = CombiningClassOf(cp);
    const char32_t composite = Compose(d[starter], cp);
    if (composite != 0 && (lastClass < cls || lastClass == 0)) {
      d[starter] = composite;
      continue;
    }
    if (cls == 0) starter = kept;
    lastClass = cls;
    d[kept++] = cp;
  }
  d.resize(kept);
  return d;
}

}  // namespace

SaslPrepResult SaslPrep(std::string_view utf8) {
  SaslPrepResult result;
  const auto decoded = DecodeUtf8(utf8);
  if (!decoded) {
    result.fault = SaslPrepResult::Fault::kNotUtf8;
    return result;
  }

  // Mapping (RFC 4013, 2.1): a character in both lists (U+200B) is dropped.
  std::vector<char32_t> mapped;
  mapped.reserve(decoded->size());
  for (char32_t cp : *decoded) {
    if (InRanges(kMappedToNothing, cp)) continue;
    mapped.push_back(InRanges(kNonAsciiSpace, cp) ? U' ' : cp);
  }

  const std::vector<char32_t> normal = Nfkc(mapped);

  for (char32_t cp : normal) {
    if (InRanges(kProhibited, cp)) {
      result.fault = SaslPrepResult::Fault::kProhibited;
      result.character = cp;
      return result;
    }
    if (InRanges(kUnassigned, cp)) {
      result.fault = SaslPrepResult::Fault::kUnassigned;
      result.character = cp;
      return result;
    }
  }

  // Right-to-left text holds no left-to-right character and starts and ends right-to-left.
  const auto rightToLeft = [](char32_t cp) { return InRanges(kRightToLeft, cp); };
  if (std::any_of(normal.begin(), normal.end(), rightToLeft)) {
    const auto leftToRight = std::find_if(normal.begin(), normal.end(),
                                          [](char32_t cp) { return InRanges(kLeftToRight, cp); });
    const char32_t culprit = leftToRight != normal.end()    ? *leftToRight
                             : !rightToLeft(normal.front()) ? normal.front()
                             : !rightToLeft(normal.back())  ? normal.back()
                                                            : 0;
    if (culprit != 0) {
      result.fault = SaslPrepResult::Fault::kMixedDirections;
      result.character = culprit;
      return result;
    }
  }

  for (char32_t cp : normal) result.prepared += EncodeUtf8(cp);
  return result;
}

}  // namespace pdf
