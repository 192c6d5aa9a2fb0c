// zlib (RFC 1950) compression for "/FlateDecode" streams: page contents, image samples, font
// programs. Deflate with a 15-bit window and memory level 8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pdf {

inline constexpr int kFlateDefaultLevel = -1;  // zlib's default, level 6
inline constexpr int kFlateMaxLevel = 9;

// zlib's strategies. kFiltered codes matches of five bytes or less as literals, which suits text
// made of short numbers such as page content: a little smaller than the default there, and,
// at the same level, no faster.
enum class FlateStrategy { kDefault, kFiltered };

// Page content: operator text of numbers, spaces and a few letters, megabytes of it for a large
// metafile. Level 5 with the filtered strategy takes about half the time of zlib's default there
// for about 1% more bytes (a 7.2 MB replayed drawing: 2.348 MB at the default, 2.373 MB at this).
inline constexpr int kContentLevel = 5;

// A write-only compressor appending to a string. The zlib stream is finished by Finish() or, when
// that was not called, by the destructor (errors there are swallowed, as destructors must).
// A negative zlib result raises std::runtime_error "Compression error".
class FlateCompressor {
 public:
  FlateCompressor(std::string& target, int level = kFlateDefaultLevel,
                  FlateStrategy strategy = FlateStrategy::kDefault);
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

std::string FlateCompress(std::string_view data, int level = kFlateDefaultLevel,
                          FlateStrategy strategy = FlateStrategy::kDefault);

}  // namespace pdf
