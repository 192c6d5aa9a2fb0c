// zlib (RFC 1950) compression for "/FlateDecode" streams: page contents, image samples, font
// programs. Deflate with a 15-bit window, memory level 8 and the default strategy.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pdf {

inline constexpr int kFlateDefaultLevel = -1;  // zlib's default, level 6
inline constexpr int kFlateMaxLevel = 9;

// How far deflate searches for earlier matches. kShort keeps the level (and so the stream's
// header) but gives up after 32 candidates, as zlib's level 5 does, where level 6 goes on to 128.
// On long page content, operator text of numbers with many near-repeats, that halves the time
// for about 2% more bytes (a replayed drawing of 7.2 MB text: 0.43 s and 2.348 MB at level 6,
// 0.20 s and 2.390 MB searching short); a short stream, such as a picture page's few lines, finds
// no chain that long and comes out the same.
enum class FlateSearch { kFull, kShort };

// A write-only compressor appending to a string. The zlib stream is finished by Finish() or, when
// that was not called, by the destructor (errors there are swallowed, as destructors must).
// A negative zlib result raises std::runtime_error "Compression error".
class FlateCompressor {
 public:
  FlateCompressor(std::string& target, int level = kFlateDefaultLevel,
                  FlateSearch search = FlateSearch::kFull);
  ~FlateCompressor();
  FlateCompressor(const FlateCompressor&) = delete;
  FlateCompressor& operator=(const FlateCompressor&) = delete;

  void Write(const void* data, size_t size);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  void Finish();
  // The stream as Finish would end it now, made from a copy: this compressor goes on unchanged.
  std::string FinishedCopy() const;

 private:
  struct State;
  void Pump(int flush);
  std::unique_ptr<State> state_;
  std::string& target_;
  bool finished_ = false;
};

std::string FlateCompress(std::string_view data, int level = kFlateDefaultLevel,
                          FlateSearch search = FlateSearch::kFull);
// The bytes of a whole zlib stream; raises std::runtime_error "Compression error" for a damaged
// or unfinished one.
std::string FlateDecompress(std::string_view data);

}  // namespace pdf
