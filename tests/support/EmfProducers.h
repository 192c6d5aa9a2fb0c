// Drawings exported as EMF by programs that have their own metafile writers (LibreOffice Draw and
// Inkscape), each with the same program's own picture of the drawing, so the converter's pages can
// be held against what the drawing's author saw; and the raster comparison that does the holding.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

enum class EmfProducer { kLibreOffice, kInkscape };

const char* ProducerName(EmfProducer producer);

// A drawing of `width` x `height` pixels (96 per inch); `content` is what goes inside the <svg>
// element, which declares the SVG and XLink namespaces. `name` becomes its file name (letters,
// digits, '-').
struct SvgDrawing {
  std::string name;
  int width = 0;
  int height = 0;
  std::string content;
};

// One drawing as a producer exported it: the metafile, the producer's own rendering as PNG, and
// where the metafile's frame (the page emf2pdf makes) lies on that rendering, in its pixels.
// The producers do not agree with themselves there: LibreOffice's frame falls short of the drawing
// by a margin all round and moves the drawing up and left by as much, so the page shows the
// middle of its picture; Inkscape's frame starts at the drawing's corner and comes out a pixel or
// so larger than the drawing.
struct ProducedDrawing {
  std::string name;
  std::string emfPath;
  std::string pngPath;
  double pageLeft = 0;
  double pageTop = 0;
  double pageWidth = 0;
  double pageHeight = 0;
};

// Writes the drawings into `folder` as SVG files and has `producer` export every one of them to
// EMF and to PNG at 96 pixels per inch. LibreOffice is started twice in all (once per format, for
// every drawing at once) with a profile of its own inside `folder`, so runs side by side do not
// share one; Inkscape is started once for both formats and every drawing. Throws
// std::runtime_error naming the program when it is not installed, fails, or leaves a file out.
std::vector<ProducedDrawing> ProduceDrawings(EmfProducer producer,
                                             const std::vector<SvgDrawing>& drawings,
                                             const std::filesystem::path& folder);

// A PNG file (8-bit grey, grey with alpha, RGB, RGBA or palette, not interlaced) as three
// components per pixel, laid over white where it is transparent. Throws std::runtime_error for
// anything else.
Raster ReadPng(const std::string& path);

enum class PdfRenderer { kPoppler, kMupdf };

const char* RendererName(PdfRenderer renderer);

// The part of the producer's picture that the page covers, `width` x `height` pixels from the
// page's top-left corner rounded to a whole pixel; white where the page reaches past the picture.
Raster PictureOfPage(const ProducedDrawing& drawing, int width, int height);

// Renders page `page` (from 1) of an unprotected PDF at exactly `width` x `height` pixels, the page
// stretched to fit, as three components per pixel. Throws std::runtime_error when the renderer
// fails.
Raster RenderPage(PdfRenderer renderer, const std::string& pdfPath, int page, int width, int height,
                  const std::filesystem::path& workFolder);

// How far apart two rasters of one size are, judged so that anti-aliasing and edges a pixel apart
// do not count while a shape in the wrong place, of the wrong colour or missing does:
// - the rasters are cut into square cells and each cell's average colour compared; `worstCell` is
//   the largest difference of one component's average (0 to 255) over all cells;
// - a pixel is "far" when no pixel of the other raster within one pixel of it comes within
//   `kNearComponent` in every component; `farShare` is the share of such pixels (0 to 1),
//   counted both ways, the larger of the two.
struct RasterDifference {
  double worstCell = 0;
  int worstCellX = 0;  // the worst cell's top-left pixel
  int worstCellY = 0;
  double farShare = 0;
  std::string Describe() const;
};

inline constexpr int kNearComponent = 64;

// Throws std::runtime_error unless both rasters have the same size and three components.
RasterDifference CompareRasters(const Raster& expected, const Raster& actual, int cellSize);

// Writes a raster as a PPM file (P6), for looking at a failed comparison.
void WritePpm(const Raster& raster, const std::string& path);

}  // namespace testsupport
