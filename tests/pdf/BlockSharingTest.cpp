// Pictures that share their blocks with the PDF: on filesystems that can share blocks between files
// (XFS with reflink, btrfs) a picture copied unchanged from its file starts on a block boundary and
// is shared, not copied; everywhere else, and for what is not copied unchanged, the file is what it
// always was, byte for byte. Each filesystem is made for the test on a loop device, so these need
// root and a kernel that mounts loop devices; without them they report themselves skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Output.h"
#include "photoleaf/pdf/Page.h"
#include "tests/support/LoopFilesystem.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FilesystemKind;
using testsupport::LoopFilesystem;
using testsupport::ReadFile;

const pdf::TDateTime kFixedTime{2026, 2, 14, 9, 30, 0, 0, 6};

struct Album {
  const char* name;
  bool onePass = false;
  bool encrypted = false;   // RC4 128-bit: its bytes depend on nothing random
  bool shareBlocks = true;  // FileSinkOptions::shareBlocks
  bool elsewhere = false;   // the pictures lie on another filesystem than the PDF
  // In memory: an output that says it shares blocks of this size (SharingSink).
  uint64_t claimedBlockSize = 0;
};

// A memory output that reports sharing at `blockSize` and takes every byte through Write, so the
// layout can be checked anywhere, without a filesystem that shares.
class SharingSink : public pdf::OutputSink {
 public:
  SharingSink(std::string& bytes, uint64_t blockSize) : bytes_(bytes), blockSize_(blockSize) {}
  void Write(const char* data, size_t size) override { bytes_.append(data, size); }
  uint64_t SharedBlockSize(int) override { return blockSize_; }
  uint64_t Position() const override { return bytes_.size(); }
  void Commit() override {}
  void Abandon() noexcept override { bytes_.clear(); }

 private:
  std::string& bytes_;
  uint64_t blockSize_;
};

enum class Output { kFile, kMemory };

// One 310 x 310 point page per picture, as the conversion makes them, with the clock fixed so that
// two runs can be compared byte for byte. The memory output has the file's name, which goes into
// the file identifier: unless it claims a block size, it is the layout of a filesystem that cannot
// share.
std::string Convert(const std::vector<std::string>& pictures, const std::string& path,
                    const Album& album, Output output) {
  pdf::TPDFDocument doc;
  doc.SetFileName(path);
  doc.SetClockForTesting([] { return kFixedTime; });
  doc.DocumentInfo().SetCreationDate(kFixedTime);
  doc.SetCompression(pdf::ctFlate);
  doc.SetOnePass(album.onePass);
  if (album.encrypted) {
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(pdf::kl128);
    doc.SetUserPassword("secret");
  }
  std::ostringstream memory;
  std::string claimed;
  if (output == Output::kMemory && album.claimedBlockSize > 0) {
    doc.SetSinkFactoryForTesting([&](const std::string&) {
      return std::make_unique<SharingSink>(claimed, album.claimedBlockSize);
    });
  } else if (output == Output::kMemory) {
    doc.SetOutputStream(&memory);
  } else if (!album.shareBlocks) {
    doc.SetSinkFactoryForTesting([](const std::string& name) {
      return std::make_unique<pdf::FileSink>(name, pdf::FileSinkOptions{.shareBlocks = false});
    });
  }
  doc.StartGeneration();
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (i > 0) doc.AppendPage();
    const int image = doc.AddImageFromFile(pictures[i]);
    doc.CurrentPage()->SetWidth(310);
    doc.CurrentPage()->SetHeight(310);
    doc.CurrentPage()->DrawImage(image, 5, 5, 300, 300, 0);
  }
  doc.FinishGeneration();
  if (output == Output::kFile) return ReadFile(path);
  return album.claimedBlockSize > 0 ? claimed : memory.str();
}

// Photos large enough to share (hundreds of kilobytes, no whole number of blocks), a small one
// that is not worth it, and one photo twice: two images, each with its own stream.
std::vector<std::string> WritePictures(const fs::path& folder) {
  const std::string big1 = (folder / "big1.jpg").string();
  const std::string big2 = (folder / "big2.jpg").string();
  const std::string small = (folder / "small.jpg").string();
  fixtures::WriteJpeg(big1, fixtures::Noise(420, 330, 1));
  fixtures::WriteJpeg(big2, fixtures::Noise(250, 610, 2), false, 85, true);
  fixtures::WriteJpeg(small, fixtures::Gradient(80, 60));
  return {big1, small, big2, big1};
}

// The object with the white space that pads its dictionary before ">>" taken out.
std::string WithoutPadding(std::string object) {
  const size_t end = object.find(">>\r\nstream\r\n");
  if (end == std::string::npos) return object;
  size_t start = end;
  while (true) {
    if (start > 0 && object[start - 1] == ' ') {
      --start;
    } else if (start >= 3 && object.compare(start - 2, 2, "\r\n") == 0 &&
               object[start - 3] == ' ') {
      start -= 2;
    } else {
      break;
    }
  }
  return object.erase(start, end - start);
}

// The file against the ordinary layout object by object, with the padding taken out of the
// dictionaries where `padded`, and otherwise at the same offsets. An encryption dictionary holds
// random bytes (the end of /U) and is left out.
void ExpectSameObjects(const std::string& pdf, const std::string& ordinary, bool padded) {
  const testsupport::PdfLayout layout = testsupport::ParseLayout(pdf);
  const testsupport::PdfLayout expected = testsupport::ParseLayout(ordinary);
  EXPECT_EQ(layout.objectOrder, expected.objectOrder);
  EXPECT_EQ(layout.trailer, expected.trailer);
  if (!padded) {
    EXPECT_EQ(layout.xrefOffsets, expected.xrefOffsets);
  }
  for (const int n : expected.objectOrder) {
    const std::string text = testsupport::ObjectText(pdf, n);
    if (text.find("/Filter /Standard") != std::string::npos) continue;
    EXPECT_EQ(padded ? WithoutPadding(text) : text, testsupport::ObjectText(ordinary, n))
        << "object " << n;
  }
}

struct ImageStream {
  int object = 0;
  uint64_t dataOffset = 0;  // from the start of the file
  std::string data;
};

std::vector<ImageStream> ImageStreams(const std::string& pdf) {
  std::vector<ImageStream> images;
  const testsupport::PdfLayout layout = testsupport::ParseLayout(pdf);
  for (const int n : layout.objectOrder) {
    const std::string text = testsupport::ObjectText(pdf, n);
    if (text.find("/Subtype /Image") == std::string::npos) continue;
    images.push_back({n, layout.objectOffsets.at(n) + text.find(">>\r\nstream\r\n") + 12,
                      testsupport::StreamData(pdf, n)});
  }
  return images;
}

// What independent readers make of the file: qpdf checks it, poppler and mupdf draw every page.
void ExpectReadersAccept(const std::string& path, size_t pages, const std::string& password,
                         const fs::path& scratch) {
  const auto check = testsupport::QpdfCheck(path, password);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(testsupport::RenderWithPoppler(path, scratch.string(), 10, password).size(), pages);
  const auto mupdf =
      testsupport::Run("mutool draw -q -r 10 " + (password.empty() ? "" : "-p " + password + " ") +
                       "-o " + testsupport::ShellQuote((scratch / "mu%d.ppm").string()) + " " +
                       testsupport::ShellQuote(path));
  EXPECT_EQ(mupdf.status, 0) << mupdf.output;
  EXPECT_EQ(testsupport::MupdfComplaints(mupdf.output), "");
}

// ---- the layout, on an output that says it shares blocks ---------------------------------------

// At any block size, the pictures of 16 blocks or more start on a block boundary, padded by lines
// of spaces of at most 80 bytes, and nothing else changes; those below stay where they were.
TEST(BlockSharingLayout, LargePicturesStartOnBlockBoundaries) {
  testsupport::TempDir dir;
  const std::vector<std::string> pictures = WritePictures(dir.Path());
  const std::string path = dir.File("album.pdf");
  for (const uint64_t blockSize : {512, 4096, 65536}) {
    SCOPED_TRACE("blocks of " + std::to_string(blockSize));
    const std::string pdf = Convert(
        pictures, path, {.name = "claimed", .claimedBlockSize = blockSize}, Output::kMemory);
    testsupport::ExpectQpdfAccepts(pdf);
    const std::string ordinary = Convert(pictures, path, {.name = "ordinary"}, Output::kMemory);
    bool padded = false;
    for (const ImageStream& image : ImageStreams(pdf)) {
      const std::string object = testsupport::ObjectText(pdf, image.object);
      if (image.data.size() >= 16 * blockSize) {
        EXPECT_EQ(image.dataOffset % blockSize, 0u) << "object " << image.object;
        padded = true;
      } else {
        EXPECT_EQ(object, testsupport::ObjectText(ordinary, image.object)) << "small, not padded";
      }
      std::istringstream dictionary(object.substr(0, object.find(">>\r\nstream\r\n")));
      for (std::string line; std::getline(dictionary, line);) {
        EXPECT_LE(line.size() + 1, 80u) << "object " << image.object;
      }
    }
    EXPECT_EQ(pdf != ordinary, padded);
    ExpectSameObjects(pdf, ordinary, padded);
  }
}

// ---- on filesystems made for the test ----------------------------------------------------------

struct Filesystem {
  FilesystemKind kind;
  bool shares;
};

void PrintTo(const Filesystem& filesystem, std::ostream* os) {
  *os << KindName(filesystem.kind);
}

class MountedFilesystemTest : public testing::TestWithParam<Filesystem> {
 protected:
  void SetUp() override {
    filesystem_ = std::make_unique<LoopFilesystem>(GetParam().kind);
    if (!filesystem_->Unavailable().empty()) GTEST_SKIP() << filesystem_->Unavailable();
    struct stat st {};
    ASSERT_EQ(::stat(filesystem_->Path().c_str(), &st), 0);
    blockSize_ = static_cast<uint64_t>(st.st_blksize);
  }

  std::unique_ptr<LoopFilesystem> filesystem_;
  uint64_t blockSize_ = 0;
  testsupport::TempDir scratch_;  // on the system's own filesystem
};

class BlockSharingTest : public MountedFilesystemTest {};
class SharedPictureTest : public MountedFilesystemTest {};

// Where the filesystem shares, each large picture's data starts on a block boundary and its blocks
// are shared; the file differs from the ordinary layout only by white space in those dictionaries
// (and the offsets that moves). Everywhere else, and for encrypted output, pictures from another
// filesystem or sharing turned off, the file is the ordinary layout byte for byte.
TEST_P(BlockSharingTest, LargePicturesStartOnBlockBoundariesWhereTheFilesystemShares) {
  const Album albums[] = {
      {.name = "plain"},
      {.name = "one pass", .onePass = true},
      {.name = "encrypted", .encrypted = true},
      {.name = "sharing turned off", .shareBlocks = false},
      {.name = "pictures on another filesystem", .elsewhere = true},
  };
  fs::create_directory(filesystem_->Path() / "pictures");
  const std::vector<std::string> here = WritePictures(filesystem_->Path() / "pictures");
  const std::vector<std::string> elsewhere = WritePictures(scratch_.Path());
  for (const Album& album : albums) {
    SCOPED_TRACE(album.name);
    const std::vector<std::string>& pictures = album.elsewhere ? elsewhere : here;
    const std::string path = (filesystem_->Path() / "album.pdf").string();
    const std::string pdf = Convert(pictures, path, album, Output::kFile);
    const std::string ordinary = Convert(pictures, path, album, Output::kMemory);
    const bool aligned =
        GetParam().shares && !album.encrypted && album.shareBlocks && !album.elsewhere;
    if (!aligned && !album.encrypted) {
      EXPECT_TRUE(pdf == ordinary) << "the file differs from the ordinary layout";
    } else {
      ExpectSameObjects(pdf, ordinary, aligned);
    }
    ExpectReadersAccept(path, pictures.size(), album.encrypted ? "secret" : "", scratch_.Path());
    if (album.encrypted) continue;

    // Every picture's bytes as its file holds them; the large ones on block boundaries here.
    std::set<std::string> files;
    for (const std::string& picture : pictures) files.insert(ReadFile(picture));
    const std::vector<ImageStream> images = ImageStreams(pdf);
    ASSERT_EQ(images.size(), pictures.size());
    int64_t shareable = 0;
    for (const ImageStream& image : images) {
      ASSERT_EQ(files.count(image.data), 1u) << "object " << image.object;
      if (!aligned) continue;  // the file is the ordinary layout, checked above
      if (image.data.size() >= 16 * blockSize_) {
        EXPECT_EQ(image.dataOffset % blockSize_, 0u) << "object " << image.object;
        shareable += static_cast<int64_t>(image.data.size() / blockSize_) - 1;
      } else {
        EXPECT_EQ(testsupport::ObjectText(pdf, image.object),
                  testsupport::ObjectText(ordinary, image.object))
            << "small, not padded";
      }
    }
    if (aligned) {
      EXPECT_GT(shareable, 0);
      EXPECT_GE(testsupport::SharedBlocks(path), shareable);
    }
  }
}

// The filesystem copies a shared block when one of its files changes it: the PDF keeps every
// picture as it was when it was made, whatever happens to the pictures afterwards, read back from
// the disk. Sharing also leaves the free space as it was, where a copy takes the pictures' size.
TEST_P(SharedPictureTest, PdfKeepsItsPicturesWhenTheyChangeOrGo) {
  const fs::path folder = filesystem_->Path() / "pictures";
  fs::create_directory(folder);
  std::vector<std::string> pictures;
  uint64_t total = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    pictures.push_back(
        fixtures::WriteJpeg((folder / ("photo" + std::to_string(i) + ".jpg")).string(),
                            fixtures::Noise(600, 450, 10 + i)));
    total += fs::file_size(pictures.back());
  }
  std::vector<std::string> originals;
  for (const std::string& picture : pictures) originals.push_back(ReadFile(picture));

  // Room taken by the same conversion copied, then shared.
  const std::string copied = (filesystem_->Path() / "copied.pdf").string();
  const std::string shared = (filesystem_->Path() / "shared.pdf").string();
  uint64_t before = filesystem_->FreeBytes();
  Convert(pictures, copied, {.name = "copied", .shareBlocks = false}, Output::kFile);
  const uint64_t copyTakes = before - filesystem_->FreeBytes();
  before = filesystem_->FreeBytes();
  Convert(pictures, shared, {.name = "shared"}, Output::kFile);
  const uint64_t shareTakes = before - filesystem_->FreeBytes();
  EXPECT_GE(copyTakes, total);
  EXPECT_LT(shareTakes, total / 4) << "a copy takes " << copyTakes;

  // One picture overwritten in place (same size, other bytes), one truncated and rewritten, one
  // deleted.
  {
    const platform::FileDescriptor file(::open(pictures[0].c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_GE(file.Get(), 0);
    const std::string other(originals[0].size(), '\x5A');
    ASSERT_EQ(::pwrite(file.Get(), other.data(), other.size(), 0),
              static_cast<ssize_t>(other.size()));
    ASSERT_EQ(::fsync(file.Get()), 0);
  }
  testsupport::WriteFile(pictures[1], "replaced");
  fs::remove(pictures[2]);
  ASSERT_EQ(filesystem_->Remount(), "");

  const std::string pdf = ReadFile(shared);
  const std::vector<ImageStream> images = ImageStreams(pdf);
  ASSERT_EQ(images.size(), originals.size());
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_TRUE(images[i].data == originals[i]) << "picture " << i << " changed in the PDF";
  }
  ExpectReadersAccept(shared, pictures.size(), "", scratch_.Path());
}

INSTANTIATE_TEST_SUITE_P(Filesystems, BlockSharingTest,
                         testing::Values(Filesystem{FilesystemKind::kXfs, true},
                                         Filesystem{FilesystemKind::kBtrfs, true},
                                         Filesystem{FilesystemKind::kExt4, false},
                                         Filesystem{FilesystemKind::kTmpfs, false}),
                         [](const auto& row) { return KindName(row.param.kind); });
INSTANTIATE_TEST_SUITE_P(Filesystems, SharedPictureTest,
                         testing::Values(Filesystem{FilesystemKind::kXfs, true},
                                         Filesystem{FilesystemKind::kBtrfs, true}),
                         [](const auto& row) { return KindName(row.param.kind); });

}  // namespace
