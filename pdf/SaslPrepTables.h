// The Unicode 3.2 character data of SASLprep (RFC 4013 on RFC 3454), generated into
// SaslPrepTables.cpp by scripts/gen-saslprep-tables.py. Every list is sorted by code point.
#pragma once

#include <cstdint>
#include <span>

namespace pdf::saslprep {

// Code points first..last, both included.
struct Range {
  char32_t first;
  char32_t last;
};

struct CombiningClass {
  char32_t first;
  char32_t last;
  uint8_t value;
};

// The full compatibility decomposition of one code point: `length` code points of
// kDecompositionPool from `offset`. Hangul syllables are not listed (they decompose by rule).
struct Decomposition {
  char32_t codePoint;
  uint16_t offset;
  uint8_t length;
};

// Canonical composition joins `first` and `second` into `composite`; sorted by the pair.
struct Composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

extern const std::span<const Range> kMappedToNothing;  // B.1
extern const std::span<const Range> kNonAsciiSpace;    // C.1.2
extern const std::span<const Range> kProhibited;       // C.1.2 to C.9
extern const std::span<const Range> kUnassigned;       // A.1
extern const std::span<const Range> kRightToLeft;      // D.1
extern const std::span<const Range> kLeftToRight;      // D.2
extern const std::span<const CombiningClass> kCombiningClass;
extern const std::span<const Decomposition> kDecomposition;
extern const std::span<const char32_t> kDecompositionPool;
extern const std::span<const Composition> kComposition;

}  // namespace pdf::saslprep
