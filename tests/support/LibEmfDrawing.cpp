// The reference scene drawn with libEMF's GDI-compatible calls.
#include "tests/support/LibEmfDrawing.h"

// The standard headers come first: libEMF's Windows-style headers define min and max as macros.
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <libEMF/emf.h>

namespace testsupport {

std::vector<uint8_t> DrawReferenceSceneWithLibEmf(const std::string& path) {
  const RECT frame{0, 0, 5000, 4000};  // 0.01 mm
  HDC dc = CreateEnhMetaFileA(0, path.c_str(), &frame, nullptr);
  if (dc == 0) throw std::runtime_error("libEMF could not create " + path);

  HPEN pen = CreatePen(PS_DASH, 1, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  LOGBRUSH hatch{BS_HATCHED, RGB(0, 0, 255), HS_CROSS};
  HBRUSH brush = CreateBrushIndirect(&hatch);
  SelectObject(dc, brush);
  Rectangle(dc, 10, 20, 110, 70);
  Ellipse(dc, 120, 20, 180, 60);
  const POINT triangle[3] = {{10, 100}, {60, 150}, {10, 150}};
  Polygon(dc, triangle, 3);
  const POINT line[3] = {{70, 100}, {90, 120}, {110, 100}};
  Polyline(dc, line, 3);
  const POINT curve[4] = {{120, 100}, {140, 80}, {160, 120}, {180, 100}};
  PolyBezier(dc, curve, 4);
  Arc(dc, 10, 160, 60, 210, 60, 185, 10, 185);
  MoveToEx(dc, 70, 185, nullptr);
  ArcTo(dc, 70, 160, 120, 210, 120, 185, 70, 185);
  const POINT squares[8] = {{10, 220}, {30, 220}, {30, 240}, {10, 240},
                            {40, 220}, {60, 220}, {60, 240}, {40, 240}};
  const INT counts[2] = {4, 4};
  PolyPolygon(dc, squares, counts, 2);
  MoveToEx(dc, 70, 220, nullptr);
  LineTo(dc, 120, 260);
  SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 500, 500, nullptr);
  RestoreDC(dc, -1);
  BeginPath(dc);
  MoveToEx(dc, 130, 220, nullptr);
  LineTo(dc, 180, 260);
  LineTo(dc, 130, 260);
  CloseFigure(dc);
  EndPath(dc);
  FillPath(dc);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  DeleteObject(brush);

  HENHMETAFILE metafile = CloseEnhMetaFile(dc);
  if (metafile == 0) throw std::runtime_error("libEMF could not close " + path);
  DeleteEnhMetaFile(metafile);

  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> DrawTextSceneWithLibEmf(const std::string& path) {
  const RECT frame{0, 0, 8000, 6000};  // 0.01 mm
  HDC dc = CreateEnhMetaFileA(0, path.c_str(), &frame, nullptr);
  if (dc == 0) throw std::runtime_error("libEMF could not create " + path);
  SetBkMode(dc, TRANSPARENT);

  auto font = [&](const char* face, int height, int escapement, BYTE charset) {
    LOGFONTA logical{};
    logical.lfHeight = height;
    logical.lfEscapement = escapement;
    logical.lfOrientation = escapement;
    logical.lfWeight = FW_NORMAL;
    logical.lfCharSet = charset;
    for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) logical.lfFaceName[i] = face[i];
    return CreateFontIndirectA(&logical);
  };
  HFONT latin = font("Liberation Sans", -24, 0, ANSI_CHARSET);
  HFONT cyrillic = font("Liberation Serif", -24, 0, RUSSIAN_CHARSET);
  HFONT turned = font("Liberation Sans", -24, 900, ANSI_CHARSET);

  HGDIOBJ old = SelectObject(dc, latin);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  const WCHAR hello[] = {'H', 'e', 'l', 'l', 'o', ' ', 'W', 'o', 'r', 'l', 'd'};
  ExtTextOutW(dc, 20, 40, 0, nullptr, hello, 11, nullptr);
  SelectObject(dc, cyrillic);
  const char privet[] = "\xCF\xF0\xE8\xE2\xE5\xF2";
  ExtTextOutA(dc, 20, 90, 0, nullptr, privet, 6, nullptr);
  SelectObject(dc, latin);
  SetTextAlign(dc, TA_TOP | TA_RIGHT);
  SetTextColor(dc, RGB(0, 0, 255));
  const WCHAR right[] = {'R', 'i', 'g', 'h', 't'};
  const INT advances[] = {17, 5, 13, 13, 7};
  ExtTextOutW(dc, 240, 110, 0, nullptr, right, 5, advances);
  SelectObject(dc, turned);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  const WCHAR up[] = {'U', 'p'};
  ExtTextOutW(dc, 200, 180, 0, nullptr, up, 2, nullptr);
  SelectObject(dc, old);
  DeleteObject(latin);
  DeleteObject(cyrillic);
  DeleteObject(turned);

  HENHMETAFILE metafile = CloseEnhMetaFile(dc);
  if (metafile == 0) throw std::runtime_error("libEMF could not close " + path);
  DeleteEnhMetaFile(metafile);

  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testsupport
