#include "tests/support/PictureFixtures.h"

#include <cstdint>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fixtures {

platform::Bitmap Gradient(int width, int height) {
  platform::Bitmap bitmap(width, height, platform::PixelFormat::k24Bit);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      platform::Rgb c{static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1)),
                      static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1)),
                      static_cast<uint8_t>(128)};
      if (x < width / 4 && y < height / 4) c = {255, 0, 0};
      if (x >= 3 * width / 4 && y >= 3 * height / 4) c = {0, 0, 255};
      bitmap.SetPixel(x, y, c);
    }
  }
  return bitmap;
}

platform::Bitmap Quadrants(int width, int height) {
  platform::Bitmap bitmap(width, height, platform::PixelFormat::k24Bit);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bitmap.SetPixel(x, y, kQuadrantColours[y < height / 2 ? 0 : 1][x < width / 2 ? 0 : 1]);
    }
  }
  return bitmap;
}

platform::Bitmap Noise(int width, int height, uint32_t seed) {
  platform::Bitmap bitmap(width, height, platform::PixelFormat::k24Bit);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.Row(y);
    for (size_t i = 0; i < bitmap.Stride(); ++i) row[i] = static_cast<uint8_t>(random());
  }
  return bitmap;
}

platform::Bitmap Drawing1Bit(int width, int height, bool whiteIsOne) {
  platform::Bitmap bitmap(width, height, platform::PixelFormat::k1Bit);
  const platform::Rgb black{0, 0, 0};
  const platform::Rgb white{255, 255, 255};
  bitmap.SetPalette(whiteIsOne ? std::array<platform::Rgb, 2>{black, white}
                               : std::array<platform::Rgb, 2>{white, black});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool ink = x == 0 || y == 0 || x == width - 1 || y == height - 1 || x == y ||
                       (x % 7 == 3 && y % 5 == 2);
      bitmap.SetPixel(x, y, ink ? black : white);
    }
  }
  return bitmap;
}

namespace {

struct Compressor {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Compressor() {
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
  }
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  std::string Bytes() const { return std::string(reinterpret_cast<char*>(buffer), size); }
};

}  // namespace

std::string WriteJpeg(const std::string& path, const platform::Bitmap& bitmap, bool grey,
                      int quality, bool progressive) {
  Compressor c;
  c.cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width());
  c.cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height());
  c.cinfo.input_components = grey ? 1 : 3;
  c.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c.cinfo);
  jpeg_set_quality(&c.cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c.cinfo);
  jpeg_start_compress(&c.cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const platform::Rgb p = bitmap.Pixel(x, y);
      if (grey) {
        row[static_cast<size_t>(x)] = static_cast<unsigned char>((p.r * 3 + p.g * 6 + p.b) / 10);
      } else {
        row[static_cast<size_t>(x) * 3] = p.r;
        row[static_cast<size_t>(x) * 3 + 1] = p.g;
        row[static_cast<size_t>(x) * 3 + 2] = p.b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c.cinfo, rows, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  testsupport::WriteFile(path, c.Bytes());
  return path;
}

std::string WriteCmykJpeg(const std::string& path, int width, int height, int cyan, int magenta,
                          int yellow, int black, bool adobe) {
  Compressor c;
  c.cinfo.image_width = static_cast<JDIMENSION>(width);
  c.cinfo.image_height = static_cast<JDIMENSION>(height);
  c.cinfo.input_components = 4;
  c.cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c.cinfo);
  jpeg_set_colorspace(&c.cinfo, JCS_CMYK);
  c.cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_set_quality(&c.cinfo, 95, TRUE);
  jpeg_start_compress(&c.cinfo, TRUE);
  auto sample = [&](int v) { return static_cast<unsigned char>(adobe ? 255 - v : v); };
  std::vector<unsigned char> row;
  for (int x = 0; x < width; ++x) {
    row.insert(row.end(), {sample(cyan), sample(magenta), sample(yellow), sample(black)});
  }
  for (int y = 0; y < height; ++y) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c.cinfo, rows, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  testsupport::WriteFile(path, c.Bytes());
  return path;
}

std::string ExifPayload(const std::vector<ExifEntry>& entries, bool bigEndian) {
  std::string tiff;
  auto u16 = [&](std::string& out, uint32_t v) {
    const char high = static_cast<char>(v >> 8 & 0xFF);
    const char low = static_cast<char>(v & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  };
  auto u32 = [&](std::string& out, uint32_t v) {
    u16(out, bigEndian ? v >> 16 : v & 0xFFFF);
    u16(out, bigEndian ? v & 0xFFFF : v >> 16);
  };
  constexpr uint16_t kShort = 3;
  constexpr uint16_t kRational = 5;
  tiff += bigEndian ? "MM" : "II";
  u16(tiff, 42);
  u32(tiff, 8);  // IFD0 right after the header
  u16(tiff, static_cast<uint32_t>(entries.size()));
  // Rationals do not fit in the entry's 4 bytes: they follow the directory and its next-IFD link.
  std::string values;
  const uint32_t valuesAt = static_cast<uint32_t>(8 + 2 + 12 * entries.size() + 4);
  for (const ExifEntry& entry : entries) {
    u16(tiff, entry.tag);
    u16(tiff, entry.type);
    u32(tiff, entry.count);
    if (entry.type == kRational) {
      u32(tiff, valuesAt + static_cast<uint32_t>(values.size()));
      u32(values, entry.value);
      u32(values, entry.denominator);
    } else if (entry.type == kShort) {
      u16(tiff, entry.value);
      u16(tiff, 0);  // the rest of the 4-byte value field
    } else {
      u32(tiff, entry.value);
    }
  }
  u32(tiff, 0);  // no next IFD
  return std::string("Exif\0\0", 6) + tiff + values;
}

std::string ExifOrientationPayload(int value, bool bigEndian) {
  return ExifPayload({{0x0112, 3, 1, static_cast<uint32_t>(value)}}, bigEndian);
}

std::string WithJfifDensity(std::string jpeg, int units, int x, int y) {
  // SOI, then the APP0 marker and its length, then "JFIF\0" and the two version bytes.
  constexpr size_t kUnits = 2 + 4 + 5 + 2;
  if (jpeg.compare(2, 2, "\xFF\xE0") != 0 || jpeg.compare(6, 5, std::string("JFIF\0", 5)) != 0) {
    throw std::invalid_argument("the picture does not start with a JFIF block");
  }
  jpeg[kUnits] = static_cast<char>(units);
  jpeg.replace(kUnits + 1, 4,
               {static_cast<char>(x >> 8 & 0xFF), static_cast<char>(x & 0xFF),
                static_cast<char>(y >> 8 & 0xFF), static_cast<char>(y & 0xFF)});
  return jpeg;
}

std::string WithSegment(const std::string& jpeg, int code, const std::string& payload,
                        int declaredLength) {
  const int length = declaredLength != 0 ? declaredLength : static_cast<int>(payload.size()) + 2;
  std::string segment{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8 & 0xFF),
                      static_cast<char>(length & 0xFF)};
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

}  // namespace fixtures
