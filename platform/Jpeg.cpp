// JPEG reading, decoding and encoding over libjpeg, in memory.
//
// libjpeg reports errors through a callback that must not return. Throwing a C++ exception
// through libjpeg's C frames is not safe, so every call into libjpeg happens inside a small
// function that sets a jump point with setjmp and returns false when the error callback jumps
// back to it. Those functions hold no objects with destructors and keep all state in a plain
// struct owned by the caller; the caller throws PlatformError once the function has returned.
#include "photoleaf/platform/Jpeg.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "photoleaf/platform/PlatformError.h"

namespace platform {

namespace {

// A progressive picture needs about ten scans; thousands only slow decoding down to a crawl.
constexpr int kMaxScans = 1000;

// libjpeg's error manager extended with the jump point and the text of the failure.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

ErrorManager* Errors(j_common_ptr cinfo) {
  return reinterpret_cast<ErrorManager*>(cinfo->err);
}

void OnError(j_common_ptr cinfo) {
  ErrorManager* err = Errors(cinfo);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings that mean lost or made-up picture data: libjpeg would carry on and fill the rest of
// the picture with grey. Extraneous bytes between markers, unknown JFIF revisions and odd Adobe or
// ICC markers do not damage the picture and stay warnings.
bool IsFatalWarning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  if (IsFatalWarning(cinfo->err->msg_code)) OnError(cinfo);
  ++cinfo->err->num_warnings;
}

void OnOutputMessage(j_common_ptr) {}  // nothing is ever printed

// libjpeg's progress monitor extended with the caller's stop request.
struct Progress {
  jpeg_progress_mgr pub;
  const std::atomic<bool>* stop;
};

// libjpeg calls this for every row of blocks it reads and every row it hands out, so a stop
// request ends even a long decode promptly.
void OnProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  ErrorManager* err = Errors(cinfo);
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    std::snprintf(err->message, sizeof err->message, "the picture has more than %d scans",
                  kMaxScans);
    std::longjmp(err->jump, 1);
  }
  const std::atomic<bool>* stop = reinterpret_cast<Progress*>(cinfo->progress)->stop;
  if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
    std::snprintf(err->message, sizeof err->message, "the decoding was stopped");
    std::longjmp(err->jump, 1);
  }
}

void InstallErrorManager(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  err.pub.output_message = OnOutputMessage;
  err.message[0] = '\0';
}

// Decompression state; owned by DecoderOwner, worked on by the guarded functions below.
struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  Progress progress;
  bool created;
  bool cmyk;
  bool inverted;
};

class DecoderOwner {
 public:
  DecoderOwner() { std::memset(&d_, 0, sizeof d_); }
  ~DecoderOwner() {
    if (d_.created) jpeg_destroy_decompress(&d_.cinfo);
  }
  DecoderOwner(const DecoderOwner&) = delete;
  DecoderOwner& operator=(const DecoderOwner&) = delete;
  Decoder* Get() { return &d_; }

 private:
  Decoder d_;
};

// Guarded: creates the decompressor over the bytes and reads the markers up to the first scan.
[[gnu::noinline]] bool OpenDecoder(Decoder* d, const uint8_t* data, size_t size) {
  InstallErrorManager(d->err);
  d->cinfo.err = &d->err.pub;
  if (setjmp(d->err.jump) != 0) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  d->progress.pub.progress_monitor = OnProgress;
  d->cinfo.progress = &d->progress.pub;
  jpeg_mem_src(&d->cinfo, data, size);
  jpeg_read_header(&d->cinfo, TRUE);
  return true;
}

// Guarded: starts decompression to RGB (CMYK for four-component pictures, converted later); for
// a progressive picture this reads every scan.
[[gnu::noinline]] bool StartDecoder(Decoder* d) {
  if (setjmp(d->err.jump) != 0) return false;
  d->cinfo.out_color_space = d->cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&d->cinfo);
  if (d->cinfo.output_components != (d->cmyk ? 4 : 3)) {
    std::snprintf(d->err.message, sizeof d->err.message,
                  "unexpected %d output components for %d input components",
                  d->cinfo.output_components, d->cinfo.num_components);
    return false;
  }
  return true;
}

uint8_t Multiply(unsigned a, unsigned b) {
  return static_cast<uint8_t>((a * b + 127) / 255);
}

// Guarded: decodes every row into `pixels` (RGB, `stride` bytes per row) and reads to the end.
[[gnu::noinline]] bool DecodeRows(Decoder* d, uint8_t* pixels, size_t stride) {
  if (setjmp(d->err.jump) != 0) return false;
  j_decompress_ptr cinfo = &d->cinfo;
  JSAMPARRAY cmykRow = nullptr;
  if (d->cmyk) {
    cmykRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                          cinfo->output_width * 4, 1);
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    uint8_t* out = pixels + static_cast<size_t>(cinfo->output_scanline) * stride;
    if (!d->cmyk) {
      JSAMPROW row = out;
      jpeg_read_scanlines(cinfo, &row, 1);
      continue;
    }
    jpeg_read_scanlines(cinfo, cmykRow, 1);
    // Without the Adobe marker the samples are ink amounts; with it (as Photoshop writes) they are
    // stored inverted, as the light each ink lets through. Red is what cyan and black let through.
    const JSAMPLE* in = cmykRow[0];
    for (JDIMENSION x = 0; x < cinfo->output_width; ++x, in += 4, out += 3) {
      const unsigned red = d->inverted ? in[0] : 255u - in[0];
      const unsigned green = d->inverted ? in[1] : 255u - in[1];
      const unsigned blue = d->inverted ? in[2] : 255u - in[2];
      const unsigned light = d->inverted ? in[3] : 255u - in[3];
      out[0] = Multiply(red, light);
      out[1] = Multiply(green, light);
      out[2] = Multiply(blue, light);
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// Guarded: sets up a fast decode at the largest reduction that still gives `minLongEdge` pixels
// on the longer side (or the whole picture, when that is smaller).
[[gnu::noinline]] bool ChooseReduction(Decoder* d, unsigned minLongEdge) {
  if (setjmp(d->err.jump) != 0) return false;
  j_decompress_ptr cinfo = &d->cinfo;
  cinfo->dct_method = JDCT_IFAST;
  cinfo->do_fancy_upsampling = FALSE;
  cinfo->do_block_smoothing = FALSE;
  cinfo->out_color_space = d->cmyk ? JCS_CMYK : JCS_RGB;
  const unsigned wanted = std::min(minLongEdge, std::max(cinfo->image_width, cinfo->image_height));
  cinfo->scale_denom = 8;
  for (unsigned eighths = 1; eighths <= 8; ++eighths) {
    cinfo->scale_num = eighths;
    jpeg_calc_output_dimensions(cinfo);
    if (std::max(cinfo->output_width, cinfo->output_height) >= wanted) break;
  }
  return true;
}

std::string FailureText(const Decoder* d) {
  // libjpeg's own words for these speak of its internals.
  const int code = d->err.pub.msg_code;
  if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY) {
    const long limit = d->cinfo.mem != nullptr ? d->cinfo.mem->max_memory_to_use : 0;
    if (limit <= 0) return "there is not enough memory to decode it";
    return "decoding it would take more than " + std::to_string(limit >> 20) + " MB of memory";
  }
  return std::string(d->err.message);
}

void CheckInput(const uint8_t* data, size_t size, const char* what) {
  if (data == nullptr || size == 0) {
    throw PlatformError(std::string(what) + ": the data is empty (0 bytes)");
  }
}

JpegInfo InfoOf(const jpeg_decompress_struct& cinfo) {
  JpegInfo info;
  info.width = static_cast<int>(cinfo.image_width);
  info.height = static_cast<int>(cinfo.image_height);
  info.components = cinfo.num_components;
  info.grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  info.progressive = cinfo.progressive_mode != FALSE;
  info.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  info.adobeInverted = cinfo.saw_Adobe_marker != FALSE;
  return info;
}

// Compression state; owned by EncoderOwner. `buffer` is malloc'ed and grown by jpeg_mem_dest.
struct Encoder {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  unsigned char* buffer;
  unsigned long bufferSize;
  bool created;
};

class EncoderOwner {
 public:
  EncoderOwner() { std::memset(&e_, 0, sizeof e_); }
  ~EncoderOwner() {
    if (e_.created) jpeg_destroy_compress(&e_.cinfo);
    std::free(e_.buffer);
  }
  EncoderOwner(const EncoderOwner&) = delete;
  EncoderOwner& operator=(const EncoderOwner&) = delete;
  Encoder* Get() { return &e_; }

 private:
  Encoder e_;
};

// Guarded: compresses the bitmap into e->buffer.
[[gnu::noinline]] bool Encode(Encoder* e, const Bitmap* bitmap, int quality) {
  InstallErrorManager(e->err);
  e->cinfo.err = &e->err.pub;
  if (setjmp(e->err.jump) != 0) return false;
  jpeg_create_compress(&e->cinfo);
  e->created = true;
  j_compress_ptr cinfo = &e->cinfo;
  jpeg_mem_dest(cinfo, &e->buffer, &e->bufferSize);
  cinfo->image_width = static_cast<JDIMENSION>(bitmap->Width());
  cinfo->image_height = static_cast<JDIMENSION>(bitmap->Height());
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               cinfo->image_width * 3, 1);
  const bool oneBit = bitmap->Format() == PixelFormat::k1Bit;
  const Rgb* palette = bitmap->Palette().data();
  while (cinfo->next_scanline < cinfo->image_height) {
    const uint8_t* in = bitmap->Row(static_cast<int>(cinfo->next_scanline));
    if (oneBit) {
      JSAMPLE* out = row[0];
      for (JDIMENSION x = 0; x < cinfo->image_width; ++x, out += 3) {
        const Rgb& c = palette[(in[x / 8] >> (7 - x % 8)) & 1];
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
      }
    } else {
      std::memcpy(row[0], in, static_cast<size_t>(cinfo->image_width) * 3);
    }
    jpeg_write_scanlines(cinfo, row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

JpegInfo ReadJpegHeader(const uint8_t* data, size_t size) {
  constexpr const char* kWhat = "Cannot read the JPEG header";
  CheckInput(data, size, kWhat);
  DecoderOwner owner;
  Decoder* d = owner.Get();
  if (!OpenDecoder(d, data, size)) throw PlatformError(std::string(kWhat) + ": " + FailureText(d));
  const JpegInfo info = InfoOf(d->cinfo);
  if (info.width <= 0 || info.height <= 0) {
    throw PlatformError(std::string(kWhat) + ": the picture is empty (" +
                        std::to_string(info.width) + " x " + std::to_string(info.height) +
                        " pixels)");
  }
  return info;
}

void CheckDecodableSize(const JpegInfo& info, const char* what) {
  if (info.width <= 0 || info.height <= 0 ||
      int64_t{info.width} * info.height > Bitmap::kMaxPixels) {
    throw PlatformError(std::string(what) + ": its size of " + std::to_string(info.width) + " x " +
                        std::to_string(info.height) +
                        " pixels is empty or beyond the largest supported picture (" +
                        std::to_string(Bitmap::kMaxPixels) + " pixels)");
  }
}

Bitmap DecodeJpeg(const uint8_t* data, size_t size) {
  constexpr const char* kWhat = "Cannot decode the JPEG picture";
  CheckInput(data, size, kWhat);
  DecoderOwner owner;
  Decoder* d = owner.Get();
  if (!OpenDecoder(d, data, size)) throw PlatformError(std::string(kWhat) + ": " + FailureText(d));
  const JpegInfo info = InfoOf(d->cinfo);
  CheckDecodableSize(info, kWhat);
  d->cmyk = info.cmyk;
  d->inverted = info.adobeInverted;
  if (!StartDecoder(d)) throw PlatformError(std::string(kWhat) + ": " + FailureText(d));
  Bitmap bitmap(info.width, info.height, PixelFormat::k24Bit);
  if (!DecodeRows(d, bitmap.Row(0), bitmap.Stride())) {
    throw PlatformError(std::string(kWhat) + ": " + FailureText(d));
  }
  return bitmap;
}

ReducedJpeg DecodeJpegReduced(const uint8_t* data, size_t size, int minLongEdge,
                              const std::atomic<bool>* stop) {
  constexpr const char* kWhat = "Cannot decode the JPEG picture";
  if (minLongEdge < 1) {
    throw std::invalid_argument("DecodeJpegReduced: the long edge " + std::to_string(minLongEdge) +
                                " is not positive");
  }
  CheckInput(data, size, kWhat);
  DecoderOwner owner;
  Decoder* d = owner.Get();
  d->progress.stop = stop;
  if (!OpenDecoder(d, data, size)) throw PlatformError(std::string(kWhat) + ": " + FailureText(d));
  const JpegInfo info = InfoOf(d->cinfo);
  CheckDecodableSize(info, kWhat);
  d->cmyk = info.cmyk;
  d->inverted = info.adobeInverted;
  if (!ChooseReduction(d, static_cast<unsigned>(minLongEdge))) {
    throw PlatformError(std::string(kWhat) + ": " + FailureText(d));
  }
  // Pictures whose decode would hold more than this (the coefficients of a huge progressive
  // picture) fail in jpeg_start_decompress instead of taking the machine's memory.
  d->cinfo.mem->max_memory_to_use = kReducedDecodeMemory;
  if (!StartDecoder(d)) throw PlatformError(std::string(kWhat) + ": " + FailureText(d));
  ReducedJpeg result;
  result.width = info.width;
  result.height = info.height;
  result.picture = Bitmap(static_cast<int>(d->cinfo.output_width),
                          static_cast<int>(d->cinfo.output_height), PixelFormat::k24Bit);
  if (!DecodeRows(d, result.picture.Row(0), result.picture.Stride())) {
    throw PlatformError(std::string(kWhat) + ": " + FailureText(d));
  }
  return result;
}

std::string EncodeJpeg(const Bitmap& bitmap, int quality) {
  if (bitmap.IsEmpty()) {
    throw PlatformError("Cannot encode an empty bitmap (" + std::to_string(bitmap.Width()) + " x " +
                        std::to_string(bitmap.Height()) + " pixels) as JPEG");
  }
  EncoderOwner owner;
  Encoder* e = owner.Get();
  if (!Encode(e, &bitmap, std::clamp(quality, 1, 100))) {
    throw PlatformError("Cannot encode the bitmap as JPEG: " + std::string(e->err.message));
  }
  return std::string(reinterpret_cast<const char*>(e->buffer), e->bufferSize);
}

}  // namespace platform
