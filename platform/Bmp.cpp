// Reading and writing Windows bitmap files, and the device-independent bitmaps (the same
// headers and pixels without the file header) that metafile picture records carry. Layout after the
// Microsoft documentation of BITMAPFILEHEADER, BITMAPCOREHEADER, BITMAPINFOHEADER, BITMAPV4HEADER
// and BITMAPV5HEADER, and of the RLE8/RLE4 bitmap compression formats. Every read is checked
// against the given size.
#include "photoleaf/platform/Bmp.h"
#include "photoleaf/platform/Dib.h"

#include <algorithm>
#include <bit>
#include <string>

#include "photoleaf/platform/PlatformError.h"

namespace platform {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitFields = 6;

// How many pixels RLE data may describe. An encoded run (2 bytes) covers at most 255 pixels, and
// the encoders in use write every pixel of every row that way, so n bytes describe at most
// n / 2 x 255 pixels (a plain row of 4096 pixels costs 17 runs and an end of line, 36 bytes).
// The escapes can claim more, since end of line, delta and end of bitmap leave pixels at colour 0,
// but a large picture mostly made of skipped pixels is not what encoders write, while a few bytes
// announcing 16384 x 16384 pixels would take 800 MB to decode. Up to kRleFreePixels (192 KB of
// samples) the escapes may skip as much as they like.
constexpr uint64_t kRlePixelsPerTwoBytes = 255;
constexpr uint64_t kRleFreePixels = uint64_t{1} << 16;

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(U32(p));
}

void PutU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

std::string Num(uint64_t v) {
  return std::to_string(v);
}

// One colour channel of a 16- or 32-bit pixel, selected by a mask and scaled to 0..255.
class Channel {
 public:
  explicit Channel(uint32_t mask)
      : mask_(mask),
        shift_(mask == 0 ? 0 : std::countr_zero(mask)),
        max_(mask == 0 ? 0 : mask >> shift_) {}

  uint8_t Extract(uint32_t pixel) const {
    if (max_ == 0) return 0;
    const uint64_t value = (pixel & mask_) >> shift_;
    return static_cast<uint8_t>((value * 255 + max_ / 2) / max_);
  }

 private:
  uint32_t mask_;
  int shift_;
  uint32_t max_;
};

// The checked headers plus where the decoder finds palette, masks and pixels.
struct Layout {
  BmpInfo info;
  std::vector<Rgb> palette;
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue
  uint32_t colorsUsed = 0;
  size_t paletteEntrySize = 4;
  const uint8_t* bits = nullptr;  // the pixel data
  size_t bitsSize = 0;
  uint64_t rowStride = 0;  // bytes per stored row of an uncompressed picture, padded to 4
};

[[noreturn]] void Fail(const std::string& message) {
  throw PlatformError(message);
}

// Checks the information header at `h` (`avail` bytes may hold it and its colour masks) and
// fills in what does not depend on where palette and pixels are.
Layout ParseInfoHeader(const uint8_t* h, size_t avail, size_t& paletteStart) {
  if (avail < 4) Fail("Bitmap header is truncated: no information header");
  const uint32_t headerSize = U32(h);
  switch (headerSize) {
    case kCoreHeaderSize:
    case kInfoHeaderSize:
    case 52:   // BITMAPV2INFOHEADER (adds the colour masks)
    case 56:   // BITMAPV3INFOHEADER (adds the alpha mask)
    case 108:  // BITMAPV4HEADER
    case 124:  // BITMAPV5HEADER
      break;
    case 16:
    case 64:
      Fail("OS/2 version 2 bitmaps are not supported");
    default:
      Fail("Unsupported bitmap header size " + Num(headerSize));
  }
  if (headerSize > avail) {
    Fail("Bitmap header is truncated: the " + Num(headerSize) + "-byte information header needs " +
         Num(headerSize) + " bytes but only " + Num(avail) + " are present");
  }

  Layout layout;
  BmpInfo& info = layout.info;
  int64_t width = 0;
  int64_t height = 0;
  if (headerSize == kCoreHeaderSize) {
    width = U16(h + 4);
    height = U16(h + 6);
    info.bitsPerPixel = U16(h + 10);
    layout.paletteEntrySize = 3;
  } else {
    width = I32(h + 4);
    height = I32(h + 8);
    info.bitsPerPixel = U16(h + 14);
    info.compression = U32(h + 16);
    layout.colorsUsed = U32(h + 32);
  }

  if (width <= 0) Fail("Bitmap width " + std::to_string(width) + " is not positive");
  if (height == 0) Fail("Bitmap height is zero");
  info.topDown = height < 0;
  height = height < 0 ? -height : height;
  if (width * height > Bitmap::kMaxPixels) {
    Fail("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is beyond the largest supported picture (" + Num(Bitmap::kMaxPixels) +
         " pixels)");
  }
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);

  const int bpp = info.bitsPerPixel;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    Fail("Unsupported bitmap depth: " + std::to_string(bpp) + " bits per pixel");
  }

  // Compression must suit the depth; bit-field masks follow a 40-byte header and sit inside the
  // longer ones, in both cases right after the first 40 bytes.
  size_t extraMaskBytes = 0;
  switch (info.compression) {
    case kBiRgb:
      break;
    case kBiRle8:
    case kBiRle4: {
      const int wanted = info.compression == kBiRle8 ? 8 : 4;
      if (bpp != wanted) {
        Fail("Bitmap compression RLE" + std::to_string(wanted) + " needs " +
             std::to_string(wanted) + " bits per pixel, the header gives " + std::to_string(bpp));
      }
      break;
    }
    case kBiBitFields:
    case kBiAlphaBitFields: {
      if (bpp != 16 && bpp != 32) {
        Fail("Bitmap colour masks need 16 or 32 bits per pixel, the header gives " +
             std::to_string(bpp));
      }
      const size_t maskCount = info.compression == kBiBitFields ? 3 : 4;
      if (headerSize < kInfoHeaderSize + maskCount * 4) {
        extraMaskBytes = kInfoHeaderSize + maskCount * 4 - headerSize;
      }
      if (kInfoHeaderSize + maskCount * 4 > avail) Fail("Bitmap colour masks are truncated");
      for (size_t i = 0; i < 3; ++i) layout.masks[i] = U32(h + kInfoHeaderSize + i * 4);
      break;
    }
    case kBiJpeg:
    case kBiPng:
      Fail("Bitmaps holding an embedded JPEG or PNG picture are not supported");
    default:
      Fail("Unsupported bitmap compression " + Num(info.compression));
  }
  const bool bitFields = info.compression == kBiBitFields || info.compression == kBiAlphaBitFields;
  if (!bitFields || (layout.masks[0] == 0 && layout.masks[1] == 0 && layout.masks[2] == 0)) {
    // The fixed layouts: 5-5-5 for 16 bits, 8-8-8 (the fourth byte unused) for 32 bits.
    if (bpp == 16) {
      layout.masks[0] = 0x7C00;
      layout.masks[1] = 0x03E0;
      layout.masks[2] = 0x001F;
    } else {
      layout.masks[0] = 0xFF0000;
      layout.masks[1] = 0x00FF00;
      layout.masks[2] = 0x0000FF;
    }
  }
  paletteStart = headerSize + extraMaskBytes;
  return layout;
}

// Reads the palette from the `avail` bytes at `p` and checks the pixel data (`bits`, `bitsSize`
// bytes) against what the header announces; `holder` names where the pixels are for messages.
void ParsePaletteAndBits(Layout& layout, const uint8_t* p, size_t avail, const uint8_t* bits,
                         size_t bitsSize, const char* holder) {
  BmpInfo& info = layout.info;
  const int bpp = info.bitsPerPixel;
  const int64_t width = info.width;
  const int64_t height = info.height;
  if (bpp <= 8) {
    // The palette holds the announced number of colours (all 2^bpp when none is given), but
    // never runs into the pixel data: some writers announce more than they store.
    const uint64_t full = uint64_t{1} << bpp;
    uint64_t count = layout.colorsUsed == 0 || layout.colorsUsed > full ? full : layout.colorsUsed;
    count = std::min<uint64_t>(count, avail / layout.paletteEntrySize);
    if (count == 0)
      Fail("Bitmap palette is missing: the pixel data starts right after the headers");
    layout.palette.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* e = p + i * layout.paletteEntrySize;
      layout.palette.push_back(Rgb{e[2], e[1], e[0]});
    }
  }
  info.paletteSize = static_cast<int>(layout.palette.size());
  layout.bits = bits;
  layout.bitsSize = bitsSize;

  if (info.compression == kBiRle8 || info.compression == kBiRle4) {
    const uint64_t dataBytes = bitsSize;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t covered = dataBytes / 2 * kRlePixelsPerTwoBytes;
    if (pixels > kRleFreePixels && pixels > covered) {
      Fail("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is out of proportion to its " + Num(dataBytes) + " bytes of RLE" +
           std::to_string(bpp) + " data (at most " + Num(std::max(covered, kRleFreePixels)) +
           " pixels, 255 for every 2 bytes)");
    }
    return;
  }
  const uint64_t rowBits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp);
  layout.rowStride = (rowBits + 31) / 32 * 4;
  // The last row's padding is not insisted upon: some writers leave it out.
  const uint64_t needed = layout.rowStride * static_cast<uint64_t>(height - 1) + (rowBits + 7) / 8;
  if (needed > bitsSize) {
    Fail("Bitmap data is truncated: the header announces " + std::to_string(width) + " x " +
         std::to_string(height) + " pixels at " + std::to_string(bpp) + " bits per pixel (" +
         Num(needed) + " bytes) but the " + holder + " holds only " + Num(bitsSize) +
         " bytes of pixel data");
  }
}

Layout ParseHeaders(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) Fail("Not a bitmap file: the data is empty");
  if (size < 2 || data[0] != 'B' || data[1] != 'M') {
    Fail("Not a bitmap file: it does not start with \"BM\"");
  }
  if (size < kFileHeaderSize + 4) {
    Fail("Bitmap header is truncated: the file holds only " + Num(size) + " bytes");
  }
  const uint32_t headerSize = U32(data + kFileHeaderSize);
  const bool known = headerSize == kCoreHeaderSize || headerSize == kInfoHeaderSize ||
                     headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124;
  if (known && kFileHeaderSize + headerSize > size) {
    Fail("Bitmap header is truncated: the " + Num(headerSize) + "-byte information header needs " +
         Num(kFileHeaderSize + headerSize) + " bytes but the file holds only " + Num(size));
  }
  size_t paletteStart = 0;
  Layout layout = ParseInfoHeader(data + kFileHeaderSize, size - kFileHeaderSize, paletteStart);
  const size_t paletteOffset = kFileHeaderSize + paletteStart;
  const uint32_t pixelOffset = U32(data + 10);
  if (pixelOffset < paletteOffset) {
    Fail("Bitmap pixel data offset " + Num(pixelOffset) +
         " points into the headers (which end at " + Num(paletteOffset) + ")");
  }
  if (pixelOffset > size) {
    Fail("Bitmap pixel data offset " + Num(pixelOffset) + " lies beyond the end of the file (" +
         Num(size) + " bytes)");
  }
  ParsePaletteAndBits(layout, data + paletteOffset, pixelOffset - paletteOffset, data + pixelOffset,
                      size - pixelOffset, "file");
  return layout;
}

Layout ParseDib(std::span<const uint8_t> info, std::span<const uint8_t> bits) {
  if (info.empty()) Fail("Bitmap header is missing");
  size_t paletteStart = 0;
  Layout layout = ParseInfoHeader(info.data(), info.size(), paletteStart);
  // The masks check in ParseInfoHeader keeps paletteStart inside the header bytes.
  ParsePaletteAndBits(layout, info.data() + paletteStart, info.size() - paletteStart, bits.data(),
                      bits.size(), "record");
  return layout;
}

[[noreturn]] void FailIndex(int x, int y, unsigned index, size_t paletteSize) {
  Fail("Bitmap pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") uses palette index " +
       std::to_string(index) + " but the palette holds only " + Num(paletteSize) + " colours");
}

// The output row of the stored row `row` (counted in storage order).
int OutputRow(const BmpInfo& info, int64_t row) {
  return static_cast<int>(info.topDown ? row : info.height - 1 - row);
}

Bitmap DecodeOneBit(const Layout& layout, const uint8_t* pixels) {
  const BmpInfo& info = layout.info;
  Bitmap bitmap(info.width, info.height, PixelFormat::k1Bit);
  const std::vector<Rgb>& palette = layout.palette;
  bitmap.SetPalette({palette[0], palette.size() > 1 ? palette[1] : palette[0]});
  const size_t stride = bitmap.Stride();
  const int spareBits = static_cast<int>(stride * 8 - static_cast<size_t>(info.width));
  const auto lastByteMask = static_cast<uint8_t>(0xFF << spareBits);
  for (int r = 0; r < info.height; ++r) {
    const int y = OutputRow(info, r);
    uint8_t* out = bitmap.Row(y);
    std::copy_n(pixels + static_cast<uint64_t>(r) * layout.rowStride, stride, out);
    out[stride - 1] = static_cast<uint8_t>(out[stride - 1] & lastByteMask);
    if (palette.size() < 2) {
      for (size_t i = 0; i < stride; ++i) {
        if (out[i] != 0) {
          const int bit = std::countl_zero(static_cast<uint32_t>(out[i])) - 24;
          FailIndex(static_cast<int>(i * 8) + bit, y, 1, palette.size());
        }
      }
    }
  }
  return bitmap;
}

Bitmap DecodeUncompressed(const Layout& layout, const uint8_t* pixels) {
  const BmpInfo& info = layout.info;
  Bitmap bitmap(info.width, info.height, PixelFormat::k24Bit);
  const std::vector<Rgb>& palette = layout.palette;
  const Channel red(layout.masks[0]);
  const Channel green(layout.masks[1]);
  const Channel blue(layout.masks[2]);
  for (int r = 0; r < info.height; ++r) {
    const int y = OutputRow(info, r);
    const uint8_t* in = pixels + static_cast<uint64_t>(r) * layout.rowStride;
    uint8_t* out = bitmap.Row(y);
    for (int x = 0; x < info.width; ++x, out += 3) {
      Rgb c;
      switch (info.bitsPerPixel) {
        case 4:
        case 8: {
          const unsigned index =
              info.bitsPerPixel == 8 ? in[x] : (x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F);
          if (index >= palette.size()) FailIndex(x, y, index, palette.size());
          c = palette[index];
          break;
        }
        case 16: {
          const uint32_t v = U16(in + x * 2);
          c = Rgb{red.Extract(v), green.Extract(v), blue.Extract(v)};
          break;
        }
        case 24:
          c = Rgb{in[x * 3 + 2], in[x * 3 + 1], in[x * 3]};
          break;
        default: {  // 32
          const uint32_t v = U32(in + x * 4);
          c = Rgb{red.Extract(v), green.Extract(v), blue.Extract(v)};
          break;
        }
      }
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
    }
  }
  return bitmap;
}

// RLE8 and RLE4: runs of one index (two alternating indices for RLE4), absolute runs padded to a
// 16-bit boundary, and the escapes end of line (0 0), end of bitmap (0 1) and delta (0 2 dx dy).
// Pixels that fall outside the picture are dropped; pixels never reached keep palette colour 0.
Bitmap DecodeRle(const Layout& layout) {
  const uint8_t* data = layout.bits;
  const size_t size = layout.bitsSize;
  const BmpInfo& info = layout.info;
  const bool rle4 = info.compression == kBiRle4;
  const std::vector<Rgb>& palette = layout.palette;
  Bitmap bitmap(info.width, info.height, PixelFormat::k24Bit);
  uint8_t* first = bitmap.Row(0);
  for (int x = 0; x < info.width; ++x) {
    first[x * 3] = palette[0].r;
    first[x * 3 + 1] = palette[0].g;
    first[x * 3 + 2] = palette[0].b;
  }
  for (int y = 1; y < info.height; ++y) std::copy_n(first, bitmap.Stride(), bitmap.Row(y));

  int64_t x = 0;
  int64_t row = 0;  // in storage order
  auto put = [&](unsigned index) {
    if (x < info.width && row < info.height) {
      const int y = OutputRow(info, row);
      if (index >= palette.size()) FailIndex(static_cast<int>(x), y, index, palette.size());
      uint8_t* p = bitmap.Row(y) + x * 3;
      p[0] = palette[index].r;
      p[1] = palette[index].g;
      p[2] = palette[index].b;
    }
    ++x;
  };

  size_t pos = 0;
  while (row < info.height) {
    if (size - pos < 2) {
      // Data that stops without an end-of-bitmap mark is complete only once the last row is.
      if (row == info.height - 1 && x >= info.width) break;
      Fail("Bitmap data is truncated: the RLE data ends at row " + std::to_string(row) + " of " +
           std::to_string(info.height) + " before its end-of-bitmap mark");
    }
    const unsigned count = data[pos];
    const unsigned value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      if (x >= info.width) {
        x += count;  // entirely outside the row
        continue;
      }
      for (unsigned i = 0; i < count; ++i) {
        put(rle4 ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta: move right and up (onward in storage order)
      if (size - pos < 2) Fail("Bitmap data is truncated inside an RLE delta");
      x += data[pos];
      row += data[pos + 1];
      pos += 2;
    } else {  // absolute run of `value` pixels
      const size_t bytes = rle4 ? (value + 1) / 2 : value;
      const size_t padded = (bytes + 1) / 2 * 2;
      if (size - pos < padded) Fail("Bitmap data is truncated inside an RLE absolute run");
      for (unsigned i = 0; i < value; ++i) {
        const uint8_t b = data[pos + (rle4 ? i / 2 : i)];
        put(rle4 ? (i % 2 == 0 ? b >> 4 : b & 0x0Fu) : b);
      }
      pos += padded;
    }
  }
  return bitmap;
}

Bitmap Decode(const Layout& layout) {
  const BmpInfo& info = layout.info;
  if (info.compression == kBiRle8 || info.compression == kBiRle4) return DecodeRle(layout);
  if (info.bitsPerPixel == 1) return DecodeOneBit(layout, layout.bits);
  return DecodeUncompressed(layout, layout.bits);
}

Bitmap ReadBmpImpl(const uint8_t* data, size_t size) {
  return Decode(ParseHeaders(data, size));
}

}  // namespace

BmpInfo ReadBmpHeader(const uint8_t* data, size_t size) {
  return ParseHeaders(data, size).info;
}

Bitmap ReadBmp(const uint8_t* data, size_t size) {
  return ReadBmpImpl(data, size);
}

Bitmap ReadBmp(const std::string& bytes) {
  return ReadBmpImpl(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

Bitmap ReadBmp(const std::vector<uint8_t>& bytes) {
  return ReadBmpImpl(bytes.data(), bytes.size());
}

BmpInfo ReadDibHeader(std::span<const uint8_t> info, std::span<const uint8_t> bits) {
  return ParseDib(info, bits).info;
}

Bitmap DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits) {
  return Decode(ParseDib(info, bits));
}

std::vector<uint8_t> DecodeDibAlpha(std::span<const uint8_t> info, std::span<const uint8_t> bits) {
  const Layout layout = ParseDib(info, bits);
  const BmpInfo& header = layout.info;
  const uint32_t headerSize = U32(info.data());
  uint32_t alphaMask = 0;
  if (header.compression == kBiRgb && header.bitsPerPixel == 32) {
    alphaMask = 0xFF000000;
  } else if (header.compression == kBiAlphaBitFields) {
    alphaMask = U32(info.data() + kInfoHeaderSize + 12);  // checked by ParseInfoHeader
  } else if (header.compression == kBiBitFields && headerSize >= 56) {
    alphaMask = U32(info.data() + 52);  // the V3 to V5 headers' alpha mask
  }
  if (alphaMask == 0) return {};
  const Channel alpha(alphaMask);
  const size_t width = static_cast<size_t>(header.width);
  std::vector<uint8_t> out(width * static_cast<size_t>(header.height));
  const size_t pixelBytes = header.bitsPerPixel == 32 ? 4 : 2;
  for (int r = 0; r < header.height; ++r) {
    const uint8_t* in = layout.bits + static_cast<uint64_t>(r) * layout.rowStride;
    uint8_t* row = out.data() + static_cast<size_t>(OutputRow(header, r)) * width;
    for (size_t x = 0; x < width; ++x) {
      const uint32_t v = pixelBytes == 4 ? U32(in + x * 4) : U16(in + x * 2);
      row[x] = alpha.Extract(v);
    }
  }
  return out;
}

Dib MakeDib(const Bitmap& bitmap) {
  // A bitmap file is a file header followed by exactly a DIB.
  const std::string file = WriteBmp(bitmap);
  const uint32_t offset = U32(reinterpret_cast<const uint8_t*>(file.data()) + 10);
  Dib dib;
  dib.info.assign(file.begin() + kFileHeaderSize, file.begin() + offset);
  dib.bits.assign(file.begin() + offset, file.end());
  return dib;
}

std::string WriteBmp(const Bitmap& bitmap) {
  if (bitmap.IsEmpty()) {
    throw PlatformError("Cannot write an empty bitmap (" + std::to_string(bitmap.Width()) + " x " +
                        std::to_string(bitmap.Height()) + " pixels) as a bitmap file");
  }
  const bool oneBit = bitmap.Format() == PixelFormat::k1Bit;
  const uint32_t bpp = oneBit ? 1 : 24;
  const size_t rowBytes = bitmap.Stride();
  const size_t stride = (rowBytes + 3) / 4 * 4;
  const size_t paletteBytes = oneBit ? 8 : 0;
  const size_t offset = kFileHeaderSize + kInfoHeaderSize + paletteBytes;
  const uint64_t fileSize = offset + stride * static_cast<uint64_t>(bitmap.Height());
  if (fileSize > UINT32_MAX) {
    throw PlatformError("Cannot write a bitmap of " + std::to_string(bitmap.Width()) + " x " +
                        std::to_string(bitmap.Height()) +
                        " pixels as a bitmap file: it would exceed 4 GB");
  }

  std::string out;
  out.reserve(static_cast<size_t>(fileSize));
  out += "BM";
  PutU32(out, static_cast<uint32_t>(fileSize));
  PutU32(out, 0);  // reserved
  PutU32(out, static_cast<uint32_t>(offset));
  PutU32(out, kInfoHeaderSize);
  PutU32(out, static_cast<uint32_t>(bitmap.Width()));
  PutU32(out, static_cast<uint32_t>(bitmap.Height()));  // positive: bottom-up
  PutU16(out, 1);                                       // planes
  PutU16(out, bpp);
  PutU32(out, kBiRgb);
  PutU32(out, static_cast<uint32_t>(stride * static_cast<size_t>(bitmap.Height())));
  PutU32(out, 2835);  // 72 dots per inch, in pixels per metre
  PutU32(out, 2835);
  PutU32(out, oneBit ? 2 : 0);  // colours used
  PutU32(out, 0);               // colours important
  if (oneBit) {
    for (const Rgb& c : bitmap.Palette()) {
      out.push_back(static_cast<char>(c.b));
      out.push_back(static_cast<char>(c.g));
      out.push_back(static_cast<char>(c.r));
      out.push_back('\0');
    }
  }
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    const uint8_t* row = bitmap.Row(y);
    if (oneBit) {
      out.append(reinterpret_cast<const char*>(row), rowBytes);
    } else {
      for (int x = 0; x < bitmap.Width(); ++x) {
        out.push_back(static_cast<char>(row[x * 3 + 2]));
        out.push_back(static_cast<char>(row[x * 3 + 1]));
        out.push_back(static_cast<char>(row[x * 3]));
      }
    }
    out.append(stride - rowBytes, '\0');
  }
  return out;
}

}  // namespace platform
