// One page of a document being generated: its geometry, its content operators (kept as text
// lines until the page is written), the resources it uses, and its recording canvas.
//
// Callers give positions in document units (1/Resolution inch, origin top-left, y downward);
// content is written in points with the origin bottom-left and y upward.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "photoleaf/platform/Metafile.h"

namespace pdf {

class TPDFDocument;
class TPDFImage;

// A full placement matrix in points (PDF's "a b c d e f cm"): the picture's unit square, (0, 0)
// its bottom-left corner and (1, 1) its top-right, is mapped to (a u + c v + e, b u + d v + f).
struct TImageMatrix {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double e = 0;
  double f = 0;
  bool operator==(const TImageMatrix&) const = default;
};

class TPDFPage {
 public:
  explicit TPDFPage(TPDFDocument& document);
  ~TPDFPage();
  TPDFPage(const TPDFPage&) = delete;
  TPDFPage& operator=(const TPDFPage&) = delete;

  // ---- geometry (points); the setters raise "Page in progress" once drawing has started -------
  // Whole points, rounded when the size was set with fractions (SetExactSize).
  int Width() const { return static_cast<int>(std::lround(width_)); }
  int Height() const { return static_cast<int>(std::lround(height_)); }
  // The size the MediaBox states, fractions kept.
  double ExactWidth() const { return width_; }
  double ExactHeight() const { return height_; }
  int Size() const { return size_; }
  int Orientation() const { return orientation_; }
  int Rotation() const { return rotation_; }
  void SetWidth(int documentUnits);
  void SetHeight(int documentUnits);
  void SetSize(int size);
  // Sets the size in points with its fractions, for a page that must measure exactly what it
  // holds (a picture of 1001 pixels at 96 per inch is 750.75 points wide, A4 is 595.2756 points);
  // the MediaBox keeps four decimals. The size becomes custom (0). Raises "Out of range" for a
  // side that is not a positive finite number. PDF readers accept sides of 3 to 14400 points;
  // keeping within that is the caller's part.
  void SetExactSize(double width, double height);
  void SetOrientation(int orientation);  // 0 portrait, 1 landscape
  void SetRotation(int rotation);        // 0..3: none, 90, 180, 270 degrees
  double Scale() const { return scale_; }
  bool DrawingStarted() const { return drawingStarted_; }

  // ---- coordinate conversions (each marks drawing as started) ---------------------------------
  double XToPoints(double x);
  double YToPoints(double y);
  double XFromPoints(double x);
  double YFromPoints(double y);

  // ---- content primitives ---------------------------------------------------------------------
  void AppendOperator(const std::string& line) { content_.push_back(line); }
  void BeginText();
  void EndText();
  void GStateSave();
  void GStateRestore();
  const std::vector<std::string>& Content() const { return content_; }
  bool TextOpen() const { return textOpen_; }
  int StateDepth() const { return stateDepth_; }

  // ---- images ---------------------------------------------------------------------------------
  // Places picture `imageIndex` of the document's image store into the rectangle with top-left
  // corner (x, y) and size w x h in document units, turned by `angle` degrees counter-clockwise
  // about its bottom-left corner. Nothing happens when w or h is 0.
  void DrawImage(int imageIndex, double x, double y, double w, double h, double angle);
  // The same in points, (x, y) being the bottom-left corner in PDF user space.
  void PlaceImage(int imageIndex, double x, double y, double w, double h, double angle);
  // Places the picture through one matrix that may turn, mirror or shear it, for pictures that
  // must be shown otherwise than stored. Raises "out of range" for an unknown image, like the two
  // above; unlike them it draws also when the matrix is degenerate.
  void PlaceImageMatrix(int imageIndex, const TImageMatrix& matrix);
  bool UsesText() const { return usesText_; }
  bool UsesImageB() const { return usesImageB_; }
  bool UsesImageC() const { return usesImageC_; }
  const std::vector<TPDFImage*>& UsedImages() const { return usedImages_; }

  // ---- canvas ---------------------------------------------------------------------------------
  platform::MetafileCanvas* Canvas() const { return canvas_.get(); }
  void CreateCanvas();
  void ConvertCanvas();
  void DeleteCanvas();

  // ---- writing --------------------------------------------------------------------------------
  int ObjectNumber() const { return objectNumber_; }
  void WritePage();

  // State remembered to avoid redundant operators (text and graphics operators use them).
  bool FontChanged() const { return fontChanged_; }
  void SetFontChanged(bool value) { fontChanged_ = value; }

 private:
  // Marks the image as used by this page and returns its resource name; raises "out of range"
  // for an index outside the document's image store.
  std::string UseImage(int imageIndex);
  void AssignObjectNumbers();
  void WriteResources();
  void WriteContent();
  void WritePageDictionary();
  void RequireNotDrawing() const;
  // Sets the width or height from document units; a new value makes the size custom.
  void SetDimension(double& dimension, int documentUnits);
  void ResizeCanvas();
  std::string ContentText() const;

  TPDFDocument& document_;
  std::vector<std::string> content_;
  double scale_ = 1.0;
  double width_ = 595;
  double height_ = 842;
  int size_ = 2;
  int orientation_ = 0;
  int rotation_ = 0;
  int objectNumber_ = 0;
  int resourcesNumber_ = 0;
  int contentNumber_ = 0;
  bool drawingStarted_ = false;
  bool textOpen_ = false;
  int stateDepth_ = 0;
  bool fontChanged_ = true;
  int fontDepth_ = 0;
  bool usesText_ = false;
  bool usesImageB_ = false;
  bool usesImageC_ = false;
  std::vector<TPDFImage*> usedImages_;
  std::unique_ptr<platform::Metafile> metafile_;
  std::unique_ptr<platform::MetafileCanvas> canvas_;
};

}  // namespace pdf
