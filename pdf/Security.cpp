#include "Security.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "Format.h"
#include "Md5.h"
#include "Rc4.h"
#include "TextString.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Password.h"

namespace pdf {

const std::array<uint8_t, 32> kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

std::string_view AsView(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

template <size_t N>
std::string_view AsView(const std::array<uint8_t, N>& bytes) {
  return AsView(bytes.data(), N);
}

// MD5 applied again `times` times to the first `length` bytes of the digest (revision 3).
std::array<uint8_t, 16> Rehash(std::array<uint8_t, 16> digest, int times, size_t length) {
  for (int i = 0; i < times; ++i) digest = Md5Digest(AsView(digest.data(), length));
  return digest;
}

std::string XorKey(std::string_view key, uint8_t value) {
  std::string out(key);
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ value);
  return out;
}

// The file identifier's 32 hexadecimal digits as 16 bytes.
std::string HexToBytes(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

}  // namespace

std::optional<std::string> UnencodablePasswordCharacter(std::string_view password) {
  char32_t missing = 0;
  if (EncodePdfDocEncoding(password, &missing)) return std::nullopt;
  return EncodeUtf8(missing);
}

std::string PasswordBytes(std::string_view password) {
  auto bytes = EncodePdfDocEncoding(password);
  // The document's setters let no other password through.
  if (!bytes) throw std::logic_error("password without a PDFDocEncoding form");
  return std::move(*bytes);
}

std::array<uint8_t, 32> PadPassword(std::string_view password) {
  std::array<uint8_t, 32> padded{};
  const size_t used = std::min<size_t>(password.size(), 32);
  for (size_t i = 0; i < used; ++i) padded[i] = static_cast<uint8_t>(password[i]);
  for (size_t i = used; i < 32; ++i) padded[i] = kPasswordPadding[i - used];
  return padded;
}

int32_t PermissionFlags(TPDFCtiptoOptions options, TPDFKeyLength keyLength) {
  const bool r3 = keyLength == kl128;
  uint32_t flags = r3 ? 0xFFFFF0C0u : 0xFFFFFFC0u;
  if (options.Contains(coPrint)) flags |= 4;
  if (options.Contains(coModifyStructure)) flags |= 8;
  if (options.Contains(coCopyInformation)) flags |= 16;
  if (options.Contains(coModifyAnnotation)) flags |= 32;
  if (r3) {
    if (options.Contains(coFillAnnotation)) flags |= 256;
    if (options.Contains(coExtractInfo)) flags |= 512;
    if (options.Contains(coAssemble)) flags |= 1024;
    if (options.Contains(coPrintHi)) flags |= 2048;
  }
  return static_cast<int32_t>(flags);
}

std::array<uint8_t, 32> ComputeOValue(std::string_view ownerPassword, std::string_view userPassword,
                                      TPDFKeyLength keyLength) {
  const bool r3 = keyLength == kl128;
  const std::string_view owner = ownerPassword.empty() ? userPassword : ownerPassword;
  std::array<uint8_t, 16> digest = Md5Digest(AsView(PadPassword(owner)));
  if (r3) digest = Rehash(digest, 50, 16);
  const std::string key(AsView(digest.data(), r3 ? 16 : 5));

  std::array<uint8_t, 32> value = PadPassword(userPassword);
  TRC4(key).Crypt(value.data(), value.size());
  if (r3) {
    for (uint8_t i = 1; i <= 19; ++i) TRC4(XorKey(key, i)).Crypt(value.data(), value.size());
  }
  return value;
}

std::string ComputeEncryptionKey(std::string_view userPassword, const std::array<uint8_t, 32>& o,
                                 int32_t permissions, std::string_view fileIdBytes,
                                 TPDFKeyLength keyLength) {
  Md5 md5;
  md5.Update(AsView(PadPassword(userPassword)));
  md5.Update(AsView(o));
  const auto p = static_cast<uint32_t>(permissions);
  const uint8_t pBytes[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                             static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
  md5.Update(pBytes, 4);
  md5.Update(fileIdBytes);
  std::array<uint8_t, 16> digest = md5.Final();
  if (keyLength == kl128) return std::string(AsView(Rehash(digest, 50, 16)));
  return std::string(AsView(digest.data(), 5));
}

std::array<uint8_t, 32> ComputeUValue(std::string_view encryptionKey, std::string_view fileIdBytes,
                                      TPDFKeyLength keyLength,
                                      const std::array<uint8_t, 16>& randomTail) {
  std::array<uint8_t, 32> value{};
  if (keyLength == kl40) {
    value = kPasswordPadding;
    TRC4(encryptionKey).Crypt(value.data(), value.size());
    return value;
  }
  Md5 md5;
  md5.Update(AsView(kPasswordPadding));
  md5.Update(fileIdBytes);
  std::array<uint8_t, 16> digest = md5.Final();
  for (uint8_t i = 0; i <= 19; ++i) TRC4(XorKey(encryptionKey, i)).Crypt(digest.data(), 16);
  std::copy(digest.begin(), digest.end(), value.begin());
  std::copy(randomTail.begin(), randomTail.end(), value.begin() + 16);
  return value;
}

std::string ObjectKey(std::string_view encryptionKey, int objectNumber) {
  std::string material(encryptionKey);
  const auto n = static_cast<uint32_t>(objectNumber);
  material += static_cast<char>(n & 0xFF);
  material += static_cast<char>((n >> 8) & 0xFF);
  material += static_cast<char>((n >> 16) & 0xFF);
  material += '\0';
  material += '\0';
  const std::array<uint8_t, 16> digest = Md5Digest(material);
  return std::string(AsView(digest.data(), std::min<size_t>(encryptionKey.size() + 5, 16)));
}

TPDFSecurity::TPDFSecurity(TPDFDocument& document)
    : document_(document), keyLength_(document.ProtectionKeyLength()) {
  permissions_ = PermissionFlags(document.ProtectionOptions(), keyLength_);
  if (!document.ProtectionEnabled()) return;
  fileIdBytes_ = HexToBytes(document.FileID());
  const std::string owner = PasswordBytes(document.OwnerPassword());
  const std::string user = PasswordBytes(document.UserPassword());
  oValue_ = ComputeOValue(owner, user, keyLength_);
  key_ = ComputeEncryptionKey(user, oValue_, permissions_, fileIdBytes_, keyLength_);
}

std::string TPDFSecurity::EncryptString(std::string_view value, int objectNumber) const {
  std::string out(value);
  EncryptStream(out, objectNumber);
  return out;
}

void TPDFSecurity::EncryptStream(std::string& data, int objectNumber) const {
  if (data.empty()) return;
  TRC4(ObjectKey(key_, objectNumber)).Crypt(data);
}

void TPDFSecurity::WriteEncryptionDictionary(int& objectNumber) {
  std::array<uint8_t, 16> tail{};
  std::random_device random;
  std::uniform_int_distribution<int> byte(32, 231);
  for (uint8_t& b : tail) b = static_cast<uint8_t>(byte(random));
  const std::array<uint8_t, 32> uValue = ComputeUValue(key_, fileIdBytes_, keyLength_, tail);

  document_.StartObject(objectNumber);
  document_.WriteLine("/Filter /Standard");
  if (keyLength_ == kl40) {
    document_.WriteLine("/V 1");
    document_.WriteLine("/R 2");
  } else {
    document_.WriteLine("/V 2");
    document_.WriteLine("/R 3");
    document_.WriteLine("/Length 128");
  }
  document_.WriteLine("/P " + std::to_string(permissions_));
  document_.WriteLine("/O (" + EscapeString(AsView(oValue_)) + ")");
  document_.WriteLine("/U (" + EscapeString(AsView(uValue)) + ")");
  document_.EndDictionary();
  document_.EndObject();
}

}  // namespace pdf
