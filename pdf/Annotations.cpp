#include "photoleaf/pdf/Annotations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "Format.h"
#include "Resources.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"

namespace pdf {

namespace {

// Rounds a converted edge to whole points, halves to even (the floating-point environment's
// default rounding); refuses what a 32-bit integer cannot hold.
int RoundEdge(double points) {
  const double rounded = std::nearbyint(points);
  if (!std::isfinite(rounded) || rounded < std::numeric_limits<int32_t>::min() ||
      rounded > std::numeric_limits<int32_t>::max()) {
    throw TPDFException(pdfResources::kRectOutOfRange);
  }
  return static_cast<int>(rounded);
}

// A border array: numbers separated by spaces, optionally ending in one nested array of numbers
// (the dash array), such as "[0 0 1]", "[0 0 2 [3 2]]" or "[]". Nothing else may follow the
// "/Border" key, since the text is written as it is.
bool IsBorderArray(const std::string& text) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  int depth = 0;
  bool dashArraySeen = false;
  size_t numberStart = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool delimiter = c == '[' || c == ']' || c == ' ';
    if (!delimiter) {
      // Numbers stand inside the array, and nothing but its end follows the dash array.
      if (depth == 0 || (dashArraySeen && depth == 1)) return false;
      if (numberStart == std::string::npos) numberStart = i;
      continue;
    }
    if (numberStart != std::string::npos) {
      if (!IsPdfNumber(std::string_view(text).substr(numberStart, i - numberStart))) return false;
      numberStart = std::string::npos;
    }
    if (c == '[') {
      if (i > 0 && (depth != 1 || dashArraySeen)) return false;
      if (i > 0) dashArraySeen = true;
      ++depth;
    } else if (c == ']') {
      --depth;
      if (depth < 0 || (depth == 0 && i + 1 != text.size())) return false;
    }
  }
  return depth == 0;
}

// A URI is 7-bit ASCII (ISO 32000-1, 12.6.4.7; RFC 3986): control bytes, spaces, DEL and bytes
// beyond ASCII are percent-encoded, so UTF-8 text becomes the URI form of the same address.
std::string UriBytes(const std::string& url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

// ---- TPDFCustomAnnotation ----------------------------------------------------------------------

TPDFCustomAnnotation::TPDFCustomAnnotation(TPDFPage& page) : page_(page) {}

TPDFCustomAnnotation::~TPDFCustomAnnotation() = default;

TPDFPage& TPDFCustomAnnotation::RequireOwner(TPDFPage* page) {
  if (page == nullptr) throw TPDFException(pdfResources::kAnnotationOwner);
  page->RequireNotWritten();
  return *page;
}

void TPDFCustomAnnotation::Adopt(std::unique_ptr<TPDFCustomAnnotation> annotation) {
  annotation->page_.AdoptAnnotation(std::move(annotation));
}

void TPDFCustomAnnotation::SetRect(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // All four are converted before any is stored, so a refused rectangle changes nothing.
  const int newLeft = RoundEdge(page_.XToPoints(left));
  const int newTop = RoundEdge(page_.YToPoints(top));
  const int newBottom = RoundEdge(page_.YToPoints(bottom));
  const int newRight = RoundEdge(page_.XToPoints(right));
  left_ = newLeft;
  top_ = newTop;
  bottom_ = newBottom;
  right_ = newRight;
}

void TPDFCustomAnnotation::SetBorder(const std::string& border) {
  if (!IsBorderArray(border)) throw TPDFException(pdfResources::kInvalidBorder);
  border_ = border;
}

void TPDFCustomAnnotation::WriteCommonEntries(const char* subtype) {
  TPDFDocument& document = page_.Document();
  document.WriteLine("/Type /Annot");
  document.WriteLine(std::string("/Subtype /") + subtype);
  document.WriteLine("/Border " + border_);
  document.WriteLine("/F " + std::to_string(flags_ & 0x7F));
  const auto component = [this](int shift) {
    return FormatReal(static_cast<double>((color_ >> shift) & 0xFF) / 255);
  };
  document.WriteLine("/C [" + component(0) + " " + component(8) + " " + component(16) + " ]");
  document.WriteLine("/Rect [" + std::to_string(left_) + " " + std::to_string(bottom_) + " " +
                     std::to_string(right_) + " " + std::to_string(top_) + "]");
}

// ---- TPDFActionAnnotation ----------------------------------------------------------------------

TPDFActionAnnotation& TPDFActionAnnotation::Create(TPDFPage* page) {
  TPDFPage& owner = RequireOwner(page);
  return Attach(std::unique_ptr<TPDFActionAnnotation>(new TPDFActionAnnotation(owner)));
}

TPDFActionAnnotation& TPDFActionAnnotation::CreateUrlLink(TPDFPage* page, const TRect& rect,
                                                          const std::string& url) {
  TPDFPage& owner = RequireOwner(page);
  auto action = std::make_unique<TPDFURLAction>(url);
  std::unique_ptr<TPDFActionAnnotation> link(new TPDFActionAnnotation(owner));
  link->SetRect(rect);
  link->SetBorder("[]");
  TPDFActionAnnotation& attached = Attach(std::move(link));
  attached.SetAction(std::move(action));
  return attached;
}

void TPDFActionAnnotation::SetOwnedAction(std::unique_ptr<TPDFAction> action) {
  action_ = &Page().Document().RegisterAction(std::move(action));
}

void TPDFActionAnnotation::SetAction(TPDFAction& action) {
  Page().Document().RegisterAction(action);
  action_ = &action;
}

void TPDFActionAnnotation::WriteObject() {
  TPDFDocument& document = Page().Document();
  int number = ObjectNumber();
  document.StartObject(number);
  WriteCommonEntries("Link");
  if (action_ != nullptr) {
    document.WriteLine("/A " + std::to_string(action_->ObjectNumber()) + " 0 R");
  }
  document.EndDictionary();
  document.EndObject();
}

// ---- TPDFAction --------------------------------------------------------------------------------

TPDFAction::~TPDFAction() {
  // Followers still kept here are freed one after the other, not by recursion, so a long chain
  // cannot exhaust the stack.
  std::unique_ptr<TPDFAction> next = std::move(ownedNext_);
  while (next) next = std::move(next->ownedNext_);
}

void TPDFAction::RequireNoLoop(const TPDFAction* next) const {
  for (const TPDFAction* step = next; step != nullptr; step = step->next_) {
    if (step == this) throw TPDFException(pdfResources::kActionLoop);
  }
}

void TPDFAction::SetNext(TPDFAction* next) {
  if (next != nullptr) {
    // Only an action the document keeps can be referred to without being owned here.
    if (next->document_ == nullptr || (document_ != nullptr && next->document_ != document_)) {
      throw TPDFException(pdfResources::kActionNotOwned);
    }
    RequireNoLoop(next);
  }
  next_ = next;
  ownedNext_.reset();
}

void TPDFAction::SetOwnedNext(std::unique_ptr<TPDFAction> next) {
  if (!next) throw std::invalid_argument("SetNext: no action given");
  RequireNoLoop(next.get());
  next_ = next.get();
  ownedNext_ = std::move(next);
}

void TPDFAction::WriteNext() {
  if (next_ != nullptr) {
    document_->WriteLine("/Next " + std::to_string(next_->objectNumber_) + " 0 R");
  }
}

// ---- TPDFURLAction -----------------------------------------------------------------------------

void TPDFURLAction::SetURL(const std::string& url) {
  if (url.empty()) throw TPDFException(pdfResources::kUrlEmpty);
  url_ = url;
}

void TPDFURLAction::WriteObject() {
  TPDFDocument& document = *Document();
  int number = ObjectNumber();
  document.StartObject(number);
  document.WriteLine("/S /URI /URI (" +
                     EscapeString(document.EncryptString(UriBytes(url_), number)) + ")");
  WriteNext();
  document.EndDictionary();
  document.EndObject();
}

// ---- TPDFActions -------------------------------------------------------------------------------

TPDFActions::~TPDFActions() = default;

int TPDFActions::Add(std::unique_ptr<TPDFAction> action) {
  if (!action) throw std::invalid_argument("TPDFActions::Add: no action given");
  action->document_ = &document_;
  actions_.push_back(std::move(action));
  return Count() - 1;
}

void TPDFActions::Clear() {
  actions_.clear();
}

int TPDFActions::IndexOf(const TPDFAction* action) const {
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (actions_[i].get() == action) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace pdf
