// One page of a document being generated: its geometry, its content operators (kept as the text
// of the content stream until the page is written), the resources it uses, and its recording
// canvas.
//
// Callers give positions in document units (1/Resolution inch, origin top-left, y downward);
// content is written in points with the origin bottom-left and y upward.
#pragma once

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "photoleaf/pdf/Types.h"
#include "photoleaf/platform/Metafile.h"

namespace pdf {

class TPDFDocument;
class TPDFImage;
class TPDFCustomAnnotation;
class TPDFActionAnnotation;
class TEMWParser;
class TPDFFont;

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

// A coloured tiling pattern (PDF pattern type 1, paint type 1): one cell of `xStep` x `yStep`
// pattern units drawn by the operator lines of `content`, repeated without gaps. `matrix` maps
// pattern space to the page's default space in points, so the tiles keep their place on the page
// whatever the transformation in force where the pattern fills.
struct TTilingPattern {
  std::vector<std::string> content;
  double xStep = 8;
  double yStep = 8;
  TImageMatrix matrix;
  bool operator==(const TTilingPattern&) const = default;
};

// The parameters of a graphics state dictionary (/ExtGState) a page can switch to: constant
// opacity of fills and strokes, and the blend mode by its PDF name ("Normal", "Multiply", ...).
struct TGraphicsState {
  double fillAlpha = 1;
  double strokeAlpha = 1;
  std::string blendMode = "Normal";
  bool operator==(const TGraphicsState&) const = default;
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
  // Appends one line of operators. Raises when the page has already been written, since anything
  // added then would never reach the file.
  void AppendOperator(std::string_view line);
  void BeginText();
  void EndText();
  void GStateSave();
  void GStateRestore();
  // The content so far as its operator lines, each without its line end. Made from the stored
  // text (and what of it is already compressed) on every call, for tests and inspection; a line
  // given with a CR LF inside reads back as two.
  std::vector<std::string> Content() const;
  // The size in bytes of the content text so far (every line followed by CR LF).
  size_t ContentSize() const;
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

  // ---- paths in points (PDF user space, y upward); they leave PathStarted as it is ------------
  // Every drawing operation closes an open text object first. Numbers that are not finite, or
  // beyond what a PDF reader can hold, are refused before anything is appended.
  void PtMoveTo(double x, double y);
  void PtLineTo(double x, double y);
  void PtCurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void PtRectangle(double x, double y, double w, double h);
  // The ellipse inscribed in the box (x1, y1)-(x2, y2): four cubic segments, starting and ending
  // at the middle of the x2 side; no closing operator.
  void PtEllipse(double x1, double y1, double x2, double y2);
  // The part of the ellipse in the box from parameter angle startAngle to endAngle (degrees),
  // running clockwise on the page as the angle grows; segments of at most 90 degrees after one
  // move. Equal angles give a move and a line to the start point, and the sweep is
  // never more than one turn. Returns the start point.
  TPDFPoint PtArcByAngles(double x1, double y1, double x2, double y2, double startAngle,
                          double endAngle);
  // The same with the angles given as the directions of two radial points (x3, y3) and
  // (x4, y4); two equal directions draw the whole ellipse.
  TPDFPoint PtArc(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                  double y4);
  // PtArc, then the two radii to the centre of the box, so that filling gives the sector.
  void PtPie(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
             double y4);

  // ---- paths in document units (x right, y down); all but Pie mark a path as started -----------
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // The rectangle with corners (x1, y1) and (x2, y2), given in any order.
  void Rectangle(double x1, double y1, double x2, double y2);
  void Ellipse(double x1, double y1, double x2, double y2);
  // The arc from startAngle to endAngle, degrees counter-clockwise on the page from the x axis.
  // It is drawn the other way round, from the end angle clockwise, and the point returned (in
  // document units) is where drawing begins: the point of endAngle.
  TPDFPoint ArcByAngles(double x1, double y1, double x2, double y2, double startAngle,
                        double endAngle);
  // The arc running counter-clockwise on the page from the direction of (x3, y3) to that of
  // (x4, y4), as in Windows GDI. It is drawn clockwise from the (x4, y4) end, and that point of
  // the ellipse is returned, in document units.
  TPDFPoint Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                double y4);
  // The sector bounded by Arc and the two radii. Does not mark a path as started.
  void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
  // A closed rectangle whose corners are quarters of an ellipse x3 wide and y3 high; a corner
  // ellipse larger than the rectangle is cut to the rectangle's size, as GDI does.
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);

  // ---- painting and clipping ------------------------------------------------------------------
  void ClosePath();        // h
  void NewPath();          // n
  void Fill();             // f
  void EoFill();           // f*
  void Stroke();           // S
  void FillAndStroke();    // B
  void EoFillAndStroke();  // B*
  // Intersects the clip with the current path (nonzero rule); writes nothing when no path was
  // started through the document-unit operations. Follow it with NewPath or a painting operator.
  void Clip();
  bool PathStarted() const { return pathStarted_; }

  // ---- line style and colour ------------------------------------------------------------------
  void SetLineWidth(double width);  // document units; written every time
  void SetLineCap(int cap);         // 0 butt, 1 round, 2 projecting square
  void SetLineJoin(int join);       // 0 miter, 1 round, 2 bevel
  // The complete dash operand, such as "[3 1] 0"; written only when it differs from the last one.
  void SetDash(const std::string& pattern);
  void NoDash();
  const std::string& DashPattern() const { return dashPattern_; }
  // Components from 0 to 1, written as given.
  void SetRGBFillColor(double r, double g, double b);
  void SetRGBStrokeColor(double r, double g, double b);

  // ---- patterns and graphics states -------------------------------------------------------------
  // Registers the pattern with this page (once: an equal one gives the same name) and returns
  // its resource name, "P0", "P1", ...; the pattern is written with the page.
  std::string UsePattern(const TTilingPattern& pattern);
  // Fills with the named pattern from now on ("/Pattern cs /P0 scn"); a later SetRGBFillColor
  // returns to plain colour.
  void SetFillPattern(const std::string& name);
  // Registers the graphics state with this page (once for equal parameters) and returns its
  // resource name, "GS0", "GS1", .... Alphas outside 0..1 are refused ("Out of range").
  std::string UseGraphicsState(const TGraphicsState& state);
  // Switches to the named graphics state ("/GS0 gs"); it lasts until the enclosing "Q".
  void SetGraphicsState(const std::string& name);
  int PatternCount() const { return static_cast<int>(patterns_.size()); }

  // ---- transformations (points) ---------------------------------------------------------------
  void Concat(double a, double b, double c, double d, double e, double f);
  void Translate(double x, double y);
  void Rotate(double angle);  // degrees, counter-clockwise in PDF user space

  // ---- text ----------------------------------------------------------------------------------
  // The font request; it takes effect at the next text output. Style bits: bold 1, italic 2,
  // underline 4, strike-out 8. Charset is the character set of single-byte text (0: WinAnsi; 1:
  // the system's default).
  void SetActiveFont(const std::string& name, uint8_t style, double size, uint8_t charset = 0);
  const std::string& FontName() const { return fontName_; }
  uint8_t FontStyle() const { return fontStyle_; }
  double FontSize() const { return fontSize_; }
  uint8_t FontCharset() const { return fontCharset_; }
  bool UnicodeMode() const { return unicodeMode_; }
  TPDFFont* SelectedFont() const { return selectedFont_; }
  const std::vector<TPDFFont*>& UsedFonts() const { return usedFonts_; }
  // Makes the requested font (its single-byte or its Unicode variant) current with "Tf".
  void SelectFont(bool unicode);
  // Opens text at the baseline origin (x, y) in points, turned by `angle` degrees.
  void BeginTextAt(double x, double y, double angle);
  // Spacing is kept in text-space units (multiples of the font size), as Tc and Tw take it; the
  // document-unit forms convert at the font size in force, so a later change of size scales the
  // spacing with the glyphs.
  void PtSetCharSpacing(double value);
  void SetCharSpacing(double documentUnits);
  void SetWordSpacing(double documentUnits);
  void SetHorizontalScaling(double percent);
  double CharSpacing() const { return charSpacing_; }
  double WordSpacing() const { return wordSpacing_; }
  double HorizontalScaling() const { return horizontalScaling_; }
  bool BaselineMode() const { return baselineMode_; }
  void SetBaselineMode(bool value) { baselineMode_ = value; }

  // Text at the current text position. Single-byte text is in the character set FontCharset;
  // wide text is UTF-16; glyphs are glyph numbers of the Unicode font. Widths are advances in
  // text-space units (1 = the font size), one per character or glyph; an empty span for glyphs
  // means "no widths". A widths array shorter than its text is refused ("Out of range").
  void ShowText(std::string_view text);
  void ShowWideText(std::u16string_view text);
  void ShowTextWidths(std::string_view text, std::span<const float> widths);
  void ShowWideTextWidths(std::u16string_view text, std::span<const float> widths);
  void ShowGlyphs(std::span<const uint16_t> glyphs, std::span<const float> widths = {});

  // The same at a baseline origin in points.
  void PtTextOut(std::string_view text, double x, double y, double angle);
  void PtWideTextOut(std::u16string_view text, double x, double y, double angle);
  void PtTextOutWidths(std::string_view text, double x, double y, double angle,
                       std::span<const float> widths);
  void PtWideTextOutWidths(std::u16string_view text, double x, double y, double angle,
                           std::span<const float> widths);
  void PtGlyphsOut(std::span<const uint16_t> glyphs, double x, double y, double angle,
                   std::span<const float> widths = {});

  // In document units: (x, y) is the top-left of the text (its baseline in BaselineMode), widths
  // are document units. Horizontal text gets links over the web and mail addresses it holds when
  // the document's AutoCreateURL is on.
  void TextOut(std::string_view text, double x, double y, double angle = 0);
  void WideTextOut(std::u16string_view text, double x, double y, double angle = 0);
  void ExtTextOut(std::string_view text, double x, double y, double angle,
                  std::span<const float> widths);
  void WideExtTextOut(std::u16string_view text, double x, double y, double angle,
                      std::span<const float> widths);
  void GlyphsOut(std::span<const uint16_t> glyphs, double x, double y, double angle,
                 std::span<const float> widths = {});

  // Measuring with the current request and text state.
  double TextWidth(std::string_view text);            // points
  double WideTextWidth(std::u16string_view text);     // points
  double DocTextWidth(std::string_view text);         // document units
  double DocWideTextWidth(std::u16string_view text);  // document units
  double FontAscent();                                // points

  // ---- annotations ----------------------------------------------------------------------------
  // A link over `rect` (document units) that opens `url`, without a border: the annotation and
  // its URI action take two consecutive object numbers, the annotation's first. An empty URL is
  // refused ("URL cannot be empty") before anything is made.
  TPDFActionAnnotation& AddUrlLink(const TRect& rect, const std::string& url);
  int AnnotationCount() const { return static_cast<int>(annotations_.size()); }
  TPDFCustomAnnotation& Annotation(int index) const;
  TPDFDocument& Document() const { return document_; }
  // True once WritePage has run: the page's objects are in the file and it takes no more content.
  bool Written() const { return written_; }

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
  friend class TPDFCustomAnnotation;
  // The replay moves a path it has built behind the "q" of the clip made from it.
  friend class TEMWParser;
  // Numbers a newly made annotation and keeps it; the page frees its annotations.
  void AdoptAnnotation(std::unique_ptr<TPDFCustomAnnotation> annotation);
  // Closes a text object and appends the lines of one drawing operation, each ended by CR LF.
  void AppendDrawing(std::string_view lines);
  // Appends content text as it is, then compresses what has grown old enough.
  void AppendContent(std::string_view text);
  // Compresses the content text but its last part when the document compresses its streams.
  void PackContent();
  // The content text from `offset` on, taken out of the page; what of it was compressed is
  // decompressed first.
  std::string TakeContentFrom(size_t offset);
  void RequireNotWritten() const;

  // Marks the image as used by this page and returns its resource name; raises "out of range"
  // for an index outside the document's image store.
  std::string UseImage(int imageIndex);
  void AssignObjectNumbers();
  void WriteResources();
  // The page's patterns as stream objects, and their entries in the resources.
  void WritePatterns();
  void WritePatternAndStateResources();
  void WriteContent();
  void WritePageDictionary();
  void RequireNotDrawing() const;
  // Sets the width or height from document units; a new value makes the size custom.
  void SetDimension(double& dimension, int documentUnits);
  void ResizeCanvas();
  // Text helpers.
  std::u16string ToUnicodeText(std::string_view text) const;
  TPDFFont& MeasureFont(bool unicode);
  double WidthFormula(double sum, int chars, int spaces) const;
  void DrawTextLines(double length);
  void PtRotatedRectangle(double x, double y, double w, double h, double angle);
  // Writes one run of wide text of one kind (WinAnsi or not) with the current font.
  void WriteWideRun(std::u16string_view run, bool winAnsi);
  void ShowWidthRuns(std::u16string_view text, std::span<const uint16_t> glyphs,
                     std::span<const float> widths);
  // Link detection over `lower` (the lower-cased low bytes), `original` giving the addresses;
  // `prefixWidth(i)` and `spanWidth(i, n)` measure in document units.
  template <typename PrefixWidth, typename SpanWidth>
  void DetectLinks(std::string_view original, double x, double y, double ascent,
                   PrefixWidth prefixWidth, SpanWidth spanWidth);

  TPDFDocument& document_;
  // The content stream's text: one line per operator group, each ended by CR LF. One buffer
  // rather than a string per line, which cost a heap block per line while a metafile replayed.
  // When the document compresses, all but the last part of a long content is compressed as the
  // page grows (packed_), so that a long replay holds its content about as small as the file
  // will; content_ is then the text after the packed part.
  std::string content_;
  struct PackedContent;
  std::unique_ptr<PackedContent> packed_;
  // Where an operation gathers its lines before appending them all, so that an operation that
  // fails adds none; kept to spare an allocation per operation.
  std::string pending_;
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
  std::vector<TTilingPattern> patterns_;
  std::vector<int> patternNumbers_;
  std::vector<TGraphicsState> graphicsStates_;
  bool pathStarted_ = false;
  std::string fontName_ = "Helvetica";
  uint8_t fontStyle_ = 0;
  double fontSize_ = 8;
  uint8_t fontCharset_ = 0;
  bool unicodeMode_ = false;
  TPDFFont* selectedFont_ = nullptr;
  std::vector<TPDFFont*> usedFonts_;
  double charSpacing_ = 0;
  double wordSpacing_ = 0;
  double horizontalScaling_ = 100;
  // Tc, Tw and Tz belong to the PDF graphics state: "Q" brings back the values of its "q".
  struct TextSpacing {
    double charSpacing = 0;
    double wordSpacing = 0;
    double horizontalScaling = 100;
  };
  std::vector<TextSpacing> savedSpacing_;
  double textOriginX_ = 0;
  double textOriginY_ = 0;
  double textAngle_ = 0;
  bool baselineMode_ = false;
  std::string dashPattern_ = "[] 0";
  bool written_ = false;
  std::vector<std::unique_ptr<TPDFCustomAnnotation>> annotations_;
  std::unique_ptr<platform::Metafile> metafile_;
  std::unique_ptr<platform::MetafileCanvas> canvas_;
};

}  // namespace pdf
