// Replays an enhanced metafile into a page's content: every drawing record becomes path,
// painting, clipping, line-style and colour operators of the page, so the drawing stays vector
// content. The parser mirrors the device-context state a GDI replay would keep (mapping, world
// transform, selected pen, brush and font, colours, save levels) itself, without a real device.
//
// Private to the writer; the page's ConvertCanvas is its user.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "photoleaf/pdf/Types.h"
#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/EmfReader.h"
#include "photoleaf/platform/EmfTypes.h"
#include "photoleaf/platform/Fonts.h"

namespace pdf {

class TPDFPage;
struct TImageMatrix;

class TEMWParser {
 public:
  // Document units per pixel of the document's reference device are fixed here.
  explicit TEMWParser(TPDFPage& page);
  ~TEMWParser();
  TEMWParser(const TEMWParser&) = delete;
  TEMWParser& operator=(const TEMWParser&) = delete;

  // The metafile to play. The bytes must outlive the parser; a buffer that is not an enhanced
  // metafile, or whose header or record chain lies about its sizes, raises platform::PlatformError.
  void SetMetafile(std::span<const uint8_t> bytes);

  // Width and height of the drawing in document units, from the header's bounds; 0 x 0 before
  // SetMetafile.
  void GetExtent(int& width, int& height) const;

  // Appends the operators of every record to the page. A record that does not fit inside itself,
  // or whose numbers the page refuses, is skipped and the next one follows.
  void Play();

  int RecordCount() const { return recordCount_; }

  // Pixels per inch of a metafile's reference device from its size in pixels and in millimetres
  // or micrometres (0 when absent), 96 when neither is given. Those sizes are rounded, so a
  // density within that rounding of a whole number is taken to be that number.
  static double Density(int32_t pixels, int32_t millimeters, int32_t micrometers);

 private:
  struct PenObject {
    uint32_t style = 0;
    int32_t width = 0;
    platform::ColorRef color = 0;
    // A geometric pen (EXTCREATEPEN) keeps its style at any width, and has its own end caps and
    // joins as PDF numbers them (J and j); `dashes` are its user style's lengths, logical units.
    bool geometric = false;
    int cap = 1;
    int join = 0;
    std::vector<uint32_t> dashes;
  };
  struct BrushObject {
    uint32_t style = 0;
    platform::ColorRef color = 0;
    uint32_t hatch = 0;  // with style 2 (hatched): HS_HORIZONTAL .. HS_DIAGCROSS
    // A pattern brush's picture; a one-bit `mono` one is drawn in the text and background
    // colours.
    std::shared_ptr<const platform::Bitmap> picture = nullptr;
    bool mono = false;
  };
  struct FontObject {
    platform::EmfFont font;
  };
  using Object = std::variant<std::monostate, PenObject, BrushObject, FontObject>;

  // What a saved device context gives back on restore.
  struct DcState {
    uint32_t mapMode = 1;
    platform::PointL windowOrg, viewportOrg;
    platform::SizeL windowExt{1, 1}, viewportExt{1, 1};
    bool bkOpaque = true;
    platform::ColorRef textColor = 0;
    platform::ColorRef bkColor = 0xFFFFFF;
    bool evenOdd = true;
    uint32_t textAlign = 0;
    bool arcCounterClockwise = true;
    PenObject pen;                   // the black pen
    BrushObject brush{0, 0xFFFFFF};  // the white brush
    platform::EmfFont font;
    platform::XForm transform;
    platform::PointL brushOrg;  // device pixels
  };

  void Reset();
  void Handle(const platform::EmfRecord& record);

  // ---- coordinates ----
  double TransformX(double x) const;
  double TransformY(double y) const;
  double DeviceX(double x) const { return x * scaleX_; }
  double DeviceY(double y) const { return y * scaleY_; }
  double MapScaleX() const;
  double MapScaleY() const;
  double RatioX() const;
  double RatioY() const;
  void ReadTransform();
  // A logical point through the whole world transform, rotation and shear included, and the
  // mapping: document units. Equal to (TransformX (x), TransformY (y)) when nothing turns.
  TPDFPoint Map(double x, double y) const;
  TPDFPoint Map(platform::PointL p) const { return Map(p.x, p.y); }
  // The world transform turns or shears, so shapes must be drawn through Map point by point.
  bool Turned() const { return dc_.transform.eM12 != 0 || dc_.transform.eM21 != 0; }
  // How much the world transform enlarges a width.
  double WorldScale() const;
  // Under a turning world transform: a logical direction of text (x along the baseline, y down
  // across it) through the world transform and the mapping, in document units per logical unit.
  // The map mode's own flips are undone first, so that turned text reads as unturned text does.
  TPDFPoint TextAxis(double x, double y) const;
  void MapMoveTo(double x, double y);
  void MapLineTo(double x, double y);
  // The ellipse arc around (cx, cy) with radii rx, ry (logical units) from parameter angle
  // `start` by `sweep` radians, counter-clockwise on the screen for a positive sweep; every
  // Bézier point mapped. Begins with a move, or a line from the current point.
  void MappedArc(double cx, double cy, double rx, double ry, double start, double sweep, bool move);
  // Rectangle, ellipse, rounded rectangle and arc shapes under a turning world transform.
  void TurnedShape(const platform::EmfRecord& record, uint32_t type);
  // The destination rectangle of a picture record as a path.
  void DestinationPath(const platform::EmfBlt& blt);

  // ---- colours and painting ----
  static platform::ColorRef Resolve(platform::ColorRef color);
  void WriteFill(platform::ColorRef color);
  void WriteStroke(platform::ColorRef color);
  void UseBrushColor(bool force);
  // The tiling pattern of the selected hatched brush over the current background.
  std::string HatchPattern();
  // The tiling pattern of the selected pattern brush's picture.
  std::string PicturePattern();
  TImageMatrix BrushMatrix() const;
  // The brush fills through a pattern whose look depends on the colours of the context.
  bool PatternBrush() const { return brushHatch_ >= 0 || brushPicture_ != nullptr; }
  void CreatePatternBrush(const platform::EmfRecord& record);
  void UsePenColor();
  void TextModeOff();
  void PaintFilled();
  void PaintStroked();
  void PaintShape();

  // ---- objects ----
  void SelectObject(uint32_t index);
  void SelectStock(uint32_t index);
  void ApplyPen(const PenObject& pen);
  std::string GeometricDash(const PenObject& pen, double width) const;
  void UseCapAndJoin(int cap, int join);
  void ApplyBrush(const BrushObject& brush);
  void ApplyFont(const platform::EmfFont& font);
  void CreateObject(uint32_t index, Object object);

  // ---- state ----
  void RestoreDC(int32_t level);
  void OpenClip();
  void CloseClip();

  // ---- records ----
  void Poly(const platform::EmfRecord& record, uint32_t type);
  void PolyPoly(const platform::EmfRecord& record, bool polygon);
  void PolyDraw(const platform::EmfRecord& record, bool small);
  void Shape(const platform::EmfRecord& record, uint32_t type);
  void AngleArc(const platform::EmfRecord& record);
  void ArcTo(const platform::EmfRecord& record);
  void SetPixel(const platform::EmfRecord& record);
  void FillRegion(const platform::EmfRecord& record);
  void ClipRegion(const platform::EmfRecord& record);
  void ClipToPath();
  void IntersectClip(const platform::EmfRecord& record);

  // ---- text (MetafileText.cpp) ----
  // The face of the current logical font, opened for measuring, with its metrics in logical units.
  struct TextFace {
    platform::EmfFont font;  // the logical font measured
    std::optional<platform::ScaledFont> face;
    double unit = 1;  // logical units per pixel of `face`
    double ascent = 0;
    double descent = 0;
    double em = 0;
    // The logical font's width as a stretch of its natural proportions, 1 without a width.
    double stretch = 1;

    double Width(std::u16string_view text) const;  // logical units of a line of text
    double GlyphsWidth(std::u16string_view glyphs) const;
  };
  const TextFace& MeasureFont();
  void ResetTextState();  // the page's text spacing and scaling, at the start and end of a replay
  void SetTextAlign(uint32_t value);
  void UseTextColor();
  void UseBkColor();
  void SelectTextFont();
  double FontSizePoints();
  void Text(const platform::EmfRecord& record);
  // Shows text (glyph numbers when `glyphs`) with its advances in logical units (none: the
  // font's own) at the reference point, aligned as the device context says.
  void ShowText(std::u16string shown, std::vector<double> dx, bool glyphs,
                platform::PointL reference);
  // Text under a turning world transform, from the baseline's start (document units): a text
  // matrix that carries the whole turn, shear and scale; `advances` in logical units, or none.
  void ShowTurnedText(std::u16string_view shown, std::span<const double> advances, bool glyphs,
                      TPDFPoint start, TPDFPoint along, TPDFPoint down, double em);
  // The logical font's em height in logical units.
  double FontEmLogical();
  // The opaque box and the clipping rectangle of a text record; Close undoes what Open opened.
  struct TextBox {
    bool opened = false;  // a "q" holds the text's clip
    platform::ColorRef fill = 0;
  };
  TextBox OpenTextBox(const platform::EmfText& text, size_t count);
  void CloseTextBox(const TextBox& box);
  void Picture(const platform::EmfRecord& record, uint32_t type);
  // What a picture record asks beyond placing the picture: a soft mask (alpha, one byte per
  // pixel), a colour left out, a stencil whose set pixels are left out, a constant opacity, and
  // the blend mode that stands for a raster operation.
  struct PictureEffects {
    std::vector<uint8_t> alpha;
    int transparent = -1;
    std::optional<platform::Bitmap> stencil;
    double opacity = 1;
    std::string blend = "Normal";
  };
  void PlacePicture(const platform::Bitmap& bitmap, double x, double y, double w, double h,
                    const PictureEffects& effects);
  void FillDestination(const platform::EmfBlt& blt, bool brush);
  enum class RasterFill { kBlack, kWhite, kBrush };
  void FillRaster(const platform::EmfBlt& blt, const char* blend, RasterFill fill);
  void AlphaBlend(const platform::EmfBlt& blt);
  void PaintBackdrop();

  TPDFPage& page_;
  std::unique_ptr<platform::EmfReader> reader_;
  double scaleX_ = 1;
  double scaleY_ = 1;
  double densityX_ = 96;  // the metafile's own pixels per inch, for the metric map modes
  double densityY_ = 96;

  DcState dc_;
  std::vector<DcState> saved_;
  bool windowScaled_ = false;
  bool viewportScaled_ = false;
  double worldM11_ = 1;
  double worldM22_ = 1;
  bool turnedText_ = false;  // the world transform turned or sheared when the font was chosen
  platform::PointL position_;
  bool inPath_ = false;
  bool textMode_ = false;
  platform::ColorRef fillColor_ = 0;
  platform::ColorRef penColor_ = 0;
  uint32_t penStyle_ = 0;
  static constexpr uint32_t kGeometricStyle = 0x100;
  double lineWidth_ = 0;
  platform::ColorRef brushColor_ = 0;
  int brushHatch_ = -1;  // the hatch style of the selected brush; -1 for a solid one
  std::shared_ptr<const platform::Bitmap> brushPicture_;  // of a selected pattern brush
  bool brushMono_ = false;
  std::string fillPattern_;  // the pattern the PDF fill holds instead of fillColor_, if any
  bool nullBrush_ = false;
  platform::EmfFont currentFont_;
  bool stateDirty_ = true;
  bool clipActive_ = false;
  bool clipIsRect_ = false;
  double clipRect_[4] = {0, 0, 0, 0};
  std::string dashAtClip_;
  int lineCap_ = 1;  // what the page's content last set
  int lineJoin_ = 0;
  int capAtClip_ = 1;
  int joinAtClip_ = 0;
  size_t pathStart_ = SIZE_MAX;  // where the open path bracket starts in the page's content text
  size_t playStart_ = 0;         // where this replay starts in the page's content text
  // Under a turning world transform: the picture's top-left, top-right and bottom-left corners.
  std::optional<std::array<TPDFPoint, 3>> pictureCorners_;
  bool backdropPainted_ = false;
  std::vector<Object> handles_;
  int recordCount_ = 0;
  std::unique_ptr<TextFace> textFace_;  // kept while the logical font stays the same
};

}  // namespace pdf
