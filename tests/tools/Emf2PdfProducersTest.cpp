// Metafiles nobody here wrote: drawings exported as EMF by LibreOffice Draw and by Inkscape are
// converted with emf2pdf, the pages rendered by poppler and mupdf, and each compared with the part
// of the producer's own PNG of the drawing that the page covers. Shapes in the wrong place or of
// the wrong colour, drawing turned over, arcs bulging the wrong way, lost clipping and wrong fill
// rules all show. Both producers write arcs and rounded corners as Béziers, so the replay's own arc
// records are left to the parser's tests.
//
// With PHOTOLEAF_KEEP_RENDERINGS set to a folder, the compared pictures (PPM) and the metafiles are
// left there and each comparison's figures printed, for looking into a failure.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/EmfProducers.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

// The producer's name where the test runner shows the parameter.
void PrintTo(EmfProducer producer, std::ostream* out) {
  *out << ProducerName(producer);
}

}  // namespace testsupport

namespace {

using testsupport::EmfProducer;
using testsupport::PdfRenderer;
using testsupport::ShellQuote;
using testsupport::SvgDrawing;

// Cells of 8 x 8 pixels may differ by this much of 255 on average in one component, and this share
// of pixels may stray outside the colours the other picture has within a pixel of them. Edges a
// pixel apart, anti-aliasing and the producers' smoothing of enlarged pictures measured at most
// 40 and 0.15%; a shape moved by a few pixels, turned over, of another colour, unclipped or filled
// by the other rule gives far more.
constexpr int kCell = 8;
constexpr double kWorstCell = 48;
constexpr double kFarShare = 0.005;

// Every drawing is 240 x 180 pixels on white.
std::string Svg(const std::string& body) {
  return "<rect x=\"0\" y=\"0\" width=\"240\" height=\"180\" fill=\"#ffffff\"/>\n" + body;
}

void AppendBigEndian32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// A PNG of 64 x 48 pixels in four coloured quarters with a black square at its top-left corner,
// so a picture placed upside down, mirrored or with its colours swapped shows. Large enough that
// the producers' smoothing when they enlarge it stays within a pixel of each edge.
std::string QuartersPng() {
  constexpr int kWidth = 64, kHeight = 48;
  std::string rows;
  for (int y = 0; y < kHeight; ++y) {
    rows += '\0';  // no row filter
    for (int x = 0; x < kWidth; ++x) {
      const bool right = x >= kWidth / 2, bottom = y >= kHeight / 2;
      uint32_t rgb = !bottom ? (right ? 0x20c020 : 0xe02020) : (right ? 0x2020e0 : 0xf0d000);
      if (x < 8 && y < 8) rgb = 0;
      rows += static_cast<char>(rgb >> 16);
      rows += static_cast<char>((rgb >> 8) & 0xff);
      rows += static_cast<char>(rgb & 0xff);
    }
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string compressed(size, '\0');
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
           reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()));
  compressed.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  const auto chunk = [&png](const std::string& type, const std::string& body) {
    AppendBigEndian32(png, static_cast<uint32_t>(body.size()));
    const std::string typed = type + body;
    png += typed;
    AppendBigEndian32(png,
                      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                  static_cast<uInt>(typed.size()))));
  };
  std::string header;
  AppendBigEndian32(header, kWidth);
  AppendBigEndian32(header, kHeight);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, progressive
  chunk("IHDR", header);
  chunk("IDAT", compressed);
  chunk("IEND", "");
  return png;
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

// The drawings, each on a white page of 240 x 180 pixels; no text.
std::vector<SvgDrawing> Drawings() {
  return {
      {"fill-and-stroke", 240, 180,
       Svg("<rect x=\"16\" y=\"14\" width=\"90\" height=\"50\" fill=\"#e03020\" stroke=\"#1030c0\" "
           "stroke-width=\"6\"/>\n"
           "<polygon points=\"140,20 224,36 200,80 150,70\" fill=\"#20a040\"/>\n"
           "<polyline points=\"20,100 60,160 100,110 140,170\" fill=\"none\" stroke=\"#000000\" "
           "stroke-width=\"4\"/>\n"
           "<rect x=\"160\" y=\"100\" width=\"60\" height=\"60\" fill=\"none\" stroke=\"#c000c0\" "
           "stroke-width=\"3\"/>\n")},
      {"dashes-caps-joins", 240, 180,
       Svg("<line x1=\"20\" y1=\"20\" x2=\"220\" y2=\"20\" stroke=\"#000000\" stroke-width=\"4\" "
           "stroke-dasharray=\"16 8\"/>\n"
           "<line x1=\"20\" y1=\"40\" x2=\"220\" y2=\"40\" stroke=\"#2040d0\" stroke-width=\"3\" "
           "stroke-dasharray=\"4 6\"/>\n"
           "<line x1=\"30\" y1=\"70\" x2=\"120\" y2=\"70\" stroke=\"#b02020\" stroke-width=\"16\" "
           "stroke-linecap=\"butt\"/>\n"
           "<line x1=\"30\" y1=\"100\" x2=\"120\" y2=\"100\" stroke=\"#b02020\" "
           "stroke-width=\"16\" "
           "stroke-linecap=\"round\"/>\n"
           "<line x1=\"30\" y1=\"130\" x2=\"120\" y2=\"130\" stroke=\"#b02020\" "
           "stroke-width=\"16\" "
           "stroke-linecap=\"square\"/>\n"
           "<polyline points=\"150,90 175,60 200,90\" fill=\"none\" stroke=\"#208020\" "
           "stroke-width=\"14\" stroke-linejoin=\"miter\"/>\n"
           "<polyline points=\"150,130 175,100 200,130\" fill=\"none\" stroke=\"#208020\" "
           "stroke-width=\"14\" stroke-linejoin=\"round\"/>\n"
           "<polyline points=\"150,170 175,140 200,170\" fill=\"none\" stroke=\"#208020\" "
           "stroke-width=\"14\" stroke-linejoin=\"bevel\"/>\n")},
      {"curves-and-arcs", 240, 180,
       Svg("<path d=\"M 20 80 C 40 10, 90 10, 110 80 S 180 150, 220 60\" fill=\"none\" "
           "stroke=\"#000000\" stroke-width=\"4\"/>\n"
           "<path d=\"M 20 170 Q 70 100 120 170\" fill=\"none\" stroke=\"#2060c0\" "
           "stroke-width=\"3\"/>\n"
           // A quarter pie (the piece missing at the top right) and a half disc turning clockwise
           // from the left, bulging downwards.
           "<path d=\"M 170 130 L 170 100 A 30 30 0 1 0 200 130 Z\" fill=\"#e0a000\" "
           "stroke=\"#000000\" stroke-width=\"2\"/>\n"
           "<path d=\"M 130 100 A 25 25 0 0 0 180 100\" fill=\"#40a0a0\"/>\n"
           "<ellipse cx=\"60\" cy=\"120\" rx=\"30\" ry=\"16\" fill=\"#c02060\" stroke=\"#202080\" "
           "stroke-width=\"3\"/>\n"
           "<circle cx=\"200\" cy=\"30\" r=\"18\" fill=\"none\" stroke=\"#008000\" "
           "stroke-width=\"5\"/>\n")},
      {"rounded-rectangles", 240, 180,
       Svg("<rect x=\"20\" y=\"20\" width=\"90\" height=\"60\" rx=\"16\" ry=\"16\" "
           "fill=\"#3060e0\"/>\n"
           "<rect x=\"130\" y=\"20\" width=\"90\" height=\"60\" rx=\"30\" ry=\"12\" fill=\"none\" "
           "stroke=\"#e02020\" stroke-width=\"5\"/>\n"
           "<rect x=\"20\" y=\"100\" width=\"200\" height=\"60\" rx=\"28\" ry=\"28\" "
           "fill=\"#f0c020\" stroke=\"#000000\" stroke-width=\"3\"/>\n")},
      {"clipping", 240, 180,
       Svg("<defs><clipPath id=\"disc\"><circle cx=\"70\" cy=\"90\" r=\"55\"/></clipPath>\n"
           "<clipPath id=\"band\"><rect x=\"140\" y=\"50\" width=\"80\" height=\"40\"/></clipPath>"
           "</defs>\n"
           "<g clip-path=\"url(#disc)\">\n"
           "<rect x=\"0\" y=\"0\" width=\"70\" height=\"180\" fill=\"#d02020\"/>\n"
           "<rect x=\"70\" y=\"0\" width=\"70\" height=\"180\" fill=\"#2040d0\"/>\n"
           "</g>\n"
           "<g clip-path=\"url(#band)\">\n"
           "<circle cx=\"180\" cy=\"90\" r=\"50\" fill=\"#20a040\"/>\n"
           "</g>\n")},
      {"transformed-groups", 240, 180,
       Svg("<g transform=\"translate(30,20) scale(2,1.5)\">\n"
           "<rect x=\"0\" y=\"0\" width=\"30\" height=\"20\" fill=\"#d03030\"/>\n"
           "<path d=\"M 0 30 L 30 30 L 15 50 Z\" fill=\"#3030d0\"/>\n"
           "</g>\n"
           "<g transform=\"translate(170,90) rotate(30)\">\n"
           "<rect x=\"-40\" y=\"-15\" width=\"80\" height=\"30\" fill=\"#20a040\" "
           "stroke=\"#000000\" "
           "stroke-width=\"3\"/>\n"
           "<rect x=\"20\" y=\"-15\" width=\"20\" height=\"30\" fill=\"#f0d000\"/>\n"
           "</g>\n"
           "<g transform=\"translate(60,150) scale(1,-1)\">\n"
           "<path d=\"M -30 0 L 30 0 L 0 25 Z\" fill=\"#a020a0\"/>\n"
           "</g>\n")},
      {"picture", 240, 180,
       Svg("<image x=\"24\" y=\"30\" width=\"128\" height=\"96\" preserveAspectRatio=\"none\" "
           "xlink:href=\"data:image/png;base64," +
           Base64(QuartersPng()) +
           "\"/>\n"
           "<rect x=\"170\" y=\"30\" width=\"50\" height=\"96\" fill=\"#404040\"/>\n")},
      {"fill-rules", 240, 180,
       Svg("<path fill-rule=\"evenodd\" fill=\"#2050d0\" d=\"M 60 15 L 95 120 L 10 55 L 110 55 "
           "L 25 120 Z\"/>\n"
           "<path fill-rule=\"nonzero\" fill=\"#d05020\" d=\"M 180 15 L 215 120 L 130 55 L 230 55 "
           "L 145 120 Z\"/>\n"
           "<path fill-rule=\"evenodd\" fill=\"#20a040\" d=\"M 20 130 H 220 V 175 H 20 Z "
           "M 60 140 H 180 V 165 H 60 Z\"/>\n")},
  };
}

class ProducedMetafiles : public ::testing::TestWithParam<EmfProducer> {};

TEST_P(ProducedMetafiles, PagesLookAsTheProducerDrewThem) {
  testsupport::TempDir dir;
  const auto drawings = testsupport::ProduceDrawings(GetParam(), Drawings(), dir.Path());
  std::string arguments;
  for (const auto& drawing : drawings) arguments += " " + ShellQuote(drawing.emfPath);
  const std::string pdf = dir.File("converted.pdf");
  const auto run =
      testsupport::Run(ShellQuote(PHOTOLEAF_EMF2PDF) + " -o " + ShellQuote(pdf) + arguments);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(testsupport::QpdfCheck(pdf).status, 0);
  const char* keep = std::getenv("PHOTOLEAF_KEEP_RENDERINGS");
  for (size_t i = 0; i < drawings.size(); ++i) {
    const int width = static_cast<int>(std::lround(drawings[i].pageWidth));
    const int height = static_cast<int>(std::lround(drawings[i].pageHeight));
    const testsupport::Raster expected = testsupport::PictureOfPage(drawings[i], width, height);
    for (const PdfRenderer renderer : {PdfRenderer::kPoppler, PdfRenderer::kMupdf}) {
      const testsupport::Raster actual = testsupport::RenderPage(
          renderer, pdf, static_cast<int>(i) + 1, width, height, dir.Path());
      const auto difference = testsupport::CompareRasters(expected, actual, kCell);
      const std::string what = drawings[i].name + " by " + testsupport::RendererName(renderer) +
                               ": " + difference.Describe();
      EXPECT_LE(difference.worstCell, kWorstCell) << what;
      EXPECT_LE(difference.farShare, kFarShare) << what;
      if (keep != nullptr) {
        const std::string stem = std::string(keep) + "/" + testsupport::ProducerName(GetParam()) +
                                 "-" + drawings[i].name;
        testsupport::WritePpm(expected, stem + "-expected.ppm");
        testsupport::WritePpm(actual, stem + "-" + testsupport::RendererName(renderer) + ".ppm");
        std::filesystem::copy_file(drawings[i].emfPath, stem + ".emf",
                                   std::filesystem::copy_options::overwrite_existing);
        std::printf("%s\n", what.c_str());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Producers, ProducedMetafiles,
                         ::testing::Values(EmfProducer::kLibreOffice, EmfProducer::kInkscape),
                         [](const auto& row) {
                           return std::string(testsupport::ProducerName(row.param));
                         });

}  // namespace
