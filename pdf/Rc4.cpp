#include "Rc4.h"

#include <stdexcept>
#include <utility>

#include "Resources.h"

namespace pdf {

TRC4::TRC4(const uint8_t* key, size_t keyLength) {
  if (keyLength < 1 || keyLength > 256) {
    throw std::runtime_error(pdfResources::kRc4InvalidKeyLength);
  }
  // Key-scheduling algorithm.
  for (size_t n = 0; n < state_.size(); ++n) state_[n] = static_cast<uint8_t>(n);
  uint8_t j = 0;
  for (size_t n = 0; n < state_.size(); ++n) {
    j = static_cast<uint8_t>(j + state_[n] + key[n % keyLength]);
    std::swap(state_[n], state_[j]);
  }
}

TRC4::TRC4(std::string_view key) : TRC4(reinterpret_cast<const uint8_t*>(key.data()), key.size()) {}

void TRC4::Crypt(uint8_t* data, size_t size) {
  // Pseudo-random generation algorithm, continued from the previous call.
  for (size_t n = 0; n < size; ++n) {
    i_ = static_cast<uint8_t>(i_ + 1);
    j_ = static_cast<uint8_t>(j_ + state_[i_]);
    std::swap(state_[i_], state_[j_]);
    data[n] ^= state_[static_cast<uint8_t>(state_[i_] + state_[j_])];
  }
}

void TRC4::Crypt(std::string& data) {
  Crypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
}

std::string Rc4Crypt(std::string_view key, std::string_view data) {
  TRC4 rc4(key);
  std::string result(data);
  rc4.Crypt(result);
  return result;
}

}  // namespace pdf
