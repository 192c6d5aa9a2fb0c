// The document's image store: pictures registered once, placed by index on any number of pages,
// each written once as an image XObject (just before the first page that shows it, or at the end).
//
// A JPEG file's bytes are stored unchanged (DCT pass-through); bitmaps become JPEG, Flate RGB
// samples or CCITT fax data. Encoded data is held in memory only up to a budget: beyond it a JPEG
// file is re-read from disk when written (after checking it has not changed), and other data is
// spilled to an anonymous temporary file, so memory does not grow with the number of pictures.
// A JPEG kept in memory has its markers walked when it is registered, one left on disk while it is
// copied into the document: the same walk and the same refusal, only later.
//
// Where the output can share blocks with a picture file (a filesystem such as XFS with reflink or
// btrfs, and both files on it), a JPEG of 16 blocks or more is always left on disk and its stream
// data starts on a block boundary of the output, so that the filesystem shares the picture's blocks
// instead of copying them: no time, and almost no room, whatever the picture's size. Everywhere
// else the file is laid out byte for byte as if no filesystem could share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/FileDescriptor.h"
#include "photoleaf/platform/Jpeg.h"

namespace pdf {

class TPDFDocument;
class TDataCipher;

enum TImageCompression { icFlate = 0, icJPEG = 1, icCCITTG3 = 2, icCCITTG32D = 3, icCCITTG4 = 4 };

// A JPEG picture held as its compressed bytes and what its header says.
struct TJPEGPicture {
  std::string bytes;
  platform::JpegInfo info;

  // Reads the header of `bytes`; throws platform::PlatformError when they are not a JPEG.
  static TJPEGPicture FromBytes(std::string bytes);
};

// An in-memory picture as callers hand it to the store: a bitmap or a JPEG picture. The empty
// alternative stands for any other kind of picture and is refused with "Not valid image.".
using TPicture = std::variant<std::monostate, platform::Bitmap, TJPEGPicture>;

// A picture file as read: a Windows bitmap when it starts with "BM", otherwise a JPEG (checked to
// be complete, up to its first scan when its bytes are left on disk). Read throws
// platform::PlatformError naming the file when it is neither, is damaged or cannot be read.
struct TPictureFile {
  TPicture picture;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  // The JPEG's bytes were only checked, in `scratch`, and are not kept in `picture`.
  bool bytesLeftOnDisk = false;

  // A JPEG larger than `keepUpTo` bytes is left on disk: only its segments up to the first scan
  // are read, into `scratch` (reused from call to call, so memory does not grow with the number
  // of pictures), and the rest is checked when it is copied (ImageData). With no scratch buffer
  // every picture is kept and checked whole.
  static TPictureFile Read(const std::string& fileName, std::vector<char>* scratch = nullptr,
                           uint64_t keepUpTo = UINT64_MAX);
};

// The encoded bytes of one image, wherever they are kept until the image is written.
class ImageData {
 public:
  ImageData() = default;
  ~ImageData();
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  uint64_t Size() const { return size_; }
  bool InMemory() const { return kind_ == Kind::kMemory; }
  // The bytes are the whole of a file, read when they are written.
  bool InFile() const { return kind_ == Kind::kFile; }

  void SetMemory(std::string bytes);
  // The bytes are the whole of `path`, which had this size and modification time (nanoseconds)
  // when it was read.
  void SetFileReference(const std::string& path, uint64_t size, int64_t modifiedNs);
  // Moves the bytes into an anonymous temporary file.
  void Spill();

  // Calls sink(chunk, size) for the bytes in order, reading through `buffer` (grown as needed and
  // reused from call to call). Throws TPDFException when a referenced file changed or cannot be
  // read.
  void ForEachChunk(const std::function<void(const char*, size_t)>& sink,
                    std::vector<char>& buffer) const;
  // For bytes in a file: the file opened for reading, after checking it is still the one that was
  // registered (throws TPDFException when it changed or cannot be opened). Nothing otherwise.
  platform::FileDescriptor OpenFile() const;
  // Writes the bytes into the document's output, encrypted when `cipher` is given; throws as
  // ForEachChunk. Bytes in a file are copied from `file` when it is given (as OpenFile opened it,
  // unread), so that the caller can look at the file first.
  void WriteTo(TPDFDocument& document, TDataCipher* cipher, std::vector<char>& buffer,
               int file = -1) const;

  // Reads the bytes back whole (for tests and small data).
  std::string Bytes() const;
  void Clear();

 private:
  enum class Kind { kEmpty, kMemory, kFile, kSpilled };
  void ReadFileChunks(int fd, const std::function<void(const char*, size_t)>& sink,
                      std::vector<char>& buffer) const;

  Kind kind_ = Kind::kEmpty;
  uint64_t size_ = 0;
  std::string memory_;
  std::string path_;
  int64_t modifiedNs_ = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> spill_{nullptr, &std::fclose};
};

class TPDFImage {
 public:
  // Prepares the encoded data; throws (and nothing is registered) on any failure.
  TPDFImage(TPicture picture, TImageCompression compression, TPDFDocument* document, int maskIndex,
            bool isMask, int transparentColor);

  // Writes the image object once; later calls do nothing.
  void WriteImage(TPDFDocument& document);

  // Gives the image a soft mask (/SMask): image `index` of the store, made by AddSoftMask, of the
  // same size. Raises "Out of range" for anything else, or once the image is written.
  void SetSoftMask(int index);
  int SoftMaskIndex() const { return softMaskIndex_; }
  bool IsSoftMask() const { return isSoftMask_; }

  TImageCompression Compression() const { return compression_; }
  const std::string& ResourceName() const { return resourceName_; }
  int ObjectNumber() const { return objectNumber_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerComponent() const { return bitsPerComponent_; }
  bool Grey() const { return grey_; }
  bool Written() const { return written_; }
  bool IsMask() const { return isMask_; }
  int MaskIndex() const { return maskIndex_; }
  bool BlackIs1() const { return blackIs1_; }
  const ImageData& Data() const { return data_; }
  ImageData& Data() { return data_; }

 private:
  friend class TPDFImages;
  void PrepareMask(const TPicture& picture, int transparentColor);
  void PrepareJpeg(TPicture& picture);
  void PrepareFlate(const TPicture& picture);
  void PrepareCcitt(const TPicture& picture);
  TPDFImage() = default;

  TPDFDocument* document_ = nullptr;
  TImageCompression compression_ = icJPEG;
  std::string resourceName_;
  int objectNumber_ = -1;
  int width_ = 0;
  int height_ = 0;
  int bitsPerComponent_ = 8;
  bool grey_ = false;
  bool cmyk_ = false;
  bool adobeInverted_ = false;
  bool written_ = false;
  bool isMask_ = false;
  int maskIndex_ = -1;
  bool blackIs1_ = false;
  bool isSoftMask_ = false;
  int softMaskIndex_ = -1;
  ImageData data_;
};

class TPDFImages {
 public:
  explicit TPDFImages(TPDFDocument& document) : document_(document) {}

  // Registers a picture and returns it; it gets the resource name "Im" + its index.
  TPDFImage& AddFromFile(const std::string& fileName, TImageCompression compression, int maskIndex,
                         bool isMask, int transparentColor);
  TPDFImage& AddFromBitmap(TPicture picture, TImageCompression compression, int maskIndex,
                           bool isMask, int transparentColor);
  // Registers an opacity map for SetSoftMask: `alpha` holds width x height samples, top row
  // first, 0 transparent to 255 opaque; written as 8-bit grey Flate samples. Raises "Out of
  // range" when the sizes do not match.
  TPDFImage& AddSoftMask(int width, int height, const std::vector<uint8_t>& alpha);

  int Count() const { return static_cast<int>(images_.size()); }
  TPDFImage& operator[](int index) const { return *images_.at(static_cast<size_t>(index)); }
  void Clear();
  // Writes every image not written yet (the end of a document without one-pass mode).
  void WriteUnwritten();

  // Bytes of encoded data kept in memory at most; beyond it data goes to disk.
  static constexpr uint64_t kDefaultMemoryBudget = 4ull << 20;
  void SetMemoryBudget(uint64_t bytes) { memoryBudget_ = bytes; }
  uint64_t MemoryBudget() const { return memoryBudget_; }

 private:
  friend class TPDFImage;
  struct SourceFile {
    std::string path;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
  };
  // Appends the image and names it. With `reference` its data is the whole of that file, read
  // when the image is written; otherwise data beyond the memory budget is spilled to disk.
  TPDFImage& Append(std::unique_ptr<TPDFImage> image, const SourceFile* reference);
  void CheckMask(int maskIndex, bool isMask) const;
  void Released(uint64_t bytes) { inMemory_ -= bytes < inMemory_ ? bytes : inMemory_; }

  TPDFDocument& document_;
  std::vector<std::unique_ptr<TPDFImage>> images_;
  uint64_t memoryBudget_ = kDefaultMemoryBudget;
  uint64_t inMemory_ = 0;
  std::vector<char> scratch_;  // the headers of pictures left on disk, as they are registered
  std::vector<char> buffer_;   // data read back from disk as images are written
};

}  // namespace pdf
