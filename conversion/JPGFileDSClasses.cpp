/*
 * Keeps an ordered list of picture files as numbered pages and adapts it to a grid. TJPGFileList
 * owns the entries in a vector, and listed_ counts their names for quick duplicate checks. Each
 * change is bracketed by Before* and After* notices to the list's single observer; page numbers
 * are rewritten before the After* notice and reported after it as PageNumbersChanged. AddFolder
 * scans a folder through a reader function, keeps regular files with a wanted extension whose
 * names do not start with a dot, sorts them in natural order and adds each through AddFile.
 * TJPGFileDataSource makes itself that observer, serves cells by row and column, and inside an
 * update turns all changes into one reset.
 */
#include "photoleaf/conversion/JPGFileDSClasses.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "photoleaf/platform/Ascii.h"

namespace conversion {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
using platform::AsciiLower;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBlankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsBlank);
}

// Returns the last dot and what follows it, dot included: "a.b.JPG" gives ".JPG", and a name
// without a dot gives an empty string.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

const char* AddFileResultText(TAddFileResult result) {
  switch (result) {
    case TAddFileResult::AlreadyInList:
      return kFileAlreadyInList;
    case TAddFileResult::Missing:
      return kFileMissing;
    case TAddFileResult::FolderUnreadable:
      return kFolderUnreadable;
    case TAddFileResult::Added:
      break;
  }
  return "";
}

// Runs of digits compare by value, as digit strings, so no run length can overflow; other
// characters compare one by one, ignoring ASCII case. Example: "img2" against "img10" reaches the
// runs "2" and "10", and their lengths decide it.
bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t aEnd = i;
      while (aEnd < a.size() && IsDigit(a[aEnd])) ++aEnd;
      size_t bEnd = j;
      while (bEnd < b.size() && IsDigit(b[bEnd])) ++bEnd;
      // Leading zeros do not change the value; keep one digit so "0" stays a number.
      while (i + 1 < aEnd && a[i] == '0') ++i;
      while (j + 1 < bEnd && b[j] == '0') ++j;
      const std::string_view aNumber = a.substr(i, aEnd - i);
      const std::string_view bNumber = b.substr(j, bEnd - j);
      if (aNumber.size() != bNumber.size()) return aNumber.size() < bNumber.size();
      if (aNumber != bNumber) return aNumber < bNumber;
      i = aEnd;
      j = bEnd;
      continue;
    }
    const char ca = AsciiLower(a[i]);
    const char cb = AsciiLower(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    ++i;
    ++j;
  }
  const bool aDone = i == a.size();
  const bool bDone = j == b.size();
  if (aDone != bDone) return aDone;
  // Names that are equal up to case and leading zeros fall back to byte order ("a007" before
  // "a7"), which keeps the order strict for std::sort.
  return a < b;
}

// ---- TJPGFileList ------------------------------------------------------------------------------

TJPGFileList::~TJPGFileList() = default;

void TJPGFileList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("Page list index " + std::to_string(index) + " is outside 0.." +
                            std::to_string(Count() - 1));
  }
}

const TJPGFile& TJPGFileList::operator[](int index) const {
  CheckIndex(index);
  // Entries are held by unique_ptr, so a reference stays on its entry when rows move, until that
  // entry is deleted.
  return *entries_[static_cast<size_t>(index)];
}

const TJPGFile* TJPGFileList::FindByFileName(std::string_view fileName) const {
  // A name missing from listed_ returns at once; a listed one still needs the scan to find its
  // entry.
  if (!listed_.contains(std::string(fileName))) return nullptr;
  for (const auto& entry : entries_) {
    if (entry->FileName() == fileName) return entry.get();
  }
  return nullptr;
}

std::vector<std::string> TJPGFileList::FileNames() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry->FileName());
  return names;
}

void TJPGFileList::Notify(TRowChangeKind kind, int first, int last) const {
  if (onChange_) onChange_(TRowChange{kind, first, last});
}

// Changes happen between a Before* and an After* notification, and the page numbers are put
// right before the After* one: whatever an observer throws, the list is never left half-changed
// or misnumbered.

std::optional<std::pair<int, int>> TJPGFileList::RenumberRows(int first) {
  // Sets each page number from row first onward to its row plus one, and returns the first and
  // last rows that changed, or nothing. Example: deleting row 1 of four leaves pages 1, 3, 4,
  // which become 1, 2, 3, giving {1, 2}.
  std::optional<std::pair<int, int>> changed;
  for (int i = std::max(first, 0); i < Count(); ++i) {
    TJPGFile& entry = *entries_[static_cast<size_t>(i)];
    if (entry.PageNo() == i + 1) continue;
    entry.SetPageNo(i + 1);
    if (!changed) changed.emplace(i, i);
    changed->second = i;
  }
  return changed;
}

void TJPGFileList::NotifyRenumbered(const std::optional<std::pair<int, int>>& rows) const {
  if (rows) Notify(TRowChangeKind::PageNumbersChanged, rows->first, rows->second);
}

const TJPGFile& TJPGFileList::Add(std::string fileName) {
  const int row = Count();
  auto entry = std::make_unique<TJPGFile>(row + 1, std::move(fileName));
  entries_.reserve(entries_.size() + 1);  // the push_back below cannot fail any more
  // A count, not a flag: with two entries of one name, deleting one leaves the other findable.
  ++listed_[entry->FileName()];
  Notify(TRowChangeKind::BeforeInsert, row, row);
  entries_.push_back(std::move(entry));
  const TJPGFile& added = *entries_.back();
  Notify(TRowChangeKind::AfterInsert, row, row);
  return added;
}

// The observer hears BeforeRemove while the row is still there; after AfterRemove comes one
// PageNumbersChanged for the rows that moved up, for example rows 0..1 after deleting row 0 of
// three.
void TJPGFileList::Delete(int index) {
  CheckIndex(index);
  Notify(TRowChangeKind::BeforeRemove, index, index);
  const auto listed = listed_.find(entries_[static_cast<size_t>(index)]->FileName());
  if (listed != listed_.end() && --listed->second == 0) listed_.erase(listed);
  entries_.erase(entries_.begin() + index);
  const auto renumbered = RenumberRows(index);
  Notify(TRowChangeKind::AfterRemove, index, index);
  NotifyRenumbered(renumbered);
}

// An empty list sends nothing; otherwise one pair of notices spans rows 0..last.
void TJPGFileList::Clear() {
  if (entries_.empty()) return;
  const int last = Count() - 1;
  Notify(TRowChangeKind::BeforeRemove, 0, last);
  entries_.clear();
  listed_.clear();
  Notify(TRowChangeKind::AfterRemove, 0, last);
}

// Filesystem errors count as Missing, and is_regular_file follows links, so a link to a picture is
// accepted. Duplicates are found by exact string, so two spellings of one path are two names.
TAddFileResult TJPGFileList::AddFile(const std::string& fileName) {
  std::error_code ignored;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ignored)) {
    return TAddFileResult::Missing;
  }
  if (FindByFileName(fileName) != nullptr) return TAddFileResult::AlreadyInList;
  try {
    Add(fileName);
  } catch (...) {
    // A grid that fails to show the new row must not undo the add; but a file that did not make
    // it into the list must not be reported as added.
    if (FindByFileName(fileName) == nullptr) throw;
  }
  return TAddFileResult::Added;
}

// onResult hears of each file in natural order, then once of a folder read error, named by the
// folder; folderReader_, when set, replaces ReadFolder.
void TJPGFileList::AddFolder(
    const std::string& folder,
    const std::function<void(const std::string& fileName, TAddFileResult result)>& onResult) {
  std::error_code error;
  for (const std::string& fileName :
       Scan(folderReader_ ? folderReader_ : ReadFolder, folder, {".jpg"}, &error)) {
    const TAddFileResult result = AddFile(fileName);
    if (onResult) onResult(fileName, result);
  }
  // The pictures read stay listed; the user learns that the folder may hold more.
  if (error && onResult) onResult(folder, TAddFileResult::FolderUnreadable);
}

void TJPGFileList::MoveTo(int target, int index) {
  CheckIndex(index);
  if (target < 1 || target > Count()) {
    throw std::out_of_range("Page list position " + std::to_string(target) + " is outside 1.." +
                            std::to_string(Count()));
  }
  const int to = target - 1;
  if (to == index) return;
  Notify(TRowChangeKind::BeforeMove, index, to);
  const auto begin = entries_.begin();
  if (index < to) {
    // Moving down turns [index, to] left by one: for index 1 and to 3, rows 2 and 3 move up and
    // the entry lands on row 3.
    std::rotate(begin + index, begin + index + 1, begin + to + 1);
  } else {
    // Moving up turns [to, index] right by one.
    std::rotate(begin + to, begin + index, begin + index + 1);
  }
  const auto renumbered = RenumberRows(std::min(index, to));
  Notify(TRowChangeKind::AfterMove, index, to);
  NotifyRenumbered(renumbered);
}

// Row index goes to row index - 1, whose 1-based page number is index; row 0 stays put.
void TJPGFileList::MoveUp(int index) {
  CheckIndex(index);
  if (index > 0) MoveTo(index, index);
}

void TJPGFileList::MoveDown(int index) {
  CheckIndex(index);
  // index + 2 is the page number of row index + 1.
  if (index < Count() - 1) MoveTo(index + 2, index);
}

void TJPGFileList::Renumber() {
  NotifyRenumbered(RenumberRows(0));
}

// Collects bare names in the directory's own order. The returned error is what stopped the walk,
// and entries read before it stay in the vector.
std::error_code ReadFolder(const std::string& folder, std::vector<TFolderEntry>& entries) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    // Devices, pipes or dangling links are no pictures; an entry whose type cannot be learnt is
    // taken for one of these, not for a failure of the folder.
    std::error_code typeError;
    entries.push_back(TFolderEntry{it->path().filename().string(), it->is_regular_file(typeError)});
  }
  return ec;
}

std::vector<std::string> TJPGFileList::ScanFolder(const std::string& folder,
                                                  const std::vector<std::string>& extensions,
                                                  std::error_code* error) {
  return Scan(ReadFolder, folder, extensions, error);
}

std::vector<std::string> TJPGFileList::Scan(const TFolderReader& reader, const std::string& folder,
                                            const std::vector<std::string>& extensions,
                                            std::error_code* error) {
  if (error != nullptr) error->clear();
  std::string joined;
  for (const std::string& extension : extensions) joined += extension;
  // This also keeps folder non-empty for folder.back() below.
  if (IsBlankText(joined) || IsBlankText(folder)) return {};
  std::vector<std::string> wanted;
  for (const std::string& extension : extensions) wanted.push_back(AsciiLower(extension));

  std::vector<TFolderEntry> entries;
  const std::error_code readError = reader(folder, entries);
  // Entries read before an error are still filtered and returned.
  if (error != nullptr) *error = readError;
  std::vector<std::string> names;
  for (TFolderEntry& entry : entries) {
    if (entry.Name.empty() || entry.Name.front() == '.') continue;  // hidden
    // Only regular files (also through links): sub-folders are not entered.
    if (!entry.RegularFile) continue;
    // "Photo.JPG" gives ".jpg", which matches a wanted ".jpg" but not "jpg".
    const std::string extension = AsciiLower(Extension(entry.Name));
    if (std::find(wanted.begin(), wanted.end(), extension) == wanted.end()) continue;
    names.push_back(std::move(entry.Name));
  }
  std::sort(names.begin(), names.end(), NaturalLess);

  // A folder given with its trailing separator must give the same paths as one given without,
  // or the same picture could be listed twice under two spellings.
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(prefix + name);
  return paths;
}

// ---- TJPGFileDataSource ------------------------------------------------------------------------

TJPGFileDataSource::TJPGFileDataSource(TJPGFileList& list) : list_(list) {
  // The list has one observer slot, and a second data source must not silently take it.
  if (list.HasOnChange()) throw std::logic_error("The page list already has an observer");
  list.SetOnChange([this](const TRowChange& change) { ListChanged(change); });
  listLifetime_ = list.LifetimeToken();
}

TJPGFileDataSource::~TJPGFileDataSource() {
  // The callback captures this, so it is dropped before the source goes away.
  if (Alive()) list_.SetOnChange({});
}

TCellValue TJPGFileDataSource::CellValue(int row, int column) const {
  if (!Alive() || row < 0 || row >= list_.Count()) return {};
  const TJPGFile& entry = list_[row];
  switch (column) {
    case kPageNoColumn:
      return entry.PageNo();
    case kFileNameColumn:
      return entry.FileName();
    default:
      return {};
  }
}

// Inside an update, the first change sends BeforeReset and later ones are swallowed. So three adds
// inside an update reach the grid as one BeforeReset and, at EndUpdate, one AfterReset.
void TJPGFileDataSource::ListChanged(const TRowChange& change) {
  if (updateDepth_ == 0) {
    Forward(change);
    return;
  }
  if (!resetPending_) {
    Forward(TRowChange{TRowChangeKind::BeforeReset});
    resetPending_ = true;
  }
}

void TJPGFileDataSource::EndUpdate() {
  if (updateDepth_ == 0) return;
  // Only the outermost EndUpdate closes the reset, and only if a change came in.
  if (--updateDepth_ == 0 && resetPending_) {
    resetPending_ = false;
    Forward(TRowChange{TRowChangeKind::AfterReset});
  }
}

void TJPGFileDataSource::Forward(const TRowChange& change) const {
  if (onChange_) onChange_(change);
}

}  // namespace conversion
