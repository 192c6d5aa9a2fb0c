#include "photoleaf/pdf/Images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "Ccitt.h"
#include "Flate.h"
#include "Resources.h"
#include "Security.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/platform/Bmp.h"
#include "photoleaf/platform/FileDescriptor.h"
#include "photoleaf/platform/JpegStructure.h"
#include "photoleaf/platform/PlatformError.h"

namespace pdf {

namespace {

constexpr size_t kChunkSize = 1 << 18;

// Starting a stream on a block boundary lengthens the file by up to a block of padding; a picture
// of fewer blocks than this gains too little from sharing them to be worth it.
constexpr uint64_t kFewestSharedBlocks = 16;

using platform::FileDescriptor;

int64_t ModifiedNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Opens a picture file for reading without waiting: a named pipe would otherwise wait for a
// writer, forever, before it could be refused for not being a regular file.
FileDescriptor OpenWithoutWaiting(const std::string& path) {
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

// Once it is known to be a regular file, reads from it wait for the disk as usual.
void ReadAsUsual(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// Reads exactly `size` bytes or fewer at end of file; throws on a read error.
size_t ReadFully(int fd, char* buffer, size_t size, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw platform::PlatformError("Cannot read picture file \"" + path +
                                    "\": " + std::strerror(errno));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

platform::Rgb ColorRefToRgb(int colorRef) {
  const auto value = static_cast<uint32_t>(colorRef);
  return platform::Rgb{static_cast<uint8_t>(value & 0xFF),
                       static_cast<uint8_t>((value >> 8) & 0xFF),
                       static_cast<uint8_t>((value >> 16) & 0xFF)};
}

// Any picture as a 24-bit RGB bitmap (a JPEG is decoded).
platform::Bitmap ToRgbBitmap(const TPicture& picture) {
  if (const auto* jpeg = std::get_if<TJPEGPicture>(&picture)) {
    return platform::DecodeJpeg(reinterpret_cast<const uint8_t*>(jpeg->bytes.data()),
                                jpeg->bytes.size());
  }
  const auto& source = std::get<platform::Bitmap>(picture);
  if (source.Format() == platform::PixelFormat::k24Bit) return source;
  platform::Bitmap rgb(source.Width(), source.Height(), platform::PixelFormat::k24Bit);
  for (int y = 0; y < source.Height(); ++y) {
    for (int x = 0; x < source.Width(); ++x) rgb.SetPixel(x, y, source.Pixel(x, y));
  }
  return rgb;
}

// The output's block size when the `size` bytes of the open file `fd`, copied into the document,
// can share the file's blocks and are many enough to be worth it; 0 otherwise.
uint64_t SharingBlockSize(TPDFDocument& document, int fd, uint64_t size) {
  const uint64_t block = document.SharedBlockSize(fd);
  return block > 0 && size / block >= kFewestSharedBlocks ? block : 0;
}

}  // namespace

// ---- pictures ----------------------------------------------------------------------------------

TJPEGPicture TJPEGPicture::FromBytes(std::string bytes) {
  TJPEGPicture picture;
  picture.info =
      platform::ReadJpegHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  picture.bytes = std::move(bytes);
  return picture;
}

TPictureFile TPictureFile::Read(const std::string& fileName, std::vector<char>* scratch,
                                uint64_t keepUpTo) {
  FileDescriptor file = OpenWithoutWaiting(fileName);
  if (file.Get() < 0) {
    throw platform::PlatformError("Cannot open picture file \"" + fileName +
                                  "\": " + std::strerror(errno));
  }
  struct stat st {};
  if (fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw platform::PlatformError("Cannot read picture file \"" + fileName +
                                  "\": it is not a regular file");
  }
  ReadAsUsual(file.Get());
  TPictureFile result;
  result.size = static_cast<uint64_t>(st.st_size);
  result.modifiedNs = ModifiedNs(st);
  if (result.size == 0) {
    throw platform::PlatformError("Picture file \"" + fileName + "\" is empty");
  }

  char magic[2] = {0, 0};
  const size_t magicSize = ReadFully(file.Get(), magic, 2, fileName);
  const bool bitmap = magicSize == 2 && magic[0] == 'B' && magic[1] == 'M';
  const auto size = static_cast<size_t>(result.size);
  auto unusable = [&](const std::string& why) {
    return platform::PlatformError("Picture file \"" + fileName + "\" cannot be used: " + why);
  };

  if (!bitmap && scratch != nullptr && result.size > keepUpTo) {
    // Left on disk: the check every picture gets (CheckJpegCompleteness), reading only the
    // segments before the picture data and the last two bytes; a file with anything after its
    // end-of-image marker is walked whole, piece by piece through the scratch buffer.
    result.bytesLeftOnDisk = true;
    // Most headers fit the first 16 KB; a larger one (an EXIF block with a preview) takes a few
    // more reads, and no picture pays for reading a large piece of data it does not need.
    size_t have = 0;
    size_t want = std::min<size_t>(size, 16 * 1024);
    size_t headerEnd = 0;
    std::string status = "more";
    while (status == "more") {
      if (scratch->size() < want) scratch->resize(want);
      std::memcpy(scratch->data(), magic, magicSize);
      if (have < magicSize) have = magicSize;
      if (ReadFully(file.Get(), scratch->data() + have, want - have, fileName) != want - have) {
        throw platform::PlatformError("Picture file \"" + fileName +
                                      "\" changed while it was read");
      }
      have = want;
      status = platform::ScanJpegHeader(reinterpret_cast<const uint8_t*>(scratch->data()), have,
                                        result.size, &headerEnd);
      want = std::min<size_t>(size, want * 4);
    }
    if (!status.empty()) throw unusable("the JPEG data is incomplete: " + status);
    TJPEGPicture jpeg;
    try {
      jpeg.info =
          platform::ReadJpegHeader(reinterpret_cast<const uint8_t*>(scratch->data()), headerEnd);
    } catch (const platform::PlatformError& error) {
      throw unusable(error.what());
    }
    uint8_t tail[2] = {0, 0};
    if (::pread(file.Get(), tail, 2, static_cast<off_t>(size - 2)) != 2 ||
        !platform::EndsWithEndOfImage(tail, 2)) {
      platform::JpegStructureWalk walk;
      if (scratch->size() < kChunkSize) scratch->resize(kChunkSize);
      for (uint64_t at = 0; at < result.size;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(kChunkSize, result.size - at));
        const ssize_t got = ::pread(file.Get(), scratch->data(), piece, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(piece)) {
          throw platform::PlatformError("Picture file \"" + fileName +
                                        "\" changed while it was read");
        }
        if (!walk.Feed(reinterpret_cast<const uint8_t*>(scratch->data()), piece)) break;
        at += piece;
      }
      const std::string damage = walk.Verdict();
      if (!damage.empty()) throw unusable("the JPEG data is incomplete: " + damage);
    }
    result.picture = std::move(jpeg);
    return result;
  }

  std::string kept(size, '\0');
  std::memcpy(kept.data(), magic, magicSize);
  const size_t rest = size - magicSize;
  if (ReadFully(file.Get(), kept.data() + magicSize, rest, fileName) != rest) {
    throw platform::PlatformError("Picture file \"" + fileName + "\" changed while it was read");
  }
  const auto* data = reinterpret_cast<const uint8_t*>(kept.data());
  try {
    if (bitmap) {
      result.picture = platform::ReadBmp(data, size);
    } else {
      const std::string damage = platform::CheckJpegCompleteness(data, size);
      if (!damage.empty()) throw platform::PlatformError("the JPEG data is incomplete: " + damage);
      TJPEGPicture jpeg;
      jpeg.info = platform::ReadJpegHeader(data, size);
      jpeg.bytes = std::move(kept);
      result.picture = std::move(jpeg);
    }
  } catch (const platform::PlatformError& error) {
    throw unusable(error.what());
  }
  return result;
}

// ---- image data --------------------------------------------------------------------------------

ImageData::~ImageData() = default;

void ImageData::SetMemory(std::string bytes) {
  Clear();
  size_ = bytes.size();
  memory_ = std::move(bytes);
  kind_ = Kind::kMemory;
}

void ImageData::SetFileReference(const std::string& path, uint64_t size, int64_t modifiedNs) {
  Clear();
  path_ = path;
  size_ = size;
  modifiedNs_ = modifiedNs;
  kind_ = Kind::kFile;
}

void ImageData::Spill() {
  if (kind_ != Kind::kMemory) return;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  if (!file || std::fwrite(memory_.data(), 1, memory_.size(), file.get()) != memory_.size() ||
      std::fflush(file.get()) != 0) {
    return;  // no room on disk: keep the data in memory rather than fail the document
  }
  spill_ = std::move(file);
  std::string().swap(memory_);
  kind_ = Kind::kSpilled;
}

void ImageData::ForEachChunk(const std::function<void(const char*, size_t)>& sink,
                             std::vector<char>& buffer) const {
  switch (kind_) {
    case Kind::kEmpty:
      return;
    case Kind::kMemory:
      if (!memory_.empty()) sink(memory_.data(), memory_.size());
      return;
    case Kind::kSpilled: {
      std::rewind(spill_.get());
      if (buffer.size() < kChunkSize) buffer.resize(kChunkSize);
      uint64_t left = size_;
      while (left > 0) {
        const size_t want = left < kChunkSize ? static_cast<size_t>(left) : kChunkSize;
        if (std::fread(buffer.data(), 1, want, spill_.get()) != want) {
          throw TPDFException("Cannot read back picture data from a temporary file");
        }
        sink(buffer.data(), want);
        left -= want;
      }
      return;
    }
    case Kind::kFile: {
      const FileDescriptor file = OpenFile();
      ReadFileChunks(file.Get(), sink, buffer);
      return;
    }
  }
}

FileDescriptor ImageData::OpenFile() const {
  if (kind_ != Kind::kFile) return FileDescriptor();
  FileDescriptor file = OpenWithoutWaiting(path_);
  if (file.Get() < 0) {
    throw TPDFException("Cannot open picture file \"" + path_ + "\": " + std::strerror(errno));
  }
  struct stat st {};
  if (fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) != size_ || ModifiedNs(st) != modifiedNs_) {
    throw TPDFException("Picture file \"" + path_ +
                        "\" changed after it was added to the document");
  }
  ReadAsUsual(file.Get());
  return file;
}

void ImageData::ReadFileChunks(int fd, const std::function<void(const char*, size_t)>& sink,
                               std::vector<char>& buffer) const {
  if (buffer.size() < kChunkSize) buffer.resize(kChunkSize);
  uint64_t left = size_;
  while (left > 0) {
    const size_t want = left < kChunkSize ? static_cast<size_t>(left) : kChunkSize;
    size_t got = 0;
    try {
      got = ReadFully(fd, buffer.data(), want, path_);
    } catch (const platform::PlatformError& error) {
      throw TPDFException(error.what());
    }
    if (got != want) {
      throw TPDFException("Picture file \"" + path_ +
                          "\" changed after it was added to the document");
    }
    sink(buffer.data(), want);
    left -= want;
  }
}

void ImageData::WriteTo(TPDFDocument& document, TDataCipher* cipher, std::vector<char>& buffer,
                        int file) const {
  if (kind_ == Kind::kFile && cipher == nullptr) {
    // Stored as it is: the kernel copies the file into the output, without a pass through our
    // memory, where the output allows it (and shares its blocks where the output can).
    FileDescriptor opened;
    if (file < 0) {
      opened = OpenFile();
      file = opened.Get();
    }
    if (document.CopyFromFile(file, size_)) return;
    ReadFileChunks(
        file, [&](const char* bytes, size_t size) { document.WriteBytes(bytes, size); }, buffer);
    return;
  }
  // Both ciphers carry their state from piece to piece: encrypting chunk by chunk equals
  // encrypting the whole data at once.
  std::string encrypted;
  ForEachChunk(
      [&](const char* bytes, size_t size) {
        if (cipher != nullptr) {
          cipher->Update(bytes, size, encrypted);
          document.WriteBytes(encrypted.data(), encrypted.size());
        } else {
          document.WriteBytes(bytes, size);
        }
      },
      buffer);
  if (cipher != nullptr) {
    cipher->Finish(encrypted);
    document.WriteBytes(encrypted.data(), encrypted.size());
  }
}

std::string ImageData::Bytes() const {
  std::string out;
  out.reserve(static_cast<size_t>(size_));
  std::vector<char> buffer;
  ForEachChunk([&](const char* data, size_t size) { out.append(data, size); }, buffer);
  return out;
}

void ImageData::Clear() {
  kind_ = Kind::kEmpty;
  size_ = 0;
  std::string().swap(memory_);
  path_.clear();
  spill_.reset();
}

// ---- image -------------------------------------------------------------------------------------

TPDFImage::TPDFImage(TPicture picture, TImageCompression compression, TPDFDocument* document,
                     int maskIndex, bool isMask, int transparentColor) {
  const auto* bitmap = std::get_if<platform::Bitmap>(&picture);
  const bool isBitmap = bitmap != nullptr;
  const bool isJpeg = std::holds_alternative<TJPEGPicture>(picture);

  // A set bit shows black when it disagrees with the colour of pixel (0, 0). A mask is coded from
  // a black-and-white copy whose set bits are white, so the source's bit order does not apply.
  if (isBitmap && !isMask && bitmap->Format() == platform::PixelFormat::k1Bit &&
      compression != icJPEG && !bitmap->IsEmpty()) {
    const bool firstBit = (bitmap->Row(0)[0] & 0x80) != 0;
    const bool notBlack = bitmap->Pixel(0, 0) != platform::Rgb{0, 0, 0};
    blackIs1_ = firstBit != notBlack;
  }

  if (maskIndex >= 0) {
    if (isMask) throw TPDFException(pdfResources::kMaskCannotHaveMask);
    if (document == nullptr || maskIndex >= document->Images().Count()) {
      throw TPDFException(pdfResources::kUnknownMask);
    }
    if (!document->Images()[maskIndex].IsMask()) throw TPDFException(pdfResources::kMaskNotMarked);
  }
  if (isMask && !isBitmap) throw TPDFException(pdfResources::kMaskOnlyForBitmap);

  maskIndex_ = maskIndex < 0 ? -1 : maskIndex;
  isMask_ = isMask;
  compression_ = compression;
  document_ = document;
  if (isBitmap) {
    width_ = bitmap->Width();
    height_ = bitmap->Height();
  } else if (isJpeg) {
    width_ = std::get<TJPEGPicture>(picture).info.width;
    height_ = std::get<TJPEGPicture>(picture).info.height;
  }
  if (!isBitmap && !isJpeg) throw TPDFException(pdfResources::kNotValidImage);

  if (isMask) {
    PrepareMask(picture, transparentColor);
  } else if (compression == icJPEG) {
    PrepareJpeg(picture);
  } else if (compression == icFlate) {
    PrepareFlate(picture);
  } else if (compression == icCCITTG3 || compression == icCCITTG32D || compression == icCCITTG4) {
    PrepareCcitt(picture);
  }
}

void TPDFImage::PrepareMask(const TPicture& picture, int transparentColor) {
  const platform::Bitmap rgb = ToRgbBitmap(picture);
  const platform::Rgb transparent =
      transparentColor == -1 ? rgb.TransparentColor() : ColorRefToRgb(transparentColor);
  // Pixels of the transparent colour become white (set bits), all others black.
  platform::Bitmap mask(rgb.Width(), rgb.Height(), platform::PixelFormat::k1Bit);
  for (int y = 0; y < rgb.Height(); ++y) {
    for (int x = 0; x < rgb.Width(); ++x) {
      if (rgb.Pixel(x, y) == transparent) mask.SetPixel(x, y, platform::Rgb{255, 255, 255});
    }
  }
  std::string coded;
  TCCITTCompression::Encode(mask, &coded, 2);
  data_.SetMemory(std::move(coded));
  grey_ = true;
  compression_ = icCCITTG4;
  bitsPerComponent_ = 1;
}

void TPDFImage::PrepareJpeg(TPicture& picture) {
  bitsPerComponent_ = 8;
  if (auto* jpeg = std::get_if<TJPEGPicture>(&picture)) {
    // The compressed bytes go into the file exactly as they came.
    grey_ = jpeg->info.grey;
    cmyk_ = jpeg->info.components == 4;
    adobeInverted_ = cmyk_ && jpeg->info.adobeInverted;
    data_.SetMemory(std::move(jpeg->bytes));
    return;
  }
  const int quality = document_ != nullptr ? document_->JPEGQuality() : 80;
  data_.SetMemory(platform::EncodeJpeg(std::get<platform::Bitmap>(picture), quality));
  grey_ = false;
}

void TPDFImage::PrepareFlate(const TPicture& picture) {
  const platform::Bitmap rgb = ToRgbBitmap(picture);
  std::string compressed;
  {
    FlateCompressor compressor(compressed);
    for (int y = 0; y < rgb.Height(); ++y) compressor.Write(rgb.Row(y), rgb.Stride());
    compressor.Finish();
  }
  data_.SetMemory(std::move(compressed));
  bitsPerComponent_ = 8;
  grey_ = false;
}

void TPDFImage::PrepareCcitt(const TPicture& picture) {
  const auto* bitmap = std::get_if<platform::Bitmap>(&picture);
  if (bitmap == nullptr) throw TPDFException(pdfResources::kCcittOnlyForBitmap);
  if (bitmap->Format() != platform::PixelFormat::k1Bit) {
    throw std::runtime_error(pdfResources::kCcittNotMonochrome);
  }
  bitsPerComponent_ = 1;
  const int mode = compression_ == icCCITTG3 ? 0 : compression_ == icCCITTG32D ? 1 : 2;
  std::string coded;
  TCCITTCompression::Encode(*bitmap, &coded, mode);
  data_.SetMemory(std::move(coded));
}

void TPDFImage::SetSoftMask(int index) {
  if (written_ || isMask_ || isSoftMask_ || document_ == nullptr || index < 0 ||
      index >= document_->Images().Count()) {
    throw TPDFException(pdfResources::kOutOfRange);
  }
  const TPDFImage& mask = document_->Images()[index];
  if (!mask.isSoftMask_ || mask.width_ != width_ || mask.height_ != height_) {
    throw TPDFException(pdfResources::kOutOfRange);
  }
  softMaskIndex_ = index;
  document_->UseVersion(v14);
}

void TPDFImage::WriteImage(TPDFDocument& document) {
  if (written_) return;
  int softMaskNumber = -1;
  if (softMaskIndex_ != -1) {
    TPDFImage& mask = document.Images()[softMaskIndex_];
    mask.WriteImage(document);
    softMaskNumber = mask.ObjectNumber();
  }
  int maskNumber = -1;
  if (maskIndex_ != -1) {
    TPDFImage& mask = document.Images()[maskIndex_];
    mask.WriteImage(document);
    maskNumber = mask.ObjectNumber();
  }

  document.StartObject(objectNumber_);
  document.WriteLine("/Type /XObject");
  document.WriteLine("/Subtype /Image");
  if (bitsPerComponent_ == 1 || grey_) {
    document.WriteLine("/ColorSpace /DeviceGray");
  } else if (cmyk_) {
    document.WriteLine("/ColorSpace /DeviceCMYK");
  } else {
    document.WriteLine("/ColorSpace /DeviceRGB");
  }
  document.WriteLine("/BitsPerComponent " + std::to_string(bitsPerComponent_));
  document.WriteLine("/Width " + std::to_string(width_));
  document.WriteLine("/Height " + std::to_string(height_));
  if (isMask_) document.WriteLine("/ImageMask true");
  if (maskIndex_ != -1) document.WriteLine("/Mask " + std::to_string(maskNumber) + " 0 R");
  if (softMaskIndex_ != -1) {
    document.WriteLine("/SMask " + std::to_string(softMaskNumber) + " 0 R");
  }
  // Adobe applications store CMYK JPEG samples inverted and say so with an APP14 marker.
  if (adobeInverted_) document.WriteLine("/Decode [1 0 1 0 1 0 1 0]");
  switch (compression_) {
    case icFlate:
      document.WriteLine("/Filter /FlateDecode");
      break;
    case icJPEG:
      document.WriteLine("/Filter /DCTDecode");
      break;
    default:
      document.WriteLine("/Filter [/CCITTFaxDecode]");
      break;
  }
  // Encrypted data may take more room than the picture (AES pads it and puts its IV first).
  const TPDFSecurity* security = document.ProtectionEnabled() ? document.Security() : nullptr;
  const uint64_t stored =
      security != nullptr ? security->EncryptedSize(data_.Size()) : data_.Size();
  document.WriteLine("/Length " + std::to_string(stored));
  if (compression_ == icCCITTG3 || compression_ == icCCITTG32D || compression_ == icCCITTG4) {
    const char* k = compression_ == icCCITTG3 ? "0" : compression_ == icCCITTG32D ? "1" : "-1";
    document.WriteLine(std::string("/DecodeParms [<</K ") + k + " /Columns " +
                       std::to_string(width_) + " /Rows " + std::to_string(height_) +
                       (blackIs1_ ? "/BlackIs1 true" : "") + ">>]");
  }
  // Data copied unchanged from its file begins on a block boundary where the output can share the
  // file's blocks, which the filesystem then does instead of copying them. Encrypted data is not
  // the file's bytes, so it has nothing to share.
  FileDescriptor source;
  uint64_t blockSize = 0;
  if (security == nullptr && data_.InFile()) {
    source = data_.OpenFile();
    blockSize = SharingBlockSize(document, source.Get(), data_.Size());
  }
  document.EndDictionaryAndStartStream(blockSize);

  const std::unique_ptr<TDataCipher> cipher =
      security != nullptr ? security->NewCipher(objectNumber_, data_.Size()) : nullptr;
  data_.WriteTo(document, cipher.get(), document.Images().buffer_, source.Get());
  if (data_.InMemory()) document.Images().Released(data_.Size());
  data_.Clear();
  document.EndStream();
  document.EndObject();
  written_ = true;
}

// ---- store -------------------------------------------------------------------------------------

TPDFImage& TPDFImages::Append(std::unique_ptr<TPDFImage> image, const SourceFile* reference) {
  TPDFImage& added = *image;
  ImageData& data = added.Data();
  if (reference != nullptr) {
    data.SetFileReference(reference->path, reference->size, reference->modifiedNs);
  } else if (inMemory_ + data.Size() > memoryBudget_) {
    data.Spill();
  }
  if (data.InMemory()) inMemory_ += data.Size();
  images_.push_back(std::move(image));
  added.resourceName_ = "Im" + std::to_string(images_.size() - 1);
  return added;
}

TPDFImage& TPDFImages::AddFromFile(const std::string& fileName, TImageCompression compression,
                                   int maskIndex, bool isMask, int transparentColor) {
  // A JPEG stored unchanged need not stay in memory: beyond the budget it is checked now and read
  // again from its file when it is written.
  const bool passThrough = compression == icJPEG && !isMask;
  uint64_t keepUpTo = memoryBudget_ > inMemory_ ? memoryBudget_ - inMemory_ : 0;
  // Where the output can share the file's blocks, copying it from there costs nothing at all: it
  // is left on disk whatever room the budget has. (Any fault with the file is Read's to report.)
  if (passThrough && keepUpTo > 0) {
    const FileDescriptor probe = OpenWithoutWaiting(fileName);
    struct stat st {};
    if (probe.Get() >= 0 && ::fstat(probe.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
        SharingBlockSize(document_, probe.Get(), static_cast<uint64_t>(st.st_size)) > 0) {
      keepUpTo = 0;
    }
  }
  TPictureFile file = TPictureFile::Read(fileName, passThrough ? &scratch_ : nullptr, keepUpTo);
  const bool leftOnDisk = file.bytesLeftOnDisk;
  auto image = std::make_unique<TPDFImage>(std::move(file.picture), compression, &document_,
                                           maskIndex, isMask, transparentColor);
  if (!leftOnDisk) return Append(std::move(image), nullptr);
  // Keep an absolute path: the picture is read again when the document is finished.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(fileName, ec);
  const SourceFile source{ec ? fileName : absolute.string(), file.size, file.modifiedNs};
  return Append(std::move(image), &source);
}

TPDFImage& TPDFImages::AddFromBitmap(TPicture picture, TImageCompression compression, int maskIndex,
                                     bool isMask, int transparentColor) {
  auto image = std::make_unique<TPDFImage>(std::move(picture), compression, &document_, maskIndex,
                                           isMask, transparentColor);
  return Append(std::move(image), nullptr);
}

TPDFImage& TPDFImages::AddSoftMask(int width, int height, const std::vector<uint8_t>& alpha) {
  if (width < 1 || height < 1 ||
      alpha.size() != static_cast<uint64_t>(width) * static_cast<uint64_t>(height)) {
    throw TPDFException(pdfResources::kOutOfRange);
  }
  std::unique_ptr<TPDFImage> image(new TPDFImage());
  image->document_ = &document_;
  image->compression_ = icFlate;
  image->width_ = width;
  image->height_ = height;
  image->bitsPerComponent_ = 8;
  image->grey_ = true;
  image->isSoftMask_ = true;
  std::string compressed;
  {
    FlateCompressor compressor(compressed);
    compressor.Write(alpha.data(), alpha.size());
    compressor.Finish();
  }
  image->data_.SetMemory(std::move(compressed));
  return Append(std::move(image), nullptr);
}

void TPDFImages::Clear() {
  images_.clear();
  inMemory_ = 0;
  std::vector<char>().swap(scratch_);
  std::vector<char>().swap(buffer_);
}

void TPDFImages::WriteUnwritten() {
  for (auto& image : images_) image->WriteImage(document_);
}

}  // namespace pdf
