#include "Security.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "Crypto.h"
#include "Format.h"
#include "Md5.h"
#include "Rc4.h"
#include "SaslPrep.h"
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

std::string HexString(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out + ">";
}

// Stored as it is encrypted: RC4 keeps the length.
class Rc4Cipher : public TDataCipher {
 public:
  explicit Rc4Cipher(std::string_view key) : rc4_(key) {}
  void Update(const char* data, size_t size, std::string& out) override {
    out.assign(data, size);
    rc4_.Crypt(out);
  }
  void Finish(std::string& out) override { out.clear(); }

 private:
  TRC4 rc4_;
};

// A fresh random IV, written before the data, then AES-256-CBC with PKCS #7 padding (algorithm 1.A
// of ISO 32000-2).
class AesCipher : public TDataCipher {
 public:
  explicit AesCipher(std::string_view key) : iv_(RandomBytes(16)), aes_(key, iv_) {}
  void Update(const char* data, size_t size, std::string& out) override {
    aes_.Update(data, size, out);
    PutIvFirst(out);
  }
  void Finish(std::string& out) override {
    aes_.Finish(out);
    PutIvFirst(out);
  }

 private:
  void PutIvFirst(std::string& out) {
    if (ivWritten_) return;
    out.insert(0, iv_);
    ivWritten_ = true;
  }
  std::string iv_;
  AesCbcEncryptor aes_;
  bool ivWritten_ = false;
};

// The file identifier's 32 hexadecimal digits as 16 bytes.
std::string HexToBytes(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

}  // namespace

std::optional<TPasswordProblem> PasswordProblem(std::string_view password,
                                                TPDFKeyLength keyLength) {
  if (keyLength != klAES256) {
    char32_t missing = 0;
    if (EncodePdfDocEncoding(password, &missing)) return std::nullopt;
    return TPasswordProblem{TPasswordFault::kNoPdfDocEncoding, EncodeUtf8(missing), missing};
  }
  const SaslPrepResult prepared = SaslPrep(password);
  using Fault = SaslPrepResult::Fault;
  switch (prepared.fault) {
    case Fault::kNone:
      if (prepared.prepared.empty() && !password.empty()) {
        return TPasswordProblem{TPasswordFault::kOnlyIgnoredCharacters, ""};
      }
      return std::nullopt;
    case Fault::kNotUtf8:
      return TPasswordProblem{TPasswordFault::kNotUtf8, ""};
    case Fault::kProhibited:
      return TPasswordProblem{TPasswordFault::kProhibited, EncodeUtf8(prepared.character),
                              prepared.character};
    case Fault::kUnassigned:
      return TPasswordProblem{TPasswordFault::kUnassigned, EncodeUtf8(prepared.character),
                              prepared.character};
    case Fault::kMixedDirections:
      return TPasswordProblem{TPasswordFault::kMixedDirections, EncodeUtf8(prepared.character),
                              prepared.character};
  }
  throw std::logic_error("unknown SASLprep fault");
}

std::optional<std::string> UnencodablePasswordCharacter(std::string_view password,
                                                        TPDFKeyLength keyLength) {
  auto problem = PasswordProblem(password, keyLength);
  if (!problem) return std::nullopt;
  return std::move(problem->character);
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
  // Revision 6 has the bits of revision 3.
  const bool r3 = keyLength != kl40;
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

std::string PreparePasswordR6(std::string_view password) {
  SaslPrepResult prepared = SaslPrep(password);
  // The document's setters let no other password through.
  if (prepared.fault != SaslPrepResult::Fault::kNone) {
    throw std::logic_error("password refused by SASLprep");
  }
  if (prepared.prepared.size() > 127) prepared.prepared.resize(127);
  return std::move(prepared.prepared);
}

std::string HashR6(std::string_view password, std::string_view salt, std::string_view userValue) {
  std::string k =
      ShaDigest(256, std::string(password) + std::string(salt) + std::string(userValue));
  std::string k1;
  // Rounds go on past the 64th until the last byte of E is at most the round number less 32.
  for (int round = 1;; ++round) {
    const std::string unit = std::string(password) + k + std::string(userValue);
    k1.clear();
    for (int i = 0; i < 64; ++i) k1 += unit;
    const std::string e = AesNoPadding(true, std::string_view(k).substr(0, 16),
                                       std::string_view(k).substr(16, 16), k1);
    // The first 16 bytes of E as one number, modulo 3: as 256 is 1 modulo 3, their sum is.
    unsigned sum = 0;
    for (size_t i = 0; i < 16; ++i) sum += static_cast<uint8_t>(e[i]);
    k = ShaDigest(256 + 128 * static_cast<int>(sum % 3), e);
    if (round >= 64 && static_cast<uint8_t>(e.back()) <= round - 32) break;
  }
  k.resize(32);
  return k;
}

R6Values ComputeR6Values(std::string_view userPassword, std::string_view ownerPassword,
                         std::string_view fileKey, int32_t permissions, std::string_view salts,
                         std::string_view permsTail) {
  if (fileKey.size() != 32 || salts.size() != 32 || permsTail.size() != 4) {
    throw std::logic_error("ComputeR6Values: wrong key, salt or tail length");
  }
  const std::string_view owner = ownerPassword.empty() ? userPassword : ownerPassword;
  const std::string zeroIv(16, '\0');
  R6Values v;
  // Algorithm 8: the user values.
  v.u = HashR6(userPassword, salts.substr(0, 8), "") + std::string(salts.substr(0, 16));
  v.ue = AesNoPadding(true, HashR6(userPassword, salts.substr(8, 8), ""), zeroIv, fileKey);
  // Algorithm 9: the owner values, bound to /U.
  v.o = HashR6(owner, salts.substr(16, 8), v.u) + std::string(salts.substr(16, 16));
  v.oe = AesNoPadding(true, HashR6(owner, salts.substr(24, 8), v.u), zeroIv, fileKey);
  // Algorithm 10: P as 64 bits, low byte first, whether metadata is encrypted, "adb", 4 bytes.
  std::string block;
  const auto p = static_cast<uint32_t>(permissions);
  for (int shift = 0; shift < 32; shift += 8) block += static_cast<char>((p >> shift) & 0xFF);
  block += "\xFF\xFF\xFF\xFF";
  block += "Tadb";
  block += permsTail;
  v.perms = AesNoPadding(true, fileKey, "", block);
  return v;
}

TPDFSecurity::TPDFSecurity(TPDFDocument& document)
    : document_(document), keyLength_(document.ProtectionKeyLength()) {
  permissions_ = PermissionFlags(document.ProtectionOptions(), keyLength_);
  if (!document.ProtectionEnabled()) return;
  fileIdBytes_ = HexToBytes(document.FileID());
  if (keyLength_ == klAES256) {
    // The file key is random, not derived from the passwords; each password's key unlocks it.
    key_ = RandomBytes(32);
    r6_ = ComputeR6Values(PreparePasswordR6(document.UserPassword()),
                          PreparePasswordR6(document.OwnerPassword()), key_, permissions_,
                          RandomBytes(32), RandomBytes(4));
    return;
  }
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
  const std::unique_ptr<TDataCipher> cipher = NewCipher(objectNumber, data.size());
  if (!cipher) return;
  std::string out;
  std::string tail;
  cipher->Update(data.data(), data.size(), out);
  cipher->Finish(tail);
  data = std::move(out);
  data += tail;
}

std::unique_ptr<TDataCipher> TPDFSecurity::NewCipher(int objectNumber, uint64_t size) const {
  // AES-256 uses the file key for every object (algorithm 1.A).
  if (keyLength_ == klAES256) return std::make_unique<AesCipher>(key_);
  if (size == 0) return nullptr;
  return std::make_unique<Rc4Cipher>(ObjectKey(key_, objectNumber));
}

uint64_t TPDFSecurity::EncryptedSize(uint64_t size) const {
  if (keyLength_ != klAES256) return size;
  return 16 + (size / 16 + 1) * 16;
}

void TPDFSecurity::WriteEncryptionDictionary(int& objectNumber) {
  if (keyLength_ == klAES256) {
    document_.StartObject(objectNumber);
    document_.WriteLine("/Filter /Standard");
    document_.WriteLine("/V 5");
    document_.WriteLine("/R 6");
    document_.WriteLine("/Length 256");
    document_.WriteLine("/CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >>");
    document_.WriteLine("/StmF /StdCF");
    document_.WriteLine("/StrF /StdCF");
    document_.WriteLine("/P " + std::to_string(permissions_));
    document_.WriteLine("/O " + HexString(r6_.o));
    document_.WriteLine("/U " + HexString(r6_.u));
    document_.WriteLine("/OE " + HexString(r6_.oe));
    document_.WriteLine("/UE " + HexString(r6_.ue));
    document_.WriteLine("/Perms " + HexString(r6_.perms));
    document_.EndDictionary();
    document_.EndObject();
    return;
  }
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
