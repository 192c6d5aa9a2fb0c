// The page list: the ordered picture files that become the pages of the PDF, entry 0 being page 1,
// and the two-column row source through which a grid shows it. The list lives only in memory.
//
// Invariant kept by every operation: the entry at index i has PageNo i + 1. Entries are only ever
// handed out read-only, so nothing outside the list can break it.
//
// File paths are compared as exact, case-sensitive texts: on Linux "a.jpg" and "A.jpg" are two
// different files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace conversion {

// One page-list entry.
class TJPGFile {
 public:
  TJPGFile() = default;
  TJPGFile(int32_t pageNo, std::string fileName)
      : pageNo_(pageNo), fileName_(std::move(fileName)) {}

  int32_t PageNo() const { return pageNo_; }
  void SetPageNo(int32_t value) { pageNo_ = value; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string value) { fileName_ = std::move(value); }
  void Assign(const TJPGFile& source) {
    pageNo_ = source.pageNo_;
    fileName_ = source.fileName_;
  }

 private:
  int32_t pageNo_ = 0;
  std::string fileName_;
};

// The outcome of adding one file, or of reading a folder to add its files.
enum class TAddFileResult {
  Added,
  AlreadyInList,
  Missing,
  FolderUnreadable,  // a folder could not be read (to its end); what was read has been added
};

inline constexpr const char* kFileAlreadyInList = "Your selected file exists in the list.";
inline constexpr const char* kFileMissing = "Your selected file does not exist.";
inline constexpr const char* kFolderUnreadable =
    "Your selected folder could not be read completely.";

// The text shown to the user for an outcome; empty for Added.
const char* AddFileResultText(TAddFileResult result);

// A change of the rows of the list (or of the grid's view of it). Rows are 0-based; `first` and
// `last` are inclusive. A change is always announced by its Before* kind while the rows still
// have their old contents, and confirmed by the matching After* kind once the list has changed,
// so a Qt model can map them one to one onto begin.../end... calls.
enum class TRowChangeKind {
  BeforeInsert,  // rows first..last are about to be inserted
  AfterInsert,
  BeforeRemove,  // rows first..last are about to be removed
  AfterRemove,
  // The one row `first` is about to move so that it ends up at row `last`. (Qt's
  // beginMoveRows wants the row before which it is put in the old numbering: `last` + 1 when
  // moving down, `last` when moving up.)
  BeforeMove,
  AfterMove,
  BeforeReset,  // everything may change; only the adapter's update bracket produces these
  AfterReset,
  PageNumbersChanged,  // the page-number column of rows first..last shows new values
};

struct TRowChange {
  TRowChangeKind kind;
  int first = 0;
  int last = 0;
  friend bool operator==(const TRowChange&, const TRowChange&) = default;
};

using TRowChangeHandler = std::function<void(const TRowChange&)>;

// One entry of a folder as a scan sees it.
struct TFolderEntry {
  std::string Name;
  bool RegularFile = false;  // a regular file, also through links
};

// Reads the entries of `folder` into `entries`, in the system's order. Returns the system's error
// when the folder could not be read to its end; the entries read before stay in `entries`.
using TFolderReader =
    std::function<std::error_code(const std::string& folder, std::vector<TFolderEntry>& entries)>;

// The folder reader of the file system.
std::error_code ReadFolder(const std::string& folder, std::vector<TFolderEntry>& entries);

// The ordered list of entries. It owns its entries and has at most one observer, the adapter.
class TJPGFileList {
 public:
  TJPGFileList() = default;
  ~TJPGFileList();
  TJPGFileList(const TJPGFileList&) = delete;
  TJPGFileList& operator=(const TJPGFileList&) = delete;

  int Count() const { return static_cast<int>(entries_.size()); }
  // 0-based; throws std::out_of_range for an index outside 0..Count-1.
  const TJPGFile& operator[](int index) const;
  // The first entry whose path equals `fileName` exactly, or nullptr.
  const TJPGFile* FindByFileName(std::string_view fileName) const;
  // The paths in list order, as the conversion job needs them.
  std::vector<std::string> FileNames() const;

  // ---- list primitives (they keep the page numbers 1..Count) ---------------------------------
  // Appends an entry for `fileName` without any check and returns it.
  const TJPGFile& Add(std::string fileName);
  // Removes the entry at `index` and renumbers the entries after it.
  void Delete(int index);
  void Clear();

  // ---- page-list commands --------------------------------------------------------------------
  // Appends `fileName` when a regular file exists there (a directory or anything else counts as
  // missing) and the exact path is not listed yet. The extension is not looked at.
  TAddFileResult AddFile(const std::string& fileName);
  // Adds every ".jpg" file of `folder` (see ScanFolder), reporting each file's outcome to
  // `onResult` before the next file is added. A folder that cannot be read, or not to its end,
  // is reported last as FolderUnreadable with the folder's path; the files read are added.
  void AddFolder(
      const std::string& folder,
      const std::function<void(const std::string& fileName, TAddFileResult result)>& onResult = {});
  // Moves the entry at `index` to the 1-based position `target`; both must lie inside the list
  // (std::out_of_range otherwise, nothing changed). Moving to its own position does nothing.
  void MoveTo(int target, int index);
  // One place up or down; nothing at the top or bottom end respectively.
  void MoveUp(int index);
  void MoveDown(int index);
  void DeleteEntry(int index) { Delete(index); }
  void ClearList() { Clear(); }
  // Sets every entry's page number to its position again.
  void Renumber();

  // The regular, non-hidden files directly inside `folder` whose extension (from the last "."
  // on) equals one of `extensions` ignoring ASCII letter case, as folder + "/" + name in natural
  // name order (IMG_2.jpg before IMG_10.jpg). Hidden entries (name starting with ".") and
  // sub-folders are skipped. Empty for an empty folder text or extension list. When the folder
  // cannot be read, or not to its end, `error` (if given) is set to the system's reason and the
  // files read before are returned.
  static std::vector<std::string> ScanFolder(const std::string& folder,
                                             const std::vector<std::string>& extensions,
                                             std::error_code* error = nullptr);
  // Where AddFolder reads folders; for tests that need a folder to fail. Empty: the file system.
  void SetFolderReaderForTesting(TFolderReader reader) { folderReader_ = std::move(reader); }

  // The one observer; an empty handler unsubscribes. Used by TJPGFileDataSource.
  void SetOnChange(TRowChangeHandler handler) { onChange_ = std::move(handler); }
  bool HasOnChange() const { return static_cast<bool>(onChange_); }
  // Expires when the list is destroyed, so an adapter that outlives its list can tell.
  std::weak_ptr<const void> LifetimeToken() const { return lifetime_; }

 private:
  void Notify(TRowChangeKind kind, int first, int last) const;
  void CheckIndex(int index) const;
  // Renumbers rows first..Count-1 and returns the range of rows whose page number changed.
  std::optional<std::pair<int, int>> RenumberRows(int first);
  void NotifyRenumbered(const std::optional<std::pair<int, int>>& rows) const;

  static std::vector<std::string> Scan(const TFolderReader& reader, const std::string& folder,
                                       const std::vector<std::string>& extensions,
                                       std::error_code* error);

  std::vector<std::unique_ptr<TJPGFile>> entries_;
  // How many entries have each path, so adding a file to a long list need not compare it with
  // every entry. A count too high only costs a search; it is never too low.
  std::unordered_map<std::string, int> listed_;
  TRowChangeHandler onChange_;
  TFolderReader folderReader_;
  std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
};

// True when `a` sorts before `b` in natural order: runs of digits compare by their numeric value,
// other text by ASCII letters without regard to case; exact byte order breaks ties.
bool NaturalLess(std::string_view a, std::string_view b);

// The value of one cell: empty, a page number or a path.
using TCellValue = std::variant<std::monostate, int32_t, std::string>;

// The row source of the grid over one list: row count, two columns, and change notifications.
// It is the list's one observer from construction to destruction; it should be destroyed before
// the list, but one that outlives it shows no rows instead of reading freed memory. A Qt model
// wraps it by forwarding RecordCount/CellValue to rowCount/data and each TRowChange to the matching
// begin.../end... call (PageNumbersChanged to dataChanged of column 0).
class TJPGFileDataSource {
 public:
  static constexpr int kPageNoColumn = 0;
  static constexpr int kFileNameColumn = 1;
  static constexpr int kColumnCount = 2;

  // Throws std::logic_error when the list already has an observer.
  explicit TJPGFileDataSource(TJPGFileList& list);
  ~TJPGFileDataSource();
  TJPGFileDataSource(const TJPGFileDataSource&) = delete;
  TJPGFileDataSource& operator=(const TJPGFileDataSource&) = delete;

  // 0 once the list is gone.
  int RecordCount() const { return Alive() ? list_.Count() : 0; }
  // The entry's page number for column 0, its path for column 1; empty for any other column or
  // a row outside the list.
  TCellValue CellValue(int row, int column) const;

  // Where the grid hears of changes.
  void SetOnChange(TRowChangeHandler handler) { onChange_ = std::move(handler); }

  // Inside a begin/end bracket (which may nest) changes are not passed on one by one: the first
  // one is announced as BeforeReset and the outermost EndUpdate sends AfterReset, so the grid
  // refreshes once per command. A bracket without changes sends nothing.
  void BeginUpdate() { ++updateDepth_; }
  void EndUpdate();

 private:
  bool Alive() const { return !listLifetime_.expired(); }
  void ListChanged(const TRowChange& change);
  void Forward(const TRowChange& change) const;

  TJPGFileList& list_;
  std::weak_ptr<const void> listLifetime_;
  TRowChangeHandler onChange_;
  int updateDepth_ = 0;
  bool resetPending_ = false;
};

}  // namespace conversion
