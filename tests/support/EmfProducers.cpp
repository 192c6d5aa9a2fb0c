/*
 * Builds the inputs of the metafile comparison tests by running external programs through Run.
 * ProduceDrawings writes SVG drawings and has a producer convert them to EMF and PNG. It then
 * reads each EMF's frame to get the page size and, for one producer, the page position.
 * PictureOfPage cuts that page out of the PNG as the expected picture. RenderPage has a PDF
 * renderer draw a page to PPM and reads it back at an exact size. CompareRasters measures how two
 * equal-sized RGB rasters differ, and WritePpm saves a raster for inspection.
 */
#include "tests/support/EmfProducers.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

// Any value other than kLibreOffice is named Inkscape; the name appears in error messages.
const char* ProducerName(EmfProducer producer) {
  return producer == EmfProducer::kLibreOffice ? "LibreOffice" : "Inkscape";
}

// The name also goes into RenderPage's file names, so renders by the two renderers never overwrite
// each other.
const char* RendererName(PdfRenderer renderer) {
  return renderer == PdfRenderer::kPoppler ? "poppler" : "mupdf";
}

namespace {

// command -v exits with status 0 only when the shell finds the program; its output is discarded.
bool OnPath(const std::string& program) {
  return Run("command -v " + ShellQuote(program) + " >/dev/null").status == 0;
}

// Checks for the program first, so an absent tool is reported by name with how to install it
// instead of as a bare failing status. Any nonzero status from the command itself throws with
// everything the command printed.
void RunProducer(const std::string& program, const std::string& commandLine) {
  if (!OnPath(program)) {
    throw std::runtime_error(program +
                             " is not installed; the metafile comparison tests need it "
                             "(scripts/install-deps.sh installs it)");
  }
  const CommandResult result = Run(commandLine);
  if (result.status != 0) {
    throw std::runtime_error(program + " failed (status " + std::to_string(result.status) +
                             "): " + result.output);
  }
}

}  // namespace

std::vector<ProducedDrawing> ProduceDrawings(EmfProducer producer,
                                             const std::vector<SvgDrawing>& drawings,
                                             const fs::path& folder) {
  // Each producer gets its own subfolder, so both can work in one folder without their files
  // clashing.
  const fs::path own =
      folder / (producer == EmfProducer::kLibreOffice ? "libreoffice" : "inkscape");
  fs::create_directories(own);
  std::string svgArguments;
  std::vector<ProducedDrawing> produced;
  // Writes one SVG per drawing and records the EMF and PNG paths expected next to it. The SVG
  // paths are gathered into one argument list so the producer runs once for all drawings rather
  // than once each.
  for (const SvgDrawing& drawing : drawings) {
    const fs::path svg = own / (drawing.name + ".svg");
    const std::string width = std::to_string(drawing.width);
    const std::string height = std::to_string(drawing.height);
    WriteFile(svg,
              "<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                  width + "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
                  "\">\n" + drawing.content + "</svg>\n");
    svgArguments += " " + ShellQuote(svg.string());
    produced.push_back({drawing.name, (own / (drawing.name + ".emf")).string(),
                        (own / (drawing.name + ".png")).string()});
  }
  if (producer == EmfProducer::kLibreOffice) {
    // A profile of its own: two LibreOffice processes sharing one refuse to run side by side.
    const std::string profile =
        ShellQuote("-env:UserInstallation=file://" + (folder / "libreoffice-profile").string());
    // One run converts to one format, so the program runs twice: once for EMF and once for PNG.
    for (const char* format : {"emf", "png"}) {
      RunProducer("soffice", "soffice " + profile + " --headless --convert-to " + format +
                                 " --outdir " + ShellQuote(own.string()) + svgArguments);
    }
  } else {
    // Inkscape writes each drawing's files next to its SVG. The PNG is laid over opaque white, as
    // a page is.
    RunProducer("inkscape",
                "inkscape --export-type=emf,png --export-dpi=96 --export-background=white "
                "--export-background-opacity=1" +
                    svgArguments);
  }
  // The producers report success only by status, so each expected file is checked for before it is
  // read.
  for (size_t i = 0; i < produced.size(); ++i) {
    ProducedDrawing& drawing = produced[i];
    for (const std::string& path : {drawing.emfPath, drawing.pngPath}) {
      if (!fs::exists(path)) {
        throw std::runtime_error(std::string(ProducerName(producer)) + " did not write " + path);
      }
    }
    // The frame, in hundredths of a millimetre, at bytes 24 to 40 of the header record.
    const std::string emf = ReadFile(drawing.emfPath);
    // 40 bytes covers the frame's last field, which ends at byte 40.
    if (emf.size() < 40) throw std::runtime_error(drawing.emfPath + " is too short");
    std::array<int32_t, 4> frame{};
    for (size_t k = 0; k < 4; ++k) {
      const auto* at = reinterpret_cast<const unsigned char*>(emf.data() + 24 + 4 * k);
      frame[k] = static_cast<int32_t>(
          static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
          static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
    }
    // Hundredths of a millimetre become pixels at 96 to the inch, with 2540 hundredths to the
    // inch: a frame 5080 wide gives 5080 * 96 / 2540 = 192 pixels.
    drawing.pageWidth = (frame[2] - frame[0]) * 96 / 2540.0;
    drawing.pageHeight = (frame[3] - frame[1]) * 96 / 2540.0;
    // Only this branch sets the page offsets, taking the page to be centred on the drawing: a
    // 200-pixel-wide drawing with a 150-pixel frame gives pageLeft 25.
    if (producer == EmfProducer::kLibreOffice) {
      drawing.pageLeft = (drawings[i].width - drawing.pageWidth) / 2;
      drawing.pageTop = (drawings[i].height - drawing.pageHeight) / 2;
    }
  }
  return produced;
}

namespace {

// Reads four bytes as an unsigned number, most significant first; the caller keeps at + 3 inside
// bytes.
uint32_t BigEndian32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// The caller knows the exact unpacked size, so one-shot uncompress is enough. A stream that fails,
// or unpacks to any other size, is treated as damage.
std::vector<unsigned char> Inflate(const std::string& compressed, size_t expected) {
  std::vector<unsigned char> out(expected);
  uLongf size = static_cast<uLongf>(expected);
  const int status =
      uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size()));
  if (status != Z_OK || size != expected) throw std::runtime_error("PNG image data is damaged");
  return out;
}

// Of left (a), above (b) and upper-left (c), returns the one nearest a + b - c, with ties going to
// a, then b. For a = 10, b = 20, c = 15, p is 15, so pc is 0 and 15 is returned.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

// PNG, ISO/IEC 15948: chunks after an 8-byte signature; the image data is one zlib stream of rows,
// each row led by its filter type.
Raster ReadPng(const std::string& path) {
  const std::string bytes = ReadFile(path);
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 8 || bytes.compare(0, 8, kSignature, 8) != 0) {
    throw std::runtime_error(path + " is not a PNG file");
  }
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = -1, interlace = 0;
  std::string data, palette, transparency;
  // Each chunk is a 4-byte length, a 4-byte type, the body and a 4-byte CRC, hence 12 bytes beyond
  // the body; the CRC is not checked. IDAT bodies are joined in order because the zlib stream may
  // be split across several, and reading stops at IEND.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = BigEndian32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    // The loop condition keeps at + 12 within the file, so this subtraction cannot wrap; a length
    // reaching past the file is refused before substr.
    if (length > bytes.size() - at - 12)
      throw std::runtime_error(path + ": chunk runs past the end");
    const std::string body = bytes.substr(at + 8, length);
    // An IHDR shorter than 13 bytes is ignored, which leaves colourType at -1 and fails the format
    // check below.
    if (type == "IHDR" && length >= 13) {
      width = BigEndian32(body, 0);
      height = BigEndian32(body, 4);
      bitDepth = static_cast<unsigned char>(body[8]);
      colourType = static_cast<unsigned char>(body[9]);
      interlace = static_cast<unsigned char>(body[12]);
    } else if (type == "PLTE") {
      palette = body;
    } else if (type == "tRNS") {
      transparency = body;
    } else if (type == "IDAT") {
      data += body;
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  // Samples per pixel for each colour type: grey, RGB, palette index, grey with alpha, and RGBA.
  // Any other type keeps 0 and is refused.
  int channels = 0;
  switch (colourType) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      break;
  }
  // Only 8-bit, non-interlaced images up to 20000 pixels on a side are read; the cap also bounds
  // (stride + 1) * height.
  if (channels == 0 || bitDepth != 8 || interlace != 0 || width == 0 || height == 0 ||
      width > 20000 || height > 20000) {
    throw std::runtime_error(path + ": a PNG form these tests do not read (colour type " +
                             std::to_string(colourType) + ", depth " + std::to_string(bitDepth) +
                             ", interlace " + std::to_string(interlace) + ")");
  }
  const size_t stride = static_cast<size_t>(width) * channels;
  // Each row is unpacked with its leading filter byte: a 10-pixel RGBA row has a stride of 40 and
  // takes 41 bytes.
  std::vector<unsigned char> rows = Inflate(data, (stride + 1) * height);
  std::vector<unsigned char> pixels(stride * height);
  for (size_t y = 0; y < height; ++y) {
    const unsigned char filter = rows[y * (stride + 1)];
    const unsigned char* in = &rows[y * (stride + 1) + 1];
    unsigned char* out = &pixels[y * stride];
    // Filters predict from bytes already decoded, so rows are undone top to bottom. The first row
    // has nothing above it, so b and c count as 0.
    const unsigned char* up = y > 0 ? out - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // a is the same channel of the pixel to the left, channels bytes back; for the first pixel
      // it counts as 0.
      const int a = i >= static_cast<size_t>(channels) ? out[i - channels] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= static_cast<size_t>(channels) ? up[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = Paeth(a, b, c);
          break;
        default:
          throw std::runtime_error(path + ": unknown row filter");
      }
      // The cast wraps the sum modulo 256, as PNG filtering requires.
      out[i] = static_cast<unsigned char>(in[i] + predicted);
    }
  }
  Raster raster;
  raster.width = static_cast<int>(width);
  raster.height = static_cast<int>(height);
  raster.components = 3;
  raster.samples.resize(static_cast<size_t>(width) * height * 3);
  // Every pixel becomes 8-bit RGB laid over white, with rounding: a black pixel with alpha 128
  // gives (0 + 255 * 127 + 127) / 255 = 127 in each channel.
  for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p) {
    const unsigned char* px = &pixels[p * channels];
    std::array<int, 3> rgb{};
    int alpha = 255;
    if (colourType == 3) {
      const size_t index = px[0];
      // A palette index without a full RGB triple in PLTE is refused; indices past the end of tRNS
      // stay opaque.
      if (index * 3 + 2 >= palette.size()) throw std::runtime_error(path + ": bad palette index");
      for (int k = 0; k < 3; ++k) rgb[k] = static_cast<unsigned char>(palette[index * 3 + k]);
      if (index < transparency.size()) alpha = static_cast<unsigned char>(transparency[index]);
    } else {
      // Grey and grey-with-alpha copy their one grey sample into all three channels; alpha, when
      // present, is the last sample.
      const bool grey = channels <= 2;
      for (int k = 0; k < 3; ++k) rgb[k] = px[grey ? 0 : k];
      if (channels == 2 || channels == 4) alpha = px[channels - 1];
    }
    for (int k = 0; k < 3; ++k) {
      raster.samples[p * 3 + k] =
          static_cast<unsigned char>((rgb[k] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
  }
  return raster;
}

// The page is the window of the requested size that starts at the rounded page offset in the
// producer's PNG. Any part of the window outside the picture stays white.
Raster PictureOfPage(const ProducedDrawing& drawing, int width, int height) {
  const Raster picture = ReadPng(drawing.pngPath);
  const int left = static_cast<int>(std::lround(drawing.pageLeft));
  const int top = static_cast<int>(std::lround(drawing.pageTop));
  Raster page;
  page.width = width;
  page.height = height;
  page.components = 3;
  page.samples.assign(static_cast<size_t>(width) * height * 3, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int px = x + left, py = y + top;
      if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
      const size_t from = (static_cast<size_t>(py) * picture.width + px) * 3;
      const size_t to = (static_cast<size_t>(y) * width + x) * 3;
      for (int k = 0; k < 3; ++k) page.samples[to + k] = picture.samples[from + k];
    }
  }
  return page;
}

// The output name joins the PDF's stem, page, renderer and size, so each render gets its own file
// in workFolder.
Raster RenderPage(PdfRenderer renderer, const std::string& pdfPath, int page, int width, int height,
                  const fs::path& workFolder) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const fs::path stem =
      workFolder / (fs::path(pdfPath).stem().string() + "-" + std::to_string(page) + "-" +
                    RendererName(renderer) + "-" + size);
  const std::string ppm = stem.string() + ".ppm";
  const std::string pageText = std::to_string(page);
  std::string command;
  // pdftoppm is given the stem and mutool the full .ppm path; the check below expects both to have
  // written ppm.
  if (renderer == PdfRenderer::kPoppler) {
    command = "pdftoppm -singlefile -f " + pageText + " -l " + pageText + " -scale-to-x " +
              std::to_string(width) + " -scale-to-y " + std::to_string(height) + " " +
              ShellQuote(pdfPath) + " " + ShellQuote(stem.string());
  } else {
    command = "mutool draw -q -F ppm -f -w " + std::to_string(width) + " -h " +
              std::to_string(height) + " -o " + ShellQuote(ppm) + " " + ShellQuote(pdfPath) + " " +
              pageText;
  }
  const CommandResult result = Run(command);
  // A zero status alone is not enough: the PPM must exist too.
  if (result.status != 0 || !fs::exists(ppm)) {
    throw std::runtime_error(std::string(RendererName(renderer)) + " could not render " + pdfPath +
                             ": " + result.output);
  }
  Raster raster = ReadPnm(ppm);
  // A render of another size or colour form is refused, since CompareRasters only compares
  // same-sized RGB rasters.
  if (raster.components != 3 || raster.width != width || raster.height != height) {
    throw std::runtime_error(std::string(RendererName(renderer)) + " rendered " + pdfPath + " at " +
                             std::to_string(raster.width) + "x" + std::to_string(raster.height) +
                             ", not " + size);
  }
  return raster;
}

// The cell is named by its top-left pixel; farShare is a fraction, printed as a percentage.
std::string RasterDifference::Describe() const {
  std::ostringstream text;
  text << "worst cell (at " << worstCellX << "," << worstCellY << ") differs by " << worstCell
       << " of 255 on average; " << farShare * 100 << "% of pixels are far from the other raster";
  return text.str();
}

namespace {

// The share of pixels of `a` that no pixel of `b` within one pixel matches closely.
double FarShare(const Raster& a, const Raster& b) {
  // A pixel counts as near when some pixel of b in its 3 x 3 neighbourhood is within
  // kNearComponent in every channel, so a one-pixel shift is not counted as a difference.
  // Neighbours outside b are skipped.
  size_t far = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const unsigned char* pa = &a.samples[(static_cast<size_t>(y) * a.width + x) * 3];
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height) continue;
          const unsigned char* pb = &b.samples[(static_cast<size_t>(ny) * b.width + nx) * 3];
          near = std::abs(pa[0] - pb[0]) <= kNearComponent &&
                 std::abs(pa[1] - pb[1]) <= kNearComponent &&
                 std::abs(pa[2] - pb[2]) <= kNearComponent;
        }
      }
      if (!near) ++far;
    }
  }
  return static_cast<double>(far) / (static_cast<double>(a.width) * a.height);
}

}  // namespace

// Splits the rasters into cellSize squares, the last row and column of cells possibly smaller. For
// each cell and channel it takes the absolute mean of the signed differences; worstCell keeps the
// largest, with that cell's corner. Differences keep their sign until the cell is summed, so
// opposite differences within one cell offset each other.
RasterDifference CompareRasters(const Raster& expected, const Raster& actual, int cellSize) {
  if (expected.width != actual.width || expected.height != actual.height ||
      expected.components != 3 || actual.components != 3 || cellSize <= 0) {
    throw std::runtime_error("rasters of different sizes or forms cannot be compared");
  }
  RasterDifference difference;
  for (int top = 0; top < expected.height; top += cellSize) {
    for (int left = 0; left < expected.width; left += cellSize) {
      std::array<double, 3> sum{};
      int count = 0;
      for (int y = top; y < std::min(top + cellSize, expected.height); ++y) {
        for (int x = left; x < std::min(left + cellSize, expected.width); ++x) {
          const size_t at = (static_cast<size_t>(y) * expected.width + x) * 3;
          for (int k = 0; k < 3; ++k) sum[k] += expected.samples[at + k] - actual.samples[at + k];
          ++count;
        }
      }
      for (int k = 0; k < 3; ++k) {
        const double mean = std::fabs(sum[k]) / count;
        if (mean > difference.worstCell) {
          difference.worstCell = mean;
          difference.worstCellX = left;
          difference.worstCellY = top;
        }
      }
    }
  }
  // FarShare is not symmetric, so it is taken both ways and the larger kept: a mark present in
  // only one raster counts whichever raster holds it.
  difference.farShare = std::max(FarShare(expected, actual), FarShare(actual, expected));
  return difference;
}

// Three components give binary RGB (P6) and anything else binary greyscale (P5), each with a
// maximum of 255, followed by the raw samples.
void WritePpm(const Raster& raster, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << (raster.components == 3 ? "P6" : "P5") << "\n"
      << raster.width << " " << raster.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(raster.samples.data()),
            static_cast<std::streamsize>(raster.samples.size()));
  // The stream is checked once, after writing, which also catches a file that could not be opened.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace testsupport
