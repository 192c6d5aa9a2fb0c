// MD5 message digest (RFC 1321): the file identifier and the standard security handler's keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdf {

// Incremental MD5. Feed any number of Update calls, then call Final once; Final resets the object
// so it can hash a new message. Not meant for security beyond what PDF encryption asks of it.
class Md5 {
 public:
  Md5() { Reset(); }

  void Update(const void* data, size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }

  // Pads the message, returns the 16-byte digest and starts over with an empty message.
  std::array<uint8_t, 16> Final();

 private:
  void Reset();
  void Transform(const uint8_t* block);

  std::array<uint32_t, 4> state_{};
  uint64_t length_ = 0;  // message length in bytes so far
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;  // bytes held in buffer_, always below 64 between calls
};

std::array<uint8_t, 16> Md5Digest(std::string_view data);

// The digest as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);

}  // namespace pdf
