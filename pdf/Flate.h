// zlib (RFC 1950) compression for "/FlateDecode" streams: page contents, image samples, font
// programs. Deflate with a 15-bit window, memory level 8 and the default strategy.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pdf {

inline constexpr int kFlateDefaultLevel = -1;  // zlib's default, level 6
inline constexpr int kFlateMaxLevel = 9;

// A write-only compressor appending to a string. The zlib stream is finished by Finish() or, when
// that was not called, by the destructor (errors there are swallowed, as destructors must).
// A negative zlib result raises std::runtime_error "Compression error".
class FlateCompressor {
 public:
  FlateCompressor(std::string& target, int level = kFlateDefaultLevel);
  ~FlateCompressor();
  FlateCompressor(const FlateCompressor&) = delete;
  FlateCompressor& operator=(const FlateCompressor&) = delete;

  void Write(const void* data, size_t size);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  void Finish();

 private:
  struct State;
  void Pump(int flush);
  std::unique_ptr<State> state_;
  std::string& target_;
  bool finished_ = false;
};

std::string FlateCompress(std::string_view data, int level = kFlateDefaultLevel);

}  // namespace pdf
