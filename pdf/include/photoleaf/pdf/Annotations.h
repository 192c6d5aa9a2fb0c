// Link annotations and the actions they run. An annotation belongs to its page and is written with
// it; an action belongs to the document's action list and is written once, after all pages, however
// many annotations (or other actions, through Next) refer to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "photoleaf/pdf/Types.h"

namespace pdf {

class TPDFDocument;
class TPDFPage;
class TPDFAction;

// The base of every annotation kind. Annotations are made through the Create function of their
// kind, which hands them to their page at once: the page numbers them and frees them.
class TPDFCustomAnnotation {
 public:
  virtual ~TPDFCustomAnnotation();
  TPDFCustomAnnotation(const TPDFCustomAnnotation&) = delete;
  TPDFCustomAnnotation& operator=(const TPDFCustomAnnotation&) = delete;

  TPDFPage& Page() const { return page_; }
  int ObjectNumber() const { return objectNumber_; }

  // The rectangle in PDF user space (whole points, y upward); Top is not below Bottom.
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Right() const { return right_; }
  int Bottom() const { return bottom_; }
  // Takes a rectangle in the page's document units (y downward, edges in any order) and converts
  // it with the page's conversions, rounding halves to even. Refused when a converted edge is not
  // a finite value that fits a 32-bit integer; the rectangle is then unchanged.
  void SetRect(int left, int top, int right, int bottom);
  void SetRect(const TRect& rect) { SetRect(rect.left, rect.top, rect.right, rect.bottom); }

  // Annotation flags (ISO 32000-1, 12.5.3); the low seven bits are written.
  uint8_t Flags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  // The border array, such as "[0 0 1]" (the default) or "[]" for none. Anything that is not an
  // array of numbers (with at most one nested dash array) is refused and the border kept.
  const std::string& Border() const { return border_; }
  void SetBorder(const std::string& border);
  // Red in the low byte, then green, then blue; the default 0x0000FFFF is yellow.
  uint32_t Color() const { return color_; }
  void SetColor(uint32_t color) { color_ = color; }

  // Writes the annotation's object; called by the page while it is written.
  virtual void WriteObject() = 0;

 protected:
  explicit TPDFCustomAnnotation(TPDFPage& page);

  // The page a new annotation goes to; raises "Annotation must have TPDFPage as owner" when
  // there is none, and refuses a page that has already been written.
  static TPDFPage& RequireOwner(TPDFPage* page);
  // Hands the annotation to its page, which numbers it and keeps it; returns it.
  template <typename T>
  static T& Attach(std::unique_ptr<T> annotation) {
    T& attached = *annotation;
    Adopt(std::move(annotation));
    return attached;
  }
  // The dictionary entries every annotation writes: type, border, flags, colour and rectangle.
  void WriteCommonEntries(const char* subtype);

 private:
  friend class TPDFPage;
  static void Adopt(std::unique_ptr<TPDFCustomAnnotation> annotation);

  TPDFPage& page_;
  int objectNumber_ = 0;
  int left_ = 0;
  int top_ = 0;
  int right_ = 0;
  int bottom_ = 0;
  uint8_t flags_ = 0;
  std::string border_ = "[0 0 1]";
  uint32_t color_ = 0x0000FFFF;
};

// A link annotation: clicking its rectangle runs an action.
class TPDFActionAnnotation : public TPDFCustomAnnotation {
 public:
  // Makes a link annotation on `page` (see RequireOwner for what is refused).
  static TPDFActionAnnotation& Create(TPDFPage* page);
  // A borderless link over `rect` (document units) that opens `url`: the annotation and then its
  // URI action are numbered. The address and the rectangle are checked first, so a refused link
  // leaves nothing behind ("URL cannot be empty").
  static TPDFActionAnnotation& CreateUrlLink(TPDFPage* page, const TRect& rect,
                                             const std::string& url);

  // None until set; a link without an action is written without "/A".
  TPDFAction* Action() const { return action_; }
  // Registers the action with the page's document (which takes it over) and links to it; returns
  // it. Raises "Generation PDF file not activated" when the document is not generating.
  template <typename T>
  T& SetAction(std::unique_ptr<T> action) {
    T& set = *action;
    SetOwnedAction(std::move(action));
    return set;
  }
  // Links to an action the document already holds (shared by several links).
  void SetAction(TPDFAction& action);

  void WriteObject() override;

 protected:
  explicit TPDFActionAnnotation(TPDFPage& page) : TPDFCustomAnnotation(page) {}

 private:
  void SetOwnedAction(std::unique_ptr<TPDFAction> action);
  TPDFAction* action_ = nullptr;
};

// The base of every action kind. A new action has no document and no number; the document's
// RegisterAction takes it over, sets both, and writes it after all pages.
class TPDFAction {
 public:
  TPDFAction() = default;
  virtual ~TPDFAction();
  TPDFAction(const TPDFAction&) = delete;
  TPDFAction& operator=(const TPDFAction&) = delete;

  TPDFDocument* Document() const { return document_; }
  int ObjectNumber() const { return objectNumber_; }

  // The action run after this one, or none.
  TPDFAction* Next() const { return next_; }
  // Follows with an action that the document already holds (registered), or with none.
  void SetNext(TPDFAction* next);
  // Follows with a new action, kept by this one until the document is written, when the
  // document takes it (and whatever follows it) over and numbers it before anything refers to it.
  template <typename T>
  T& SetNext(std::unique_ptr<T> next) {
    T& set = *next;
    SetOwnedNext(std::move(next));
    return set;
  }

  // Writes the action's object; called by the document after all pages.
  virtual void WriteObject() = 0;

 protected:
  // "/Next n 0 R" when another action follows.
  void WriteNext();

 private:
  friend class TPDFActions;
  friend class TPDFDocument;
  void SetOwnedNext(std::unique_ptr<TPDFAction> next);
  // Refuses a next action that would lead back to this one.
  void RequireNoLoop(const TPDFAction* next) const;

  TPDFDocument* document_ = nullptr;
  int objectNumber_ = 0;
  TPDFAction* next_ = nullptr;
  std::unique_ptr<TPDFAction> ownedNext_;  // next_ while the document has not taken it over
};

// An action that opens a web or mail address.
class TPDFURLAction : public TPDFAction {
 public:
  TPDFURLAction() = default;
  explicit TPDFURLAction(const std::string& url) { SetURL(url); }

  const std::string& URL() const { return url_; }
  // Raises "URL cannot be empty" for an empty address and keeps the old one.
  void SetURL(const std::string& url);

  // The address is written 7-bit clean, as a URI must be: bytes that are controls, spaces or
  // beyond ASCII are percent-encoded (UTF-8 text thus becomes its URI form), then the string is
  // encrypted for this object and escaped.
  void WriteObject() override;

 private:
  std::string url_;
};

// The document's owning list of actions, in the order they are written.
class TPDFActions {
 public:
  explicit TPDFActions(TPDFDocument& document) : document_(document) {}
  ~TPDFActions();
  TPDFActions(const TPDFActions&) = delete;
  TPDFActions& operator=(const TPDFActions&) = delete;

  // Takes the action over, sets its document and returns its index.
  int Add(std::unique_ptr<TPDFAction> action);
  void Clear();
  int Count() const { return static_cast<int>(actions_.size()); }
  TPDFAction& operator[](int index) const { return *actions_.at(static_cast<size_t>(index)); }
  int IndexOf(const TPDFAction* action) const;

 private:
  TPDFDocument& document_;
  std::vector<std::unique_ptr<TPDFAction>> actions_;
};

}  // namespace pdf
