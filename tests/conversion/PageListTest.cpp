// The page list: adding files and folders, moving, deleting, clearing, the 1..n page numbers
// after every operation, the notifications a grid relies on, and the row source over the list.
#include "photoleaf/conversion/JPGFileDSClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace conversion {
namespace {

namespace fs = std::filesystem;
using Kind = TRowChangeKind;

// Turns the list into its paths in list order, so each expectation can be written as a plain
// vector of strings.
std::vector<std::string> Paths(const TJPGFileList& list) {
  return list.FileNames();
}

// Every operation must leave page numbers 1..Count in list order.
void ExpectNumbered(const TJPGFileList& list) {
  // The index goes into the failure message so a wrong number points at its entry; an empty list
  // passes with no checks.
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i].PageNo(), i + 1) << "index " << i;
}

// A list over the given (not necessarily existing) paths, for reordering tests.
void Fill(TJPGFileList& list, const std::vector<std::string>& paths) {
  // The primitive Add is used because it neither looks at the disk nor refuses a path twice, so
  // names such as "p1" work here.
  for (const std::string& path : paths) list.Add(path);
}

// Records what the list reports.
struct Recorder {
  // Each notification in arrival order, compared whole against the expected sequence.
  std::vector<TRowChange> changes;
  TRowChangeHandler Handler() {
    // Captures this, so notifications land in the Recorder that made the handler; a copy of the
    // Recorder would not receive them.
    return [this](const TRowChange& change) { changes.push_back(change); };
  }
};

class PageListFiles : public ::testing::Test {
 protected:
  // Creates any parent folders first, so names such as "sub/g.jpg" work, and returns the full path
  // in the form the list stores.
  std::string Make(const std::string& relative) {
    const fs::path path = dir_.Path() / relative;
    fs::create_directories(path.parent_path());
    testsupport::WriteFile(path, "picture");
    return path.string();
  }
  // Builds the full path without creating anything, for entries that are meant to be absent or are
  // made by other calls.
  std::string In(const std::string& relative) const { return (dir_.Path() / relative).string(); }

  // A fresh temporary folder for each test, so files never carry over between tests.
  testsupport::TempDir dir_;
};

TEST_F(PageListFiles, AddFileOutcomesInSequence) {
  const std::string a = Make("a.jpg");
  Make("A.jpg");
  Make("notes.txt");
  fs::create_directory(In("folder.jpg"));
  // The link points at gone.jpg, which is never created, so the link itself exists but its target
  // does not.
  fs::create_symlink(In("gone.jpg"), In("dangling.jpg"));

  struct Step {
    std::string path;
    TAddFileResult result;
    std::vector<std::string> listAfter;
  };
  // Names the same file as a, but its text differs by the doubled separator.
  const std::string doubled = dir_.Path().string() + "//a.jpg";
  // The steps run in order against one list, so listAfter is the whole list after that step and
  // not just what the step added.
  const std::vector<Step> steps = {
      {a, TAddFileResult::Added, {a}},
      {a, TAddFileResult::AlreadyInList, {a}},
      // A different letter case is a different file on Linux.
      {In("A.jpg"), TAddFileResult::Added, {a, In("A.jpg")}},
      // The extension is not looked at.
      {In("notes.txt"), TAddFileResult::Added, {a, In("A.jpg"), In("notes.txt")}},
      {In("folder.jpg"), TAddFileResult::Missing, {a, In("A.jpg"), In("notes.txt")}},
      {In("absent.jpg"), TAddFileResult::Missing, {a, In("A.jpg"), In("notes.txt")}},
      {In("dangling.jpg"), TAddFileResult::Missing, {a, In("A.jpg"), In("notes.txt")}},
      {"", TAddFileResult::Missing, {a, In("A.jpg"), In("notes.txt")}},
      {"/dev/null", TAddFileResult::Missing, {a, In("A.jpg"), In("notes.txt")}},
      // Paths are compared as texts: another spelling of the same file is another entry.
      {doubled, TAddFileResult::Added, {a, In("A.jpg"), In("notes.txt"), doubled}},
  };
  TJPGFileList list;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.path);
    EXPECT_EQ(list.AddFile(step.path), step.result);
    EXPECT_EQ(Paths(list), step.listAfter);
    ExpectNumbered(list);
  }
  // ASSERT rather than EXPECT, so the dereference on the next line only runs when an entry was
  // found.
  ASSERT_NE(list.FindByFileName(In("A.jpg")), nullptr);
  // A.jpg was the second file added, so it holds page 2.
  EXPECT_EQ(list.FindByFileName(In("A.jpg"))->PageNo(), 2);
  // The lookup is case-sensitive: a.JPG matches neither a.jpg nor A.jpg.
  EXPECT_EQ(list.FindByFileName(In("a.JPG")), nullptr);
}

TEST(PageList, OutcomeTexts) {
  // Success maps to an empty text, so a caller has nothing to show for it.
  EXPECT_STREQ(AddFileResultText(TAddFileResult::Added), "");
  EXPECT_STREQ(AddFileResultText(TAddFileResult::AlreadyInList),
               "Your selected file exists in the list.");
  EXPECT_STREQ(AddFileResultText(TAddFileResult::Missing), "Your selected file does not exist.");
}

TEST_F(PageListFiles, AddFolderTakesOnlyVisibleJpgFilesInNaturalOrder) {
  // Left out of the result: .jpeg and .png files, the hidden file, "jpg" with no extension, and
  // g.jpg because subfolders are not entered.
  for (const char* name : {"IMG_10.jpg", "IMG_2.jpg", "c.JPG", "d.Jpg", "e.jpeg", "f.png",
                           ".hidden.jpg", "jpg", "sub/g.jpg"}) {
    Make(name);
  }
  // A folder whose name ends in .jpg is not taken.
  fs::create_directory(In("folder.jpg"));
  // A link to an existing picture is taken under its own name; the dangling link is skipped.
  fs::create_symlink(In("IMG_2.jpg"), In("link.jpg"));
  fs::create_symlink(In("gone.jpg"), In("dangling.jpg"));
  // Case is ignored in the order (c, d, I, l), and IMG_2 precedes IMG_10 because digit runs
  // compare by value.
  const std::vector<std::string> expected = {In("c.JPG"), In("d.Jpg"), In("IMG_2.jpg"),
                                             In("IMG_10.jpg"), In("link.jpg")};

  TJPGFileList list;
  std::vector<std::string> reported;
  list.AddFolder(dir_.Path().string(), [&](const std::string& path, TAddFileResult result) {
    EXPECT_EQ(result, TAddFileResult::Added);
    // Each outcome is reported before the next file is added.
    EXPECT_EQ(list.Count(), static_cast<int>(reported.size()) + 1);
    reported.push_back(path);
  });
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(Paths(list), expected);
  ExpectNumbered(list);

  // Again, and with a trailing separator: every file is already listed under the same path.
  for (const std::string& folder : {dir_.Path().string(), dir_.Path().string() + "/"}) {
    std::vector<TAddFileResult> results;
    list.AddFolder(folder,
                   [&](const std::string&, TAddFileResult result) { results.push_back(result); });
    EXPECT_EQ(results, std::vector<TAddFileResult>(expected.size(), TAddFileResult::AlreadyInList));
    EXPECT_EQ(Paths(list), expected);
  }
}

// A folder that fails to be read, at once or partway, is named after the files that were read.
TEST_F(PageListFiles, AddFolderKeepsWhatWasReadAndNamesAFolderThatFailed) {
  Make("a.jpg");
  Make("b.jpg");
  const std::string folder = dir_.Path().string();
  // Hands over one entry, then fails as a damaged disk or a lost network share would.
  const TFolderReader failsPartway = [](const std::string&, std::vector<TFolderEntry>& entries) {
    entries.push_back({"b.jpg", true});
    return std::make_error_code(std::errc::io_error);
  };
  using Outcome = std::pair<std::string, TAddFileResult>;
  struct Case {
    const char* name;
    std::string folder;
    TFolderReader reader;
    std::vector<Outcome> expected;
  };
  // A case with an empty TFolderReader reads the real folder, as the last case shows by finding
  // both files on disk.
  const std::vector<Case> cases = {
      {"failure partway",
       folder,
       failsPartway,
       {{In("b.jpg"), TAddFileResult::Added}, {folder, TAddFileResult::FolderUnreadable}}},
      {"a file, not a folder", In("a.jpg"), {}, {{In("a.jpg"), TAddFileResult::FolderUnreadable}}},
      {"a missing folder", In("gone"), {}, {{In("gone"), TAddFileResult::FolderUnreadable}}},
      {"a folder read to its end",
       folder,
       {},
       {{In("a.jpg"), TAddFileResult::Added}, {In("b.jpg"), TAddFileResult::Added}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJPGFileList list;
    // Set on a fresh list for each case, so no case inherits another case's reader.
    list.SetFolderReaderForTesting(c.reader);
    std::vector<Outcome> outcomes;
    list.AddFolder(c.folder, [&](const std::string& path, TAddFileResult result) {
      outcomes.emplace_back(path, result);
    });
    EXPECT_EQ(outcomes, c.expected);
    std::vector<std::string> added;
    // Only the Added outcomes, in the order reported, must make up the list.
    for (const Outcome& outcome : c.expected) {
      if (outcome.second == TAddFileResult::Added) added.push_back(outcome.first);
    }
    EXPECT_EQ(Paths(list), added);
  }
  std::error_code error;
  // The missing folder yields an empty result, and the reason goes to the error out-parameter.
  EXPECT_EQ(TJPGFileList::ScanFolder(In("gone"), {".jpg"}, &error), std::vector<std::string>{});
  // std::error_code compares equal to an errc value through the generic category, so this holds
  // whatever the system's error numbers are.
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_STREQ(AddFileResultText(TAddFileResult::FolderUnreadable),
               "Your selected folder could not be read completely.");
}

TEST_F(PageListFiles, ScanFolderEdgeCases) {
  Make("a.jpg");
  Make("b.jpeg");
  Make("c.PNG");
  Make("noext");
  const std::string folder = dir_.Path().string();
  struct Case {
    std::string folder;
    std::vector<std::string> extensions;
    std::vector<std::string> expected;
  };
  // Extensions match without regard to case (".JPEG" finds b.jpeg), results come sorted, a blank
  // or missing folder or a regular file gives nothing, and "" next to ".jpg" also takes the file
  // that has no extension.
  const std::vector<Case> cases = {
      {folder, {}, {}},
      {folder, {" ", ""}, {}},
      {"  ", {".jpg"}, {}},
      {In("absent"), {".jpg"}, {}},
      {In("a.jpg"), {".jpg"}, {}},
      {folder, {".png", ".JPEG"}, {In("b.jpeg"), In("c.PNG")}},
      {folder, {".jpg", ""}, {In("a.jpg"), In("noext")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " with " + std::to_string(c.extensions.size()) + " extensions");
    EXPECT_EQ(TJPGFileList::ScanFolder(c.folder, c.extensions), c.expected);
  }
}

TEST(PageList, NaturalOrder) {
  // The two long digit runs exceed any built-in integer, so they must still compare correctly
  // without being converted to a number.
  std::vector<std::string> names = {
      "IMG_10.jpg", "n100000000000000000000000", "IMG_2.jpg", "a.jpg", "IMG_002.jpg", "A.jpg",
      "img_1.jpg",  "n99999999999999999999999",  "b"};
  std::sort(names.begin(), names.end(), NaturalLess);
  // A.jpg sorts before a.jpg on a tie, IMG_002 sorts before IMG_2 at equal value, and the 23-nines
  // run sorts before the longer run with the larger value.
  const std::vector<std::string> expected = {"A.jpg",
                                             "a.jpg",
                                             "b",
                                             "img_1.jpg",
                                             "IMG_002.jpg",
                                             "IMG_2.jpg",
                                             "IMG_10.jpg",
                                             "n99999999999999999999999",
                                             "n100000000000000000000000"};
  EXPECT_EQ(names, expected);
}

TEST(PageList, MoveToEveryPosition) {
  const std::vector<std::string> start = {"p1", "p2", "p3", "p4", "p5"};
  const int n = static_cast<int>(start.size());
  // Every pair of zero-based index and one-based target position, 25 cases on five entries.
  for (int index = 0; index < n; ++index) {
    for (int target = 1; target <= n; ++target) {
      SCOPED_TRACE("entry " + std::to_string(index) + " to position " + std::to_string(target));
      TJPGFileList list;
      Fill(list, start);
      Recorder recorder;
      list.SetOnChange(recorder.Handler());
      list.MoveTo(target, index);

      // The expected order: remove the entry, then insert it at the zero-based slot target - 1.
      std::vector<std::string> expected = start;
      const std::string moved = expected[static_cast<size_t>(index)];
      expected.erase(expected.begin() + index);
      expected.insert(expected.begin() + (target - 1), moved);
      EXPECT_EQ(Paths(list), expected);
      ExpectNumbered(list);

      const int to = target - 1;
      // Moving an entry onto its own place changes nothing and reports nothing.
      if (to == index) {
        EXPECT_TRUE(recorder.changes.empty());
      } else {
        // The range covers every row whose page number shifted; for example, index 3 to position 1
        // (to 0) renumbers rows 0 to 3.
        const std::vector<TRowChange> changes = {
            {Kind::BeforeMove, index, to},
            {Kind::AfterMove, index, to},
            {Kind::PageNumbersChanged, std::min(index, to), std::max(index, to)}};
        EXPECT_EQ(recorder.changes, changes);
      }
    }
  }
}

TEST(PageList, ReorderCommands) {
  const std::vector<std::string> four = {"1", "2", "3", "4"};
  enum class Op { MoveTo, MoveUp, MoveDown };
  struct Case {
    const char* name;
    Op op;
    int index;
    int target;
    std::vector<std::string> expected;
  };
  // The target is unused by MoveUp and MoveDown; moving up from the top or down from the bottom
  // leaves the order unchanged and throws nothing.
  const std::vector<Case> cases = {
      {"ThirdToFirst", Op::MoveTo, 2, 1, {"3", "1", "2", "4"}},
      {"FirstToLast", Op::MoveTo, 0, 4, {"2", "3", "4", "1"}},
      {"UpAtTop", Op::MoveUp, 0, 0, four},
      {"UpFromThird", Op::MoveUp, 2, 0, {"1", "3", "2", "4"}},
      {"DownAtBottom", Op::MoveDown, 3, 0, four},
      {"DownFromFirst", Op::MoveDown, 0, 0, {"2", "1", "3", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJPGFileList list;
    Fill(list, four);
    switch (c.op) {
      case Op::MoveTo:
        list.MoveTo(c.target, c.index);
        break;
      case Op::MoveUp:
        list.MoveUp(c.index);
        break;
      case Op::MoveDown:
        list.MoveDown(c.index);
        break;
    }
    EXPECT_EQ(Paths(list), c.expected);
    ExpectNumbered(list);
  }
}

TEST(PageList, OutOfRangeRequestsChangeNothing) {
  TJPGFileList list;
  Fill(list, {"1", "2", "3", "4"});
  Recorder recorder;
  list.SetOnChange(recorder.Handler());
  // Position 0 is below the first page, 5 is past the last of four, and index 4 is one past the
  // last entry.
  EXPECT_THROW(list.MoveTo(0, 1), std::out_of_range);
  EXPECT_THROW(list.MoveTo(5, 1), std::out_of_range);
  EXPECT_THROW(list.MoveTo(1, 4), std::out_of_range);
  EXPECT_THROW(list.MoveUp(-1), std::out_of_range);
  // MoveDown(4) throws, unlike MoveDown(3) on the last entry, which is a quiet no-op.
  EXPECT_THROW(list.MoveDown(4), std::out_of_range);
  EXPECT_THROW(list.DeleteEntry(4), std::out_of_range);
  // Indexing checks its range too, rather than reading outside the list.
  EXPECT_THROW(list[-1], std::out_of_range);
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"1", "2", "3", "4"}));
  // Each refusal comes before any notification, so the observer saw nothing at all.
  EXPECT_TRUE(recorder.changes.empty());
}

TEST(PageList, DeleteClearRenumber) {
  TJPGFileList list;
  Fill(list, {"A", "B", "C"});
  Recorder recorder;
  list.SetOnChange(recorder.Handler());

  list.DeleteEntry(1);
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"A", "C"}));
  ExpectNumbered(list);
  // C moved from page 3 to page 2, so only row 1 is renumbered.
  EXPECT_EQ(recorder.changes, (std::vector<TRowChange>{{Kind::BeforeRemove, 1, 1},
                                                       {Kind::AfterRemove, 1, 1},
                                                       {Kind::PageNumbersChanged, 1, 1}}));

  recorder.changes.clear();
  list.DeleteEntry(1);  // the last one: no page number changes
  EXPECT_EQ(recorder.changes,
            (std::vector<TRowChange>{{Kind::BeforeRemove, 1, 1}, {Kind::AfterRemove, 1, 1}}));

  recorder.changes.clear();
  list.Renumber();  // already right: nothing to report
  EXPECT_TRUE(recorder.changes.empty());
  ExpectNumbered(list);

  list.Add("D");
  recorder.changes.clear();
  // Clearing two entries is one removal with the inclusive range 0..1.
  list.ClearList();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(recorder.changes,
            (std::vector<TRowChange>{{Kind::BeforeRemove, 0, 1}, {Kind::AfterRemove, 0, 1}}));
  recorder.changes.clear();
  // Clearing an empty list reports nothing.
  list.ClearList();
  EXPECT_TRUE(recorder.changes.empty());

  // Add returns the new entry, already numbered, and the insert is announced for row 0 only.
  EXPECT_EQ(list.Add("E").PageNo(), 1);
  EXPECT_EQ(recorder.changes,
            (std::vector<TRowChange>{{Kind::BeforeInsert, 0, 0}, {Kind::AfterInsert, 0, 0}}));
}

TEST(PageList, FindByFileNameFollowsEveryChange) {
  TJPGFileList list;
  // The primitive Add takes a path twice; the first entry is the one found.
  Fill(list, {"A", "B", "A"});
  const auto pageOf = [&list](const std::string& path) {
    const TJPGFile* entry = list.FindByFileName(path);
    return entry != nullptr ? entry->PageNo() : 0;
  };
  EXPECT_EQ(pageOf("A"), 1);
  // The list is now B, A, so the remaining A is found on page 2.
  list.DeleteEntry(0);
  EXPECT_EQ(pageOf("A"), 2);
  // 0 from pageOf means the path is no longer found.
  list.DeleteEntry(1);
  EXPECT_EQ(pageOf("A"), 0);
  // MoveTo with a single entry onto its own place changes nothing.
  list.MoveTo(1, 0);
  EXPECT_EQ(pageOf("B"), 1);
  list.ClearList();
  EXPECT_EQ(pageOf("B"), 0);
  list.Add("B");
  EXPECT_EQ(pageOf("B"), 1);
}

TEST_F(PageListFiles, ObserverFailuresNeverLeaveTheListHalfChanged) {
  const std::string a = Make("a.jpg");
  const std::string b = Make("b.jpg");
  TJPGFileList list;
  Kind failOn = Kind::BeforeInsert;
  list.SetOnChange([&](const TRowChange& change) {
    if (change.kind == failOn) throw std::runtime_error("grid failed");
  });

  // Refused before the change: nothing added, and no false "Added".
  EXPECT_THROW(list.AddFile(a), std::runtime_error);
  EXPECT_EQ(list.Count(), 0);

  // Failing only to show it: the file is in the list, so it was added.
  failOn = Kind::AfterInsert;
  // A failure in AfterInsert does not escape: the entry is in, so AddFile still reports Added.
  EXPECT_EQ(list.AddFile(a), TAddFileResult::Added);
  EXPECT_EQ(list.AddFile(b), TAddFileResult::Added);
  EXPECT_EQ(Paths(list), (std::vector<std::string>{a, b}));

  failOn = Kind::AfterRemove;
  // DeleteEntry does pass on the AfterRemove failure, but the entry is already gone and the
  // remaining pages are renumbered.
  EXPECT_THROW(list.DeleteEntry(0), std::runtime_error);
  EXPECT_EQ(Paths(list), (std::vector<std::string>{b}));
  ExpectNumbered(list);
  // What is listed is still found, and what is not can be added again.
  failOn = Kind::PageNumbersChanged;
  // Lookups and duplicate checks keep matching what the list holds after the failed delete.
  EXPECT_EQ(list.AddFile(b), TAddFileResult::AlreadyInList);
  EXPECT_EQ(list.AddFile(a), TAddFileResult::Added);
}

// ---- the row source ----------------------------------------------------------------------------

TEST(PageListDataSource, RowsAndCells) {
  TJPGFileList list;
  Fill(list, {"/p/a.jpg", "/p/b.jpg"});
  // The source wraps the list by reference and reads rows from it on each call.
  TJPGFileDataSource source(list);
  EXPECT_EQ(source.RecordCount(), 2);
  struct Case {
    int row;
    int column;
    TCellValue value;
  };
  // Column 0 is the page number as int32_t, column 1 is the path; any row or column outside the
  // list gives the empty monostate.
  const std::vector<Case> cases = {
      {0, 0, int32_t{1}},       {0, 1, std::string("/p/a.jpg")},
      {1, 0, int32_t{2}},       {1, 1, std::string("/p/b.jpg")},
      {0, 2, std::monostate{}}, {0, -1, std::monostate{}},
      {2, 0, std::monostate{}}, {-1, 1, std::monostate{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source.CellValue(c.row, c.column), c.value)
        << "row " << c.row << " column " << c.column;
  }
}

TEST(PageListDataSource, ForwardsChangesAndBracketsThemIntoOneReset) {
  TJPGFileList list;
  TJPGFileDataSource source(list);
  Recorder recorder;
  // -1 stays if no BeforeReset is ever seen.
  int countAtReset = -1;
  source.SetOnChange([&](const TRowChange& change) {
    recorder.changes.push_back(change);
    // A reset is announced while the rows are still the old ones.
    if (change.kind == Kind::BeforeReset) countAtReset = source.RecordCount();
  });

  // Outside a bracket each change is forwarded as the list sent it.
  list.Add("a");
  EXPECT_EQ(recorder.changes,
            (std::vector<TRowChange>{{Kind::BeforeInsert, 0, 0}, {Kind::AfterInsert, 0, 0}}));
  list.Add("b");
  list.Add("c");

  recorder.changes.clear();
  source.BeginUpdate();
  // Brackets nest: changes inside are not forwarded one by one.
  source.BeginUpdate();
  list.MoveTo(1, 2);
  list.DeleteEntry(0);
  source.EndUpdate();
  // BeforeReset went out with the first change inside the bracket; the inner EndUpdate closes
  // nothing.
  EXPECT_EQ(recorder.changes, (std::vector<TRowChange>{{Kind::BeforeReset}}));
  source.EndUpdate();
  EXPECT_EQ(recorder.changes, (std::vector<TRowChange>{{Kind::BeforeReset}, {Kind::AfterReset}}));
  // Three rows at BeforeReset proves it was sent before the delete, while the grid still saw the
  // old rows.
  EXPECT_EQ(countAtReset, 3);

  // A bracket without changes, and an unbalanced end, send nothing.
  recorder.changes.clear();
  source.BeginUpdate();
  // A move onto its own place is no change, so this bracket has nothing to reset.
  list.MoveTo(1, 0);
  source.EndUpdate();
  source.EndUpdate();
  EXPECT_TRUE(recorder.changes.empty());
}

TEST(PageListDataSource, OneObserverAtATime) {
  TJPGFileList list;
  {
    TJPGFileDataSource first(list);
    // The list takes one adapter at a time; a second one throws from its constructor.
    EXPECT_THROW(TJPGFileDataSource second(list), std::logic_error);
  }
  // The first one unsubscribed on destruction: the list works alone and takes a new adapter.
  list.Add("a");
  TJPGFileDataSource again(list);
  EXPECT_EQ(again.RecordCount(), 1);
}

TEST(PageListDataSource, OutlivingItsListShowsNoRows) {
  auto list = std::make_unique<TJPGFileList>();
  list->Add("a");
  TJPGFileDataSource source(*list);
  // The list is destroyed while the source still lives; the source then reports no rows and empty
  // cells.
  list.reset();
  EXPECT_EQ(source.RecordCount(), 0);
  EXPECT_EQ(source.CellValue(0, 1), TCellValue{});
}

}  // namespace
}  // namespace conversion
