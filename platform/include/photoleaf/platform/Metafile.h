// A recorded drawing and the canvas that records it. A page owns one of each while it is open;
// when the page is finished the recording is replayed into the page's content.
//
// The recording is a real enhanced metafile (EMF) kept in memory: the canvas writes one record
// per drawing call, in order, and closing the canvas puts the header (bounds of what was drawn,
// frame, reference device, object table size, record and byte counts) in front and the
// end-of-file record behind. The bytes can be read back with EmfReader or saved as an .emf file
// that other programs open.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "photoleaf/platform/Dib.h"
#include "photoleaf/platform/EmfTypes.h"
#include "photoleaf/platform/ReferenceDevice.h"

namespace platform {

class Metafile {
 public:
  // An empty recording: a header and an end-of-file record, nothing drawn.
  Metafile();

  // The drawing surface in pixels of the reference device; sets the header's frame.
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int pixels) { width_ = pixels; }
  void SetHeight(int pixels) { height_ = pixels; }

  // Bounds of everything drawn, inclusive, in device pixels; right < left when nothing was drawn.
  RectL Bounds() const { return bounds_; }
  bool IsEmpty() const { return bounds_.right < bounds_.left || bounds_.bottom < bounds_.top; }

  // The whole metafile as last closed by a canvas.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  friend class MetafileCanvas;
  int width_ = 0;
  int height_ = 0;
  RectL bounds_{0, 0, -1, -1};
  std::vector<uint8_t> bytes_;
};

// ---- drawing objects ----------------------------------------------------------------------------

// A slot in the metafile's object table, given out by the Create* calls.
struct ObjectHandle {
  uint32_t index = 0;
  bool operator==(const ObjectHandle&) const = default;
};

struct Pen {
  PenStyle style = PenStyle::kSolid;
  int32_t width = 0;  // logical units; 0 is one device pixel
  ColorRef color = 0;
  LineCap cap = LineCap::kRound;
  LineJoin join = LineJoin::kRound;
  std::vector<uint32_t> dashes;  // with PenStyle::kUserStyle: dash and gap lengths
};

struct Brush {
  BrushStyle style = BrushStyle::kSolid;
  ColorRef color = 0;
  HatchStyle hatch = HatchStyle::kHorizontal;  // with BrushStyle::kHatched
};

struct Font {
  int32_t height = 0;       // negative: character height; positive: cell height; 0: default
  int32_t width = 0;        // 0: the face's own proportions
  int32_t escapement = 0;   // tenths of a degree
  int32_t orientation = 0;  // tenths of a degree
  int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  uint8_t charSet = 1;  // DEFAULT_CHARSET
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::u16string faceName;  // at most 31 code units are kept
};

// Records GDI-style drawing as EMF records with the densities of a reference device. Coordinates
// are logical units, mapped to device pixels by the map mode, window, viewport and world transform
// set on the canvas, exactly as the replay will map them; the canvas follows that mapping to keep
// the header's bounds. The recording is closed into the metafile when the canvas is destroyed (or
// by Close); a canvas created on a metafile that already holds a recording carries it on, with the
// earlier drawing's state kept apart by a save and restore around it.
//
// Misuse (an unknown object handle, drawing after Close) throws PlatformError and records nothing.
class MetafileCanvas {
 public:
  MetafileCanvas(Metafile& metafile, const ReferenceDevice& device);
  ~MetafileCanvas();
  MetafileCanvas(const MetafileCanvas&) = delete;
  MetafileCanvas& operator=(const MetafileCanvas&) = delete;

  const ReferenceDevice& Device() const { return device_; }
  Metafile& Target() { return metafile_; }

  // The recorder's inner state; opaque to callers.
  class Impl;

  // Ends the recording and writes it into the metafile. Called by the destructor when not before.
  void Close();

  // ---- objects: CREATEPEN / EXTCREATEPEN, CREATEBRUSHINDIRECT, EXTCREATEFONTINDIRECTW ----
  // A pen with the default caps and joins, a cosmetic width and a standard style is written as
  // CREATEPEN, any other as a geometric EXTCREATEPEN.
  ObjectHandle CreatePen(const Pen& pen);
  ObjectHandle CreateBrush(const Brush& brush);
  ObjectHandle CreateFont(const Font& font);
  // A brush that tiles the bitmap from the device's origin (CREATEDIBPATTERNBRUSHPT), in the
  // bitmap's own colours.
  ObjectHandle CreatePatternBrush(const Dib& dib);
  void SelectObject(ObjectHandle object);
  void SelectStockObject(StockObject object);
  // Frees the slot for later objects; the handle must not be used again.
  void DeleteObject(ObjectHandle object);

  // ---- state ----
  void SaveDC();
  // A negative level counts back from the latest save (-1 the latest); a positive one is absolute.
  void RestoreDC(int32_t level = -1);
  void SetMapMode(MapMode mode);
  void SetWindowOrg(int32_t x, int32_t y);
  void SetWindowExt(int32_t cx, int32_t cy);
  void SetViewportOrg(int32_t x, int32_t y);
  void SetViewportExt(int32_t cx, int32_t cy);
  void ScaleViewportExt(int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom);
  void ScaleWindowExt(int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom);
  void SetWorldTransform(const XForm& transform);
  void ModifyWorldTransform(const XForm& transform, TransformMode mode);
  void SetBkMode(BackgroundMode mode);
  void SetBkColor(ColorRef color);
  void SetTextColor(ColorRef color);
  void SetTextAlign(uint32_t align);  // kTextAlign* bits
  void SetPolyFillMode(PolyFillMode mode);
  void SetRop2(uint32_t mix);  // R2_* values, 13 (R2_COPYPEN) by default
  void SetStretchBltMode(uint32_t mode);
  void SetMiterLimit(uint32_t limit);
  // Where the tiles of hatched and pattern brushes start, in device pixels (SETBRUSHORGEX).
  void SetBrushOrg(int32_t x, int32_t y);
  void SetArcDirection(ArcDirection direction);

  // ---- lines and shapes ----
  // The point lists are written in the 16-bit record forms when every point fits 16 bits.
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  void Polyline(std::span<const PointL> points);
  void PolylineTo(std::span<const PointL> points);
  void Polygon(std::span<const PointL> points);
  void PolyPolyline(std::span<const PointL> points, std::span<const uint32_t> counts);
  void PolyPolygon(std::span<const PointL> points, std::span<const uint32_t> counts);
  void PolyBezier(std::span<const PointL> points);    // 1 + 3n points
  void PolyBezierTo(std::span<const PointL> points);  // 3n points
  void PolyDraw(std::span<const PointL> points, std::span<const uint8_t> types);
  void Rectangle(const RectL& box);
  void RoundRect(const RectL& box, SizeL corner);
  void Ellipse(const RectL& box);
  void Arc(const RectL& box, PointL start, PointL end);
  void ArcTo(const RectL& box, PointL start, PointL end);
  void Chord(const RectL& box, PointL start, PointL end);
  void Pie(const RectL& box, PointL start, PointL end);
  void AngleArc(PointL centre, uint32_t radius, float startDegrees, float sweepDegrees);
  void SetPixel(PointL point, ColorRef color);

  // ---- paths ----
  void BeginPath();
  void EndPath();
  void CloseFigure();
  void AbortPath();
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();
  void SelectClipPath(RegionMode mode = RegionMode::kCopy);

  // ---- regions and clipping; region rectangles are in device pixels ----
  void FillRegion(std::span<const RectL> rects, ObjectHandle brush);
  void PaintRegion(std::span<const RectL> rects);
  // No rectangles with RegionMode::kCopy removes the clip.
  void SelectClipRegion(std::span<const RectL> rects, RegionMode mode = RegionMode::kCopy);
  void IntersectClipRect(const RectL& rect);
  void ExcludeClipRect(const RectL& rect);

  // ---- text ----
  // EXTTEXTOUTW; `rect` is the opaque or clipping rectangle (kTextOpaque, kTextClipped); `dx`,
  // when given, holds one advance per character.
  void ExtTextOut(PointL reference, std::u16string_view text, uint32_t options = 0,
                  const RectL* rect = nullptr, std::span<const int32_t> dx = {});
  // EXTTEXTOUTA: single-byte text, read in the code page of the selected font's character set;
  // `dx`, when given, holds one advance per byte.
  void ExtTextOutA(PointL reference, std::string_view bytes, uint32_t options = 0,
                   const RectL* rect = nullptr, std::span<const int32_t> dx = {});
  // SMALLTEXTOUT; 8-bit characters when the options ask for them (kTextSmallChars) and every
  // character is below 256; a rectangle unless kTextNoRect.
  void SmallTextOut(PointL reference, std::u16string_view text, uint32_t options,
                    const RectL& rect = {});

  // ---- pictures ----
  void StretchDIBits(int32_t xDest, int32_t yDest, int32_t cxDest, int32_t cyDest, int32_t xSrc,
                     int32_t ySrc, int32_t cxSrc, int32_t cySrc, const Dib& dib,
                     uint32_t rop = kSrcCopy);
  void SetDIBitsToDevice(int32_t xDest, int32_t yDest, int32_t xSrc, int32_t ySrc, int32_t cx,
                         int32_t cy, uint32_t startScan, uint32_t scans, const Dib& dib);
  // Without a source only the raster operation with the current brush is recorded.
  void BitBlt(int32_t x, int32_t y, int32_t cx, int32_t cy, const Dib* source, int32_t xSrc,
              int32_t ySrc, uint32_t rop = kSrcCopy);
  void StretchBlt(int32_t x, int32_t y, int32_t cx, int32_t cy, const Dib* source, int32_t xSrc,
                  int32_t ySrc, int32_t cxSrc, int32_t cySrc, uint32_t rop = kSrcCopy);
  void MaskBlt(int32_t x, int32_t y, int32_t cx, int32_t cy, const Dib& source, int32_t xSrc,
               int32_t ySrc, const Dib* mask, int32_t xMask, int32_t yMask,
               uint32_t rop = kSrcCopy);
  void TransparentBlt(int32_t x, int32_t y, int32_t cx, int32_t cy, const Dib& source, int32_t xSrc,
                      int32_t ySrc, int32_t cxSrc, int32_t cySrc, ColorRef transparent);
  // `blend` is a BLENDFUNCTION: operation, flags, constant alpha, alpha format, low byte first.
  void AlphaBlend(int32_t x, int32_t y, int32_t cx, int32_t cy, const Dib& source, int32_t xSrc,
                  int32_t ySrc, int32_t cxSrc, int32_t cySrc, uint32_t blend);

 private:
  Metafile& metafile_;
  ReferenceDevice device_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
