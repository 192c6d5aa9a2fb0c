/*
 * Wraps zlib's deflate and inflate for whole strings and for incremental compression into a
 * caller's string. FlateCompressor keeps the z_stream and a 64 KiB output buffer in State. Write
 * feeds input through Pump with no flush; Finish pumps once with Z_FINISH; each pump appends what
 * zlib produced to the target. FinishedCopy finishes a deflateCopy of the stream to give the
 * complete output without ending the original. Failures raise std::runtime_error with the
 * compression-error message.
 */
#include "Flate.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

#include "Resources.h"

namespace pdf {

namespace {
constexpr size_t kOutputBufferSize = 65536;
}

struct FlateCompressor::State {
  z_stream stream{};
  std::vector<Bytef> buffer = std::vector<Bytef>(kOutputBufferSize);
};

FlateCompressor::FlateCompressor(std::string& target, int level, FlateSearch search)
    : state_(std::make_unique<State>()), target_(target) {
  // Window bits 15 give a zlib-wrapped stream, the format FlateDecode data takes.
  if (deflateInit2(&state_->stream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error(pdfResources::kCompressionError);
  }
  // zlib's level 5 parameters: good match 8, lazy match 16, nice match 32, chain 32.
  if (search == FlateSearch::kShort && deflateTune(&state_->stream, 8, 16, 32, 32) != Z_OK) {
    // The constructor throws here, so no destructor runs and the stream must be freed by hand.
    deflateEnd(&state_->stream);
    throw std::runtime_error(pdfResources::kCompressionError);
  }
}

FlateCompressor::~FlateCompressor() {
  if (!finished_) {
    try {
      Finish();
    } catch (...) {
      // A destructor cannot report; callers that need the error call Finish() themselves.
    }
  }
  // deflateEnd runs whether or not Finish succeeded.
  deflateEnd(&state_->stream);
}

void FlateCompressor::Pump(int flush) {
  z_stream& zs = state_->stream;
  int result = Z_OK;
  // Each round gives deflate the whole buffer. A full buffer means more output may be waiting, and
  // with Z_FINISH the loop goes on until Z_STREAM_END. Z_BUF_ERROR only means no progress was
  // possible, so it is not an error.
  do {
    zs.next_out = state_->buffer.data();
    zs.avail_out = static_cast<uInt>(state_->buffer.size());
    result = deflate(&zs, flush);
    if (result < 0 && result != Z_BUF_ERROR)
      throw std::runtime_error(pdfResources::kCompressionError);
    target_.append(reinterpret_cast<const char*>(state_->buffer.data()),
                   state_->buffer.size() - zs.avail_out);
  } while (zs.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
}

void FlateCompressor::Write(const void* data, size_t size) {
  if (finished_) throw std::runtime_error(pdfResources::kInvalidStreamOperation);
  z_stream& zs = state_->stream;
  auto* next = static_cast<const Bytef*>(data);
  while (size > 0) {
    // zlib counts input in 32-bit units; feed very large buffers in slices.
    const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    zs.next_in = const_cast<Bytef*>(next);
    zs.avail_in = chunk;
    Pump(Z_NO_FLUSH);
    next += chunk;
    size -= chunk;
  }
}

void FlateCompressor::Finish() {
  if (finished_) return;
  // finished_ is set before pumping, so the destructor never retries a Finish that failed.
  finished_ = true;
  state_->stream.next_in = nullptr;
  state_->stream.avail_in = 0;
  Pump(Z_FINISH);
}

std::string FlateCompressor::FinishedCopy() const {
  std::string out = target_;
  // Works on a copy, so the original still accepts Write; the copy's remaining output follows what
  // target_ already holds.
  if (finished_) return out;
  State copy;
  if (deflateCopy(&copy.stream, &state_->stream) != Z_OK) {
    throw std::runtime_error(pdfResources::kCompressionError);
  }
  copy.stream.next_in = nullptr;
  copy.stream.avail_in = 0;
  int result = Z_OK;
  do {
    copy.stream.next_out = copy.buffer.data();
    copy.stream.avail_out = static_cast<uInt>(copy.buffer.size());
    result = deflate(&copy.stream, Z_FINISH);
    out.append(reinterpret_cast<const char*>(copy.buffer.data()),
               copy.buffer.size() - copy.stream.avail_out);
  } while (result == Z_OK);
  deflateEnd(&copy.stream);
  if (result != Z_STREAM_END) throw std::runtime_error(pdfResources::kCompressionError);
  return out;
}

std::string FlateDecompress(std::string_view data) {
  // avail_in is 32-bit, so larger input is refused rather than cut short.
  if (data.size() > UINT32_MAX) throw std::runtime_error(pdfResources::kCompressionError);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::runtime_error(pdfResources::kCompressionError);
  std::string out;
  std::vector<Bytef> buffer(kOutputBufferSize);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  int result = Z_OK;
  do {
    zs.next_out = buffer.data();
    zs.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&zs, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - zs.avail_out);
  } while (result == Z_OK);
  inflateEnd(&zs);
  if (result != Z_STREAM_END) throw std::runtime_error(pdfResources::kCompressionError);
  return out;
}

std::string FlateCompress(std::string_view data, int level, FlateSearch search) {
  std::string out;
  FlateCompressor compressor(out, level, search);
  compressor.Write(data);
  compressor.Finish();
  return out;
}

}  // namespace pdf
