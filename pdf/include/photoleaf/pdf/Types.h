// The enumerations, small set type and plain geometry values through which a document is
// configured and drawn on.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace pdf {

enum TCompressionType { ctNone, ctFlate };
enum TPageLayout { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
enum TPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum TPDFVersion { v13, v14, v15, v16, v17 };
// RC4 with a 40-bit key (security handler revision 2, PDF 1.3 on), RC4 with a 128-bit key
// (revision 3, PDF 1.4 on), or AES with a 256-bit key (revision 6, PDF 1.7 with Adobe extension
// level 8, as PDF 2.0 has it).
enum TPDFKeyLength { kl40, kl128, klAES256 };
enum TPDFCriptoOption {
  coPrint,
  coModifyStructure,
  coCopyInformation,
  coModifyAnnotation,
  coPrintHi,
  coFillAnnotation,
  coExtractInfo,
  coAssemble
};
enum TViewerPreference {
  vpHideToolBar,
  vpHideMenuBar,
  vpHideWindowUI,
  vpFitWindow,
  vpCenterWindow
};

// A set of enumeration members, iterated in the order of the enumeration.
template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E m : members) Include(m);
  }
  constexpr void Include(E m) { bits_ |= Bit(m); }
  constexpr void Exclude(E m) { bits_ &= ~Bit(m); }
  constexpr bool Contains(E m) const { return (bits_ & Bit(m)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint32_t Bit(E m) { return uint32_t{1} << static_cast<unsigned>(m); }
  uint32_t bits_ = 0;
};

using TPDFCtiptoOptions = TSet<TPDFCriptoOption>;
using TViewerPreferences = TSet<TViewerPreference>;

// An integer rectangle in a page's document units: x to the right and y downward from the page's
// top-left corner. The edges may be given in either order.
struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const TRect&) const = default;
};

// A point returned by the arc operations, in the units of the call that returned it.
struct TPDFPoint {
  double x = 0;
  double y = 0;
  bool operator==(const TPDFPoint&) const = default;
};

}  // namespace pdf
