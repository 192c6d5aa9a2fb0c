// The main window driven as a user would: commands and their enabled states, adding, moving,
// dragging, removing, clearing, converting, closing, and what it remembers between runs.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "AppInfo.h"
#include "AppTestSupport.h"
#include "PageGrid.h"
#include "ResultDialog.h"
#include "WelcomePanel.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

using apptest::MessageLog;
using apptest::ModalAnswers;
using apptest::WindowFixture;
using photoleaf::TMainWindow;

namespace {

// These are the two notices the window shows while adding. kExists is for a path already in the
// list, kMissing for one that is not on disk. MessageLog captures them in the order they are
// shown.
const QString kExists = QStringLiteral("Your selected file exists in the list.");
const QString kMissing = QStringLiteral("Your selected file does not exist.");

// findChild returns nullptr when no action has that object name. A misspelt name therefore ends in
// a null dereference rather than a readable test failure.
QAction* Action(TMainWindow& window, const QString& name) {
  return window.findChild<QAction*>(name);
}

// Widgets are found by object name; the plain string literals the tests pass convert to QString.
template <typename T>
T* Child(TMainWindow& window, const QString& name) {
  return window.findChild<T*>(name);
}

// Without a current index this gives -1, the same value the data tables use for an empty list.
int FocusedRow(TMainWindow& window) {
  const QModelIndex current = window.Grid()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// Drags `mime` over `widget` to `at` and drops it there.
void DragAndDrop(QWidget* widget, const QPoint& at, const QMimeData* mime) {
  // Enter, move and drop go straight to the widget, in the order a real drag produces them. A
  // widget that decides on enter or move whether to take the data sees those events before the
  // drop. Move and Copy are both offered, so the widget may pick either.
  const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
  QDragEnterEvent enter(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &enter);
  QDragMoveEvent move(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  QDropEvent drop(QPointF(at), actions, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &drop);
}

// An unreadable or missing file gives an empty string, so contains() checks on a Config.ini that
// was never written come out false instead of failing.
QString ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The conversion and settings code take paths as std::string. encodeName gives the file system's
// byte form of the path, so names with spaces or other characters still work.
std::string Local(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// Convert runs the job on a worker thread: this waits until the window has shown its outcome.
// Not a measure of speed: a bound so a conversion that never ends cannot hang the suite.
bool WaitForConversion(QSignalSpy& finished) {
  // The spy is checked first because wait() only returns on a new emission. A conversion that had
  // already finished before this call would otherwise wait out the whole minute.
  return !finished.isEmpty() || finished.wait(60000);
}

// The real job, held after its first page until it is asked to stop, so a test can act while a
// conversion is surely under way, whatever the machine's speed.
TMainWindow::TJob HeldAfterFirstPage() {
  // The returned job has the same signature as the real one and calls GeneratePDF with the same
  // files, options and stop token. Only the progress callback is wrapped, so the output is exactly
  // what the real job would write.
  return [](const std::vector<std::string>& files, const conversion::TConversionOptions& options,
            const conversion::TProgressHandler& progress, std::stop_token stop) {
    return conversion::GeneratePDF(
        files, options,
        [&](int done, int total) {
          // The report is forwarded before the hold, so the window sees "1 of n pages" while the
          // worker waits.
          progress(done, total);
          // Only the first page is held; later pages run at full speed.
          if (done != 1) return;
          // The mutex and lock are local and guard nothing. They exist only because wait_for needs
          // a lock to release.
          std::mutex mutex;
          std::unique_lock lock(mutex);
          // The predicate is always false, so the wait ends only when the stop token is asked to
          // stop (for example by Cancel or by closing the window) or after 60 seconds. GeneratePDF
          // then sees the same token.
          std::condition_variable_any().wait_for(lock, stop, std::chrono::seconds(60),
                                                 [] { return false; });
        },
        std::cout, stop);
  };
}

}  // namespace

// Each slot builds its own WindowFixture, which means a fresh temporary folder, settings and
// window, so tests do not share pages or Config.ini.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Besides opened addresses, the queued answers and recorded questions of photoleaf::testing are
  // reset. Without that, a SetNextAnswer from one test could answer a question in the next, and
  // AskedQuestions would count across tests.
  void init() {
    apptest::ClearOpenedUrls();
    photoleaf::testing::ClearAnswers();
  }

  // Each row sets up a list and a focus, then states which commands must be enabled. For example,
  // with four rows and the first focused, Move Up is off and Move Down is on; with the last
  // focused it is the reverse.
  void commandStates_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("focused");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("remove");
    // One flag covers three controls because Clear, Convert To PDF Now and the Convert button
    // depend only on whether the list has any rows.
    QTest::addColumn<bool>("listed");  // Clear, Convert To PDF Now and the Convert button

    QTest::newRow("empty list") << 0 << -1 << false << false << false << false << false;
    QTest::newRow("one row") << 1 << 0 << true << false << false << true << true;
    // Row 0 has nothing above it, so only Down may move it, while Remove and the list commands are
    // on.
    QTest::newRow("four rows, first focused") << 4 << 0 << true << false << true << true << true;
    QTest::newRow("four rows, second focused") << 4 << 1 << true << true << true << true << true;
    QTest::newRow("four rows, third focused") << 4 << 2 << true << true << true << true << true;
    QTest::newRow("four rows, last focused") << 4 << 3 << true << true << false << true << true;
    // Move Up and Move Down act on the selected row, so without one they have nothing to move.
    QTest::newRow("four rows, focus without selection")
        << 4 << 1 << false << false << false << false << true;
  }

  // Rows get names p0.jpg, p1.jpg and so on, added through the Add command. FocusRow then sets the
  // current row; for the empty list it is given -1.
  void commandStates() {
    QFETCH(int, rows);
    QFETCH(int, focused);
    QFETCH(bool, selected);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    QStringList names;
    for (int i = 0; i < rows; ++i) names << QStringLiteral("p%1.jpg").arg(i);
    if (rows > 0) fixture.AddPictures(names);
    window.Grid()->FocusRow(focused);
    // clearSelection keeps the current index, so FocusedRow still reports the focused row while
    // nothing is selected. This separates focus from selection, and the last data row relies on
    // that.
    if (!selected) window.Grid()->selectionModel()->clearSelection();

    QCOMPARE(FocusedRow(window), focused);
    QTEST(Action(window, "UpAction")->isEnabled(), "up");
    QTEST(Action(window, "DownAction")->isEnabled(), "down");
    QTEST(Action(window, "DeleteAction")->isEnabled(), "remove");
    QTEST(Action(window, "ClearAction")->isEnabled(), "listed");
    QTEST(Action(window, "GenAction")->isEnabled(), "listed");
    QTEST(Child<QToolButton>(window, "btnGen")->isEnabled(), "listed");
    // These four commands must stay on in every row, even with an empty list.
    for (const char* always : {"AddAction", "AddDirAction", "HelpAction", "AboutAction"}) {
      QVERIFY2(Action(window, always)->isEnabled(), always);
    }
    // The ribbon's buttons follow their commands.
    for (const char* name : {"UpAction", "DownAction", "DeleteAction", "ClearAction"}) {
      // Each ribbon button is named "btn" plus its action's name, for example btnUpAction. Its
      // enabled state must equal the action's in every row.
      QCOMPARE(Child<QToolButton>(window, QStringLiteral("btn") + name)->isEnabled(),
               Action(window, name)->isEnabled());
    }
    // The footer shows the count in the "%1 Page(s)" form. All counts here are below a thousand,
    // so no grouping separator appears.
    QCOMPARE(Child<QLabel>(window, "lblPageCount")->text(), QStringLiteral("%1 Page(s)").arg(rows));
  }

  // A click on row 1 selects b.jpg, and Move Up then gives b, a, c. A click below the last row
  // selects nothing, so the commands must be off and the order must stay as added.
  void commandsFollowTheClickedRow_data() {
    QTest::addColumn<int>("clickedRow");  // -1: the empty area below the last row
    QTest::addColumn<bool>("movable");
    QTest::addColumn<QStringList>("afterMoveUp");
    QTest::newRow("a row") << 1 << true << QStringList{"b.jpg", "a.jpg", "c.jpg"};
    QTest::newRow("the empty area below the rows")
        << -1 << false << QStringList{"a.jpg", "b.jpg", "c.jpg"};
  }

  void commandsFollowTheClickedRow() {
    QFETCH(int, clickedRow);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg", "b.jpg", "c.jpg"});
    photoleaf::TPageGrid* grid = window.Grid();
    // The row click hits the centre of the path column. The empty-area click is 10 pixels from the
    // left and 3 pixels above the viewport's bottom, below the three short rows.
    const QPoint at = clickedRow >= 0
                          ? grid->visualRect(grid->model()->index(clickedRow, 1)).center()
                          : QPoint(10, grid->viewport()->height() - 3);
    // The click goes to the viewport, which is the widget that receives mouse input in an item
    // view.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    // A command that is offered does something, and one that would do nothing is not offered.
    QTEST(Action(window, "UpAction")->isEnabled(), "movable");
    QTEST(Action(window, "DownAction")->isEnabled(), "movable");
    QTEST(Action(window, "DeleteAction")->isEnabled(), "movable");
    // Move Up is triggered in both rows. In the empty-area row the unchanged order shows that a
    // disabled Move Up does nothing.
    Action(window, "UpAction")->trigger();
    QTEST(fixture.PageNames(), "afterMoveUp");
  }

  // After adding, the last added row is both current and selected. Move Up then takes c.jpg from
  // row 2 to row 1, focus and selection follow it, and Move Down brings it back.
  void addThreeThenMoveUp() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg", "b.jpg", "c.jpg"});
    // Focus lands on the last row added, index 2 of three.
    QCOMPARE(FocusedRow(window), 2);
    QCOMPARE(window.Grid()->SelectedIndex(), 2);

    Action(window, "UpAction")->trigger();
    QCOMPARE(fixture.PageNames(), QStringList({"a.jpg", "c.jpg", "b.jpg"}));
    QCOMPARE(FocusedRow(window), 1);
    QCOMPARE(window.Grid()->SelectedIndex(), 1);
    const QAbstractItemModel* model = window.Grid()->model();
    // Column 0 still reads 1, 2, 3 after the move, so page numbers follow list position and not
    // the picture.
    for (int row = 0; row < 3; ++row) QCOMPARE(model->index(row, 0).data().toInt(), row + 1);
    // Column 1 holds the full path, so row 1 must now be c.jpg's path.
    QCOMPARE(model->index(1, 1).data().toString(), fixture.Path("c.jpg"));

    Action(window, "DownAction")->trigger();
    QCOMPARE(fixture.PageNames(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    QCOMPARE(FocusedRow(window), 2);
    // Once c.jpg is back in the last row there is nothing below it, so Move Down must be off
    // again.
    QVERIFY(!Action(window, "DownAction")->isEnabled());
  }

  // A drop takes the dragged row out and puts it at the target's index. Row 1 onto row 3 gives 2,
  // 3, 1, 4 with focus on index 2, and row 4 onto row 1 gives 4, 1, 2, 3 with focus on 0.
  void dragRows_data() {
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("ontoRow");  // -1: the empty area below the last row
    QTest::addColumn<bool>("listChangedMeanwhile");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("focused");

    const QStringList unchanged{"1.jpg", "2.jpg", "3.jpg", "4.jpg"};
    // The focused value is the dropped row's new index, so the moved picture keeps the focus.
    QTest::newRow("row 1 onto row 3")
        << 0 << 2 << false << QStringList{"2.jpg", "3.jpg", "1.jpg", "4.jpg"} << 2;
    QTest::newRow("row 4 onto row 1")
        << 3 << 0 << false << QStringList{"4.jpg", "1.jpg", "2.jpg", "3.jpg"} << 0;
    // A drop onto its own row or onto the empty area leaves the order alone, and focus stays on
    // the dragged row.
    QTest::newRow("onto its own row") << 1 << 1 << false << unchanged << 1;
    // In the empty-area row the drop point is below every row, as in commandsFollowTheClickedRow.
    QTest::newRow("onto the empty area") << 0 << -1 << false << unchanged << 0;
    // The row was moved away under the drag (Move Down on it): the drop no longer applies.
    QTest::newRow("list changed meanwhile")
        << 0 << 3 << true << QStringList{"2.jpg", "1.jpg", "3.jpg", "4.jpg"} << 1;
  }

  // The mime data is taken from the model before anything changes, as a real drag would take it at
  // its start. The drop is then sent by hand with DragAndDrop.
  void dragRows() {
    QFETCH(int, fromRow);
    QFETCH(int, ontoRow);
    QFETCH(bool, listChangedMeanwhile);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    photoleaf::TPageGrid* grid = window.Grid();
    grid->FocusRow(fromRow);
    // mimeData returns a new object; the unique_ptr deletes it once the test ends.
    const std::unique_ptr<QMimeData> mime(
        grid->model()->mimeData({grid->model()->index(fromRow, 0)}));
    // Move Down on the focused row 0 puts 1.jpg at row 1 after the data was taken. The drop, which
    // still describes row 0, must then change nothing further, and focus stays on the moved row.
    if (listChangedMeanwhile) Action(window, "DownAction")->trigger();

    // The drop point is the centre of the target row's path cell, or the empty area when the row
    // is -1.
    const QPoint at = ontoRow >= 0 ? grid->visualRect(grid->model()->index(ontoRow, 1)).center()
                                   : QPoint(10, grid->viewport()->height() - 3);
    DragAndDrop(grid->viewport(), at, mime.get());

    QTEST(fixture.PageNames(), "order");
    QTEST(FocusedRow(window), "focused");
  }

  // The folder f holds x.jpg, y.JPG and z.jpeg. The expected order lists only the first two, after
  // the single file a.jpg and after any rows already present.
  void dropFromFileManager_data() {
    QTest::addColumn<bool>("ontoGrid");
    QTest::addColumn<QStringList>("listedBefore");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("onto the welcome panel")
        << false << QStringList{} << QStringList{"a.jpg", "f/x.jpg", "f/y.JPG"};
    QTest::newRow("onto the grid")
        << true << QStringList{"c.jpg"} << QStringList{"c.jpg", "a.jpg", "f/x.jpg", "f/y.JPG"};
  }

  // Five addresses are dropped in this order: a file, a folder, a missing file, the first file
  // again, and a web address. Only the missing file and the repeat give notices; the web address
  // adds nothing and shows nothing.
  void dropFromFileManager() {
    QFETCH(bool, ontoGrid);
    QFETCH(QStringList, listedBefore);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    if (!listedBefore.isEmpty()) fixture.AddPictures(listedBefore);
    // The folder's pictures are made before the drop, so reading the folder finds them.
    for (const char* name : {"f/x.jpg", "f/y.JPG", "f/z.jpeg"}) fixture.Picture(name);
    const QString a = fixture.Picture("a.jpg");
    MessageLog messages;

    // A file, a folder, a file that is gone, and the first file a second time.
    QMimeData mime;
    // The messages come in address order: kMissing for gone.jpg first, then kExists for the second
    // a.jpg.
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(fixture.Path("f")),
                  QUrl::fromLocalFile(fixture.Path("gone.jpg")), QUrl::fromLocalFile(a),
                  QUrl(QStringLiteral("https://www.velmora.example/remote.jpg"))});
    // With no rows the welcome panel covers the grid, so that row drops on the window itself; the
    // grid row drops on its viewport.
    QWidget* target = ontoGrid ? window.Grid()->viewport() : static_cast<QWidget*>(&window);
    DragAndDrop(target, QPoint(20, 20), &mime);

    QTEST(fixture.PageNames(), "order");
    QCOMPARE(messages.Texts(), QStringList({kMissing, kExists}));
    // Both rows end with pages listed, so the welcome panel must be hidden whichever widget took
    // the drop.
    QVERIFY(window.WelcomePanel()->isHidden());
  }

  // p2 and p4 are listed first, then the whole folder is added. The two already listed give one
  // kExists each, and only p1, p3 and p5 are appended after them. Focus moves to the last appended
  // row, 4.
  void addFolder() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    for (int i = 1; i <= 5; ++i) fixture.Picture(QStringLiteral("f/p%1.jpg").arg(i));
    fixture.AddPictures({"f/p2.jpg", "f/p4.jpg"});
    MessageLog messages;

    window.SetNextFolder(QString());  // Cancel
    window.AddFolder();
    QCOMPARE(window.Pages().Count(), 2);
    // After a cancelled folder choice nothing is added, and no folder is written to Config.ini.
    QVERIFY(!ReadText(fixture.ConfigFile()).contains(QStringLiteral("Folder")));

    // The next folder is set before triggering AddDirAction, so the command takes it instead of
    // opening a folder dialog.
    window.SetNextFolder(fixture.Path("f"));
    Action(window, "AddDirAction")->trigger();
    QCOMPARE(messages.Texts(), QStringList({kExists, kExists}));
    // The pictures already listed keep their places; new ones only follow them.
    QCOMPARE(fixture.PageNames(),
             QStringList({"f/p2.jpg", "f/p4.jpg", "f/p1.jpg", "f/p3.jpg", "f/p5.jpg"}));
    // TSettings is built over the fixture's exe folder, whose Install.ini points to data/. It
    // reads back the folder the window just stored.
    QCOMPARE(FocusedRow(window), 4);
    // Remembered for the next Add Folder.
    QCOMPARE(
        QString::fromStdString(conversion::TSettings(Local(fixture.Path("exe/"))).ReadLastFolder()),
        fixture.Path("f"));
  }

  // The folder reader is replaced so that it returns one entry and then an I/O error.
  void addFolderThatFailsPartway() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    const QString folder = fixture.Path("f");
    QDir().mkpath(folder);
    // The folder gives one picture, then the system reports an error.
    window.SetFolderReaderForTesting(
        [&](const std::string&, std::vector<conversion::TFolderEntry>& entries) {
          // The picture is created inside the reader, so the entry refers to a real file when the
          // window goes on to add it.
          fixture.Picture("f/p1.jpg");
          entries.push_back({"p1.jpg", true});
          // Returning an error after filling entries models a directory read that failed partway.
          return std::make_error_code(std::errc::io_error);
        });
    MessageLog messages;
    window.SetNextFolder(folder);
    window.AddFolder();
    // What was read is kept, and the message names the folder.
    QCOMPARE(fixture.PageNames(), QStringList({"f/p1.jpg"}));
    // The single notice has a fixed first line and then the folder's path, so the user learns
    // which folder was cut short.
    QCOMPARE(messages.Texts(),
             QStringList({QStringLiteral("Your selected folder could not be read completely.\n") +
                          folder}));
  }

  // Config.ini is made a directory before Add Folder runs, so storing the last folder fails.
  void addFolderWhenTheFolderCannotBeRemembered() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.Picture("f/p1.jpg");
    // A folder where the settings file should be makes every write fail.
    QDir().mkpath(fixture.ConfigFile());
    // From here on, notices and errors go to the log instead of message boxes.
    MessageLog messages;
    window.SetNextFolder(fixture.Path("f"));
    window.AddFolder();
    // Exactly one error is expected, starting with the fixed prefix; the rest of the text comes
    // from the system.
    QCOMPARE(messages.Errors().size(), 1);
    QVERIFY(messages.Errors().first().startsWith(QStringLiteral("Unable to write to ")));
    // Zero pages, although f/p1.jpg exists, means that a failed write of the last folder stops the
    // whole Add Folder.
    QCOMPARE(window.Pages().Count(), 0);
  }

  // At start the welcome panel fills exactly the central widget's rectangle.
  void welcomePanel() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    photoleaf::TWelcomePanel* panel = window.WelcomePanel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->geometry(), window.centralWidget()->rect());

    // A file that is not there does not count as the first picture.
    MessageLog messages;
    // The file names are set in advance, so the Add button takes them without opening a file
    // dialog.
    window.SetNextFileNames({fixture.Path("gone.jpg")});
    QTest::mouseClick(panel->AddButton(), Qt::LeftButton);
    QCOMPARE(messages.Texts(), QStringList{kMissing});
    // The missing file adds no page and the panel stays up.
    QVERIFY(panel->isVisible());

    // Picture creates the file and returns its path, which then becomes the next Add answer.
    window.SetNextFileNames({fixture.Picture("a.jpg")});
    QTest::mouseClick(panel->AddButton(), Qt::LeftButton);
    QVERIFY(panel->isHidden());
    QCOMPARE(window.Pages().Count(), 1);

    photoleaf::testing::SetNextAnswer(true);
    Action(window, "ClearAction")->trigger();
    QCOMPARE(window.Pages().Count(), 0);
    // After Clear the list is empty, but the panel stays hidden; only the empty footer shows it
    // was cleared.
    QVERIFY(panel->isHidden());
    QCOMPARE(Child<QLabel>(window, "lblPageCount")->text(), QStringLiteral("0 Page(s)"));
  }

  // Row 1 (b.jpg) is focused before each command. Remove with OK leaves a and c with focus on
  // index 1, now c.jpg. Clear with OK empties the list with no focus. Either Cancel keeps all
  // three and the focus.
  void removeAndClear_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("focused");

    const QString remove = QStringLiteral("Are you sure you want to delete this jpg file?");
    const QString clear = QStringLiteral("Are you sure you want to clear the list?");
    const QStringList all{"a.jpg", "b.jpg", "c.jpg"};
    // Each row also fixes the exact question shown, so the two commands cannot share one text.
    QTest::newRow("Remove, OK") << "DeleteAction" << true << remove << QStringList{"a.jpg", "c.jpg"}
                                << 1;
    QTest::newRow("Remove, Cancel") << "DeleteAction" << false << remove << all << 1;
    // After Clear no row is current, so FocusedRow gives -1.
    QTest::newRow("Clear, OK") << "ClearAction" << true << clear << QStringList{} << -1;
    QTest::newRow("Clear, Cancel") << "ClearAction" << false << clear << all << 1;
  }

  // SetNextAnswer queues the reply for the one question the command asks. AskedQuestions then
  // shows that exactly one question was asked, and which one.
  void removeAndClear() {
    QFETCH(QString, command);
    QFETCH(bool, answer);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg", "b.jpg", "c.jpg"});
    // The grid's row 1 is focused so that Remove has a known target.
    window.Grid()->FocusRow(1);
    photoleaf::testing::SetNextAnswer(answer);
    Action(window, command)->trigger();
    QFETCH(QString, question);
    // The list has a single entry, so a second question, or none, fails here.
    QCOMPARE(photoleaf::testing::AskedQuestions(), QStringList{question});
    QTEST(fixture.PageNames(), "order");
    QTEST(FocusedRow(window), "focused");
  }

  // The same Delete key is pressed in two places. In the grid it removes a page after one
  // question; in the Title box it edits the text, asks nothing, and both rows stay.
  void deleteKey_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("rows");
    QTest::newRow("in the grid") << "grdPages" << 1 << 1;
    QTest::newRow("in the Title box") << "edtTitle" << 0 << 2;
  }

  // The window is activated and the test waits for the focus, because a widget only gets keyboard
  // focus in the active window and activation goes through the window system.
  void deleteKey() {
    QFETCH(QString, focus);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg", "b.jpg"});
    window.activateWindow();
    QWidget* target = Child<QWidget>(window, focus);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    photoleaf::testing::SetNextAnswer(true);
    // The key goes to the focused widget itself, as a real key press would.
    QTest::keyClick(target, Qt::Key_Delete);
    QTEST(static_cast<int>(photoleaf::testing::AskedQuestions().size()), "questions");
    QTEST(window.Pages().Count(), "rows");
  }

  // Three rows: Cancel, OK with a writable Config.ini, and OK when Config.ini is a directory.
  // Closing must still happen in the last row, with one error reported.
  void exitQuestion_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("settingsWritable");
    QTest::newRow("Cancel keeps the window and writes nothing") << false << true;
    QTest::newRow("OK closes and remembers the side panel") << true << true;
    QTest::newRow("OK closes even when the settings cannot be written") << true << false;
  }

  // The side panel is changed before closing, so the saved Config.ini can be checked for the new
  // title, layout and upright box, and for the absence of the password.
  void exitQuestion() {
    QFETCH(bool, answer);
    QFETCH(bool, settingsWritable);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    // A folder where the settings file should be makes every write fail.
    if (!settingsWritable) QVERIFY(QDir().mkpath(fixture.ConfigFile()));
    // The log is set up before close, so an error from the failed write is captured instead of
    // shown.
    MessageLog messages;
    Child<QLineEdit>(window, "edtTitle")->setText(QStringLiteral("Holiday 2024"));
    Child<QCheckBox>(window, "chkUsePassword")->setChecked(true);
    Child<QLineEdit>(window, "edtPassword")->setText(QStringLiteral("secret"));
    auto* layout = Child<QComboBox>(window, "cboLayout");
    layout->setCurrentIndex(layout->findText(QStringLiteral("A4 paper")));
    Child<QCheckBox>(window, "chkAutoRotate")->setChecked(false);
    photoleaf::testing::SetNextAnswer(answer);
    // close() returns whether the window really closed. The close question gets the queued answer,
    // and the return value must match it.
    QCOMPARE(window.close(), answer);
    QCOMPARE(photoleaf::testing::AskedQuestions(),
             QStringList{"Are you sure you want to exit this application?"});
    QCOMPARE(window.isVisible(), !answer);
    if (!settingsWritable) {
      // The expected error ends with the system's text for a path that is a directory, after the
      // file's full path.
      QCOMPARE(messages.Errors(),
               QStringList{"Unable to write to " + fixture.ConfigFile() + ": Is a directory"});
      return;
    }
    // On a writable Config.ini no error may be shown, whichever answer was given.
    QCOMPARE(messages.Errors(), QStringList());
    // The fixture starts without Config.ini, so the file exists afterwards only if OK saved the
    // panel.
    QCOMPARE(QFile::exists(fixture.ConfigFile()), answer);
    if (answer) {
      const conversion::TLastSettings saved =
          conversion::TSettings(Local(fixture.Path("exe/"))).LoadSettings();
      QCOMPARE(saved.Title, std::string("Holiday 2024"));
      QCOMPARE(saved.Layout, conversion::loA4);
      QCOMPARE(saved.AutoRotate, false);
      // The typed password must not appear anywhere in the file, even though the box was ticked.
      QVERIFY(!ReadText(fixture.ConfigFile()).contains(QStringLiteral("secret")));
    }
  }

  // The %1 in each config is replaced by the fixture path of the fileName column. With no
  // Config.ini the output defaults to data/Test.pdf inside the data folder.
  void settingsAtStart_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("fileName");  // relative to the fixture's folder
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("layout");  // the caption shown
    QTest::addColumn<bool>("upright");
    // The first start shows the built-in defaults: the square layout caption, and the upright box
    // ticked.
    QTest::newRow("first start") << QString() << "data/Test.pdf"
                                 << "My First PDF"
                                 << "Velmora Software Ltd"
                                 << "Square page, stretched" << true;
    // Remembered values are shown. PageLayout=letter appears as the "US Letter paper" caption, and
    // AutoRotate=0 unticks the box.
    QTest::newRow("remembered")
        << "[Last]\nFileName=%1\nTitle=Album\nAuthor=Ann\nPageLayout=letter\nAutoRotate=0\n"
        << "album.pdf"
        << "Album"
        << "Ann"
        << "US Letter paper" << false;
    // An unknown layout name falls back to the default caption. Title and Author are absent here,
    // so they keep their defaults, and AutoRotate=yes ends up ticked.
    QTest::newRow("unknown layout") << "[Last]\nFileName=%1\nPageLayout=poster\nAutoRotate=yes\n"
                                    << "album.pdf"
                                    << "My First PDF"
                                    << "Velmora Software Ltd"
                                    << "Square page, stretched" << true;
  }

  // Config.ini is written before Window() is first called, in line with the header's rule that the
  // window reads it when it is built.
  void settingsAtStart() {
    QFETCH(QString, config);
    QFETCH(QString, fileName);
    WindowFixture fixture;
    // An empty config means no Config.ini is written at all, which is the first-start case.
    if (!config.isEmpty()) fixture.WriteConfig(config.arg(fixture.Path(fileName)));
    TMainWindow& window = fixture.Window();
    // The name box shows the full path, and it is read-only, so a name can only come from the name
    // button or a save dialog.
    QCOMPARE(Child<QLineEdit>(window, "edtFileName")->text(), fixture.Path(fileName));
    QVERIFY(Child<QLineEdit>(window, "edtFileName")->isReadOnly());
    QTEST(Child<QLineEdit>(window, "edtTitle")->text(), "title");
    QTEST(Child<QLineEdit>(window, "edtAuthor")->text(), "author");
    QTEST(Child<QComboBox>(window, "cboLayout")->currentText(), "layout");
    QTEST(Child<QCheckBox>(window, "chkAutoRotate")->isChecked(), "upright");
    // The subject starts with the same text whatever Config.ini holds.
    QCOMPARE(Child<QLineEdit>(window, "edtSubject")->text(), QStringLiteral("Convert JPG to PDF"));
    // The password is never remembered.
    QVERIFY(!Child<QCheckBox>(window, "chkUsePassword")->isChecked());
    // With the box unticked the password field is disabled. click() goes through the user's path
    // and must enable it, with its text masked.
    QVERIFY(!Child<QLineEdit>(window, "edtPassword")->isEnabled());
    // Using click() rather than setChecked() also fires the signals a real click sends.
    Child<QCheckBox>(window, "chkUsePassword")->click();
    QVERIFY(Child<QLineEdit>(window, "edtPassword")->isEnabled());
    QCOMPARE(Child<QLineEdit>(window, "edtPassword")->echoMode(), QLineEdit::Password);
  }

  // The same conversion runs once unencrypted and once with a password; the PDF checks below read
  // the file with that password.
  void convert_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("without password") << QString();
    QTest::newRow("with password") << QStringLiteral("s3cret");
  }

  // The pictures differ in shape (60 x 30, 20 x 50 and one of default size), so the three pages
  // are not alike. The output folder's name has a space in it.
  void convert() {
    QFETCH(QString, password);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.Picture("wide.jpg", 60, 30);
    fixture.Picture("tall.jpg", 20, 50);
    fixture.AddPictures({"wide.jpg", "tall.jpg", "square.jpg"});
    // The output folder is created first, so the conversion writes into an existing folder.
    const QString output = fixture.Path("out dir/album.pdf");
    QDir().mkpath(fixture.Path("out dir"));
    Child<QLineEdit>(window, "edtFileName")->setText(output);
    Child<QLineEdit>(window, "edtTitle")->setText(QStringLiteral("Summer"));
    if (!password.isEmpty()) {
      Child<QCheckBox>(window, "chkUsePassword")->setChecked(true);
      Child<QLineEdit>(window, "edtPassword")->setText(password);
    }
    MessageLog messages;
    ModalAnswers modals;
    QString shownName;
    // Every modal dialog is closed, so the window's modal loop ends. The file name is taken only
    // from a result dialog, since qobject_cast gives nullptr for any other kind.
    modals.Expect([&shownName](QWidget* dialog) {
      auto* result = qobject_cast<photoleaf::TResultDialog*>(dialog);
      if (result != nullptr) shownName = result->FileName();
      dialog->close();
    });

    // conversionFinished carries a bool; the first argument of the first emission tells success or
    // failure.
    QSignalSpy finished(&window, &TMainWindow::conversionFinished);
    QTest::mouseClick(Child<QToolButton>(window, "btnGen"), Qt::LeftButton);
    // The click returns at once while the worker runs; WaitForConversion then waits for the
    // outcome.
    QVERIFY(WaitForConversion(finished));

    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(modals.Handled(), QStringList{"ResultDialog"});
    // The result dialog must name the exact output path that was typed.
    QCOMPARE(shownName, output);
    QCOMPARE(messages.Texts(), QStringList());
    // qpdf checks the file's structure, using the same password the window was given, or an empty
    // one.
    const testsupport::CommandResult check =
        testsupport::QpdfCheck(Local(output), password.toStdString());
    QVERIFY2(check.status == 0, check.output.c_str());
    auto info = testsupport::PdfInfo(Local(output), password.toStdString());
    // pdfinfo's Pages must be 3, one page per listed picture.
    QCOMPARE(info["Pages"], std::string("3"));
    QCOMPARE(info["Title"], std::string("Summer"));
    // Only the first three characters are compared, since an encrypted file's line goes on with
    // details after "yes".
    QCOMPARE(info["Encrypted"].substr(0, 3), std::string(password.isEmpty() ? "no" : "yes"));
    QCOMPARE(window.Pages().Count(), 3);
  }

  // The refused column holds just the character the message must quote, not the whole password. An
  // unticked box never refuses, and accented letters must convert.
  void convertPasswordOutsidePdfDocEncoding_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("use");
    QTest::addColumn<QString>("refused");  // the character the message names; empty: converted
    QTest::newRow("Greek letter") << QString::fromUtf8("x\xCE\xA9") << true
                                  << QString::fromUtf8("\xCE\xA9");
    QTest::newRow("Japanese") << QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC") << true
                              << QString::fromUtf8("\xE6\x97\xA5");
    // With the box unticked the typed password is ignored, so the file is made without encryption.
    QTest::newRow("box not ticked") << QString::fromUtf8("\xCE\xA9") << false << QString();
    QTest::newRow("accented letters")
        << QString::fromUtf8("\xC3\xA9t\xC3\xA9") << true << QString();
  }

  // A password character that no reader could be handed is named at Convert and nothing is
  // converted; a password that fits opens the file in mupdf exactly as typed.
  void convertPasswordOutsidePdfDocEncoding() {
    // The box is set from the row before the password is typed, so the unticked row still has text
    // in a disabled field.
    QFETCH(QString, password);
    QFETCH(bool, use);
    QFETCH(QString, refused);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg"});
    const QString output = fixture.Path("out.pdf");
    Child<QLineEdit>(window, "edtFileName")->setText(output);
    Child<QCheckBox>(window, "chkUsePassword")->setChecked(use);
    Child<QLineEdit>(window, "edtPassword")->setText(password);
    MessageLog messages;
    ModalAnswers modals;
    modals.Expect([](QWidget* dialog) { dialog->close(); });
    QSignalSpy finished(&window, &TMainWindow::conversionFinished);

    // The command is triggered directly, so a refusal is reported before this call returns.
    Action(window, "GenAction")->trigger();

    if (!refused.isEmpty()) {
      // The check happens before any job starts, so nothing is converting right after the trigger.
      QVERIFY(!window.IsConverting());
      QCOMPARE(messages.Texts().size(), 1);
      // The offending character must appear inside double quotes in the one notice.
      QVERIFY2(messages.Texts().first().contains('"' + refused + '"'),
               qPrintable(messages.Texts().first()));
      // A refused password shows no result dialog, writes no file and keeps the page and the
      // Convert command.
      QCOMPARE(modals.Handled(), QStringList());
      QVERIFY(!QFile::exists(output));
      QCOMPARE(window.Pages().Count(), 1);
      QVERIFY(Action(window, "GenAction")->isEnabled());
      return;
    }
    QVERIFY(WaitForConversion(finished));
    QCOMPARE(messages.Texts(), QStringList());
    QCOMPARE(modals.Handled(), QStringList{"ResultDialog"});
    // mutool gets -p with the password only when the box is ticked. The unticked row must open
    // without one, which shows it is unencrypted.
    const std::string open = use ? " -p " + testsupport::ShellQuote(password.toStdString()) : "";
    // The password and path are shell-quoted because Run passes the whole command to a shell.
    const auto info =
        testsupport::Run("mutool info" + open + " " + testsupport::ShellQuote(Local(output)));
    QVERIFY2(info.status == 0, info.output.c_str());
  }

  // The config column is the Config.ini at start. The shown column is the choice displayed then,
  // choose is the row picked before closing, and saved is the line expected afterwards.
  void encryptionRemembered_data() {
    QTest::addColumn<QString>("config");  // Config.ini at start; empty: none
    QTest::addColumn<QString>("shown");   // the choice shown at start
    QTest::addColumn<int>("choose");      // the row chosen before closing
    QTest::addColumn<QString>("saved");   // the line Config.ini then holds
    // With no Config.ini the first row, RC4 40-bit, is shown. Choosing row 2 saves the
    // command-line name aes-256.
    QTest::newRow("first start") << QString() << "RC4 40-bit" << 2 << "Encryption=aes-256";
    QTest::newRow("remembered") << "[Last]\nEncryption=aes-256\n"
                                << "AES 256-bit" << 1 << "Encryption=rc4-128";
    // An unknown name falls back to row 0. Choosing row 0 then writes rc4-40.
    QTest::newRow("unknown name") << "[Last]\nEncryption=des\n"
                                  << "RC4 40-bit" << 0 << "Encryption=rc4-40";
  }

  // The encryption beside the password: off with it, remembered between runs by the name the
  // command line uses, while the password itself never is.
  void encryptionRemembered() {
    // The box is clicked three times so that it ends ticked. Between clicks the test checks that
    // the encryption list follows the box both ways.
    QFETCH(QString, config);
    QFETCH(int, choose);
    WindowFixture fixture;
    if (!config.isEmpty()) fixture.WriteConfig(config);
    TMainWindow& window = fixture.Window();
    auto* combo = Child<QComboBox>(window, "cboEncryption");
    QVERIFY(combo != nullptr);
    // Exactly three choices in a fixed order; the choose column and convertEncryption's rows
    // depend on these positions.
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("RC4 40-bit"));
    QCOMPARE(combo->itemText(1), QStringLiteral("RC4 128-bit"));
    QCOMPARE(combo->itemText(2), QStringLiteral("AES 256-bit"));
    QTEST(combo->currentText(), "shown");
    QVERIFY(!combo->isEnabled());
    Child<QCheckBox>(window, "chkUsePassword")->click();
    QVERIFY(combo->isEnabled());
    Child<QCheckBox>(window, "chkUsePassword")->click();
    QVERIFY(!combo->isEnabled());
    Child<QCheckBox>(window, "chkUsePassword")->click();
    combo->setCurrentIndex(choose);
    Child<QLineEdit>(window, "edtPassword")->setText(QStringLiteral("secret"));
    photoleaf::testing::SetNextAnswer(true);
    // OK is queued for the exit question, so close() saves the panel and returns true.
    QVERIFY(window.close());
    QFETCH(QString, saved);
    const QString written = ReadText(fixture.ConfigFile());
    // The line is matched between newlines, so only a whole line counts; a longer value would not
    // match.
    QVERIFY2(written.contains("\n" + saved + "\n"), qPrintable(written));
    // Title= is also present, which shows the rest of the panel was saved next to the encryption.
    QVERIFY(written.contains(QStringLiteral("\nTitle=")));
    QVERIFY(!written.contains(QStringLiteral("secret")));
  }

  // In the data, 0, 1 and 2 are the three rows of the encryption list. Revision is the first line
  // qpdf must print: R = 3 for RC4 128-bit and R = 6 for AES 256-bit.
  void convertEncryption_data() {
    QTest::addColumn<int>("encryption");  // the row of the choice
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refused");   // what the message says; empty: converted
    QTest::addColumn<QString>("revision");  // qpdf's "R = " line
    // A plain password under RC4 128-bit must convert and open in both readers.
    QTest::newRow("RC4 128-bit") << 1 << QStringLiteral("s3cret") << QString() << "R = 3";
    QTest::newRow("AES 256-bit, Greek and Japanese")
        << 2 << QString::fromUtf8("\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC") << QString() << "R = 6";
    QTest::newRow("RC4 40-bit, Greek")
        << 0 << QString::fromUtf8("\xCE\xA9mega") << QString::fromUtf8("\"\xCE\xA9\"") << QString();
    // The tab is named by its code point and not quoted, since the character itself would not be
    // visible in the message.
    QTest::newRow("AES 256-bit, a control character")
        << 2 << QStringLiteral("a\tb") << QStringLiteral("(U+0009)") << QString();
    // A password that contains only a soft hyphen is refused with advice to leave it out.
    QTest::newRow("AES 256-bit, only a soft hyphen")
        << 2 << QString::fromUtf8("\xC2\xAD") << QStringLiteral("leave out") << QString();
  }

  // The encryption chosen is the one the file gets; a password it cannot hold is named at Convert
  // and nothing is converted.
  void convertEncryption() {
    // The box is ticked in every row, so the password always applies and only the encryption
    // choice varies.
    QFETCH(int, encryption);
    QFETCH(QString, password);
    QFETCH(QString, refused);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg"});
    const QString output = fixture.Path("out.pdf");
    Child<QLineEdit>(window, "edtFileName")->setText(output);
    Child<QCheckBox>(window, "chkUsePassword")->setChecked(true);
    // The encryption row is set before the password, so the check at Convert sees both.
    Child<QComboBox>(window, "cboEncryption")->setCurrentIndex(encryption);
    Child<QLineEdit>(window, "edtPassword")->setText(password);
    MessageLog messages;
    ModalAnswers modals;
    modals.Expect([](QWidget* dialog) { dialog->close(); });

    QSignalSpy finished(&window, &TMainWindow::conversionFinished);
    Action(window, "GenAction")->trigger();

    // A refused password gives exactly one notice and no result dialog, and no output file may
    // appear.
    if (!refused.isEmpty()) {
      QCOMPARE(messages.Texts().size(), 1);
      const QString message = messages.Texts().first();
      QVERIFY2(message.contains(refused), qPrintable(message));
      // The notice must read as a sentence, starting with a capital letter and ending with a full
      // stop.
      QVERIFY2(message.at(0).isUpper() && message.endsWith(QLatin1Char('.')), qPrintable(message));
      QCOMPARE(modals.Handled(), QStringList());
      QVERIFY(!QFile::exists(output));
      return;
    }
    QVERIFY(WaitForConversion(finished));
    QCOMPARE(messages.Texts(), QStringList());
    QCOMPARE(modals.Handled(), QStringList{"ResultDialog"});
    const std::string typed = testsupport::ShellQuote(password.toStdString());
    const std::string path = testsupport::ShellQuote(Local(output));
    // qpdf opens the file with the typed password and prints its encryption details.
    const auto qpdf = testsupport::Run("qpdf --password=" + typed + " --show-encryption " + path);
    QFETCH(QString, revision);
    // rfind with a start of 0 is a starts-with test, so qpdf's output must begin with the expected
    // R line.
    QVERIFY2(qpdf.output.rfind(revision.toStdString() + "\n", 0) == 0, qpdf.output.c_str());
    // mutool must open the same file with the same password.
    const auto mupdf = testsupport::Run("mutool info -p " + typed + " " + path);
    QVERIFY2(mupdf.status == 0, mupdf.output.c_str());
  }

  // Three ways the job can fail after Convert is accepted: the output folder does not exist, a
  // listed picture was deleted, or a listed file is not a JPEG.
  void convertFailure_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("output folder missing") << "output";
    QTest::newRow("picture deleted after it was listed") << "deleted";
    QTest::newRow("picture that is not a JPEG") << "notjpeg";
  }

  // a.jpg and b.jpg are always listed. In every row the failure must be reported once, no result
  // dialog or output file may appear, and the list and the Convert command must come back as they
  // were.
  void convertFailure() {
    QFETCH(QString, fault);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg", "b.jpg"});
    // Text written under a .jpg name is accepted when added, so the failure only shows once the
    // job reads it.
    if (fault == QLatin1String("notjpeg")) {
      QFile text(fixture.Path("c.jpg"));
      QVERIFY(text.open(QIODevice::WriteOnly));
      text.write("this is no picture");
      text.close();
      fixture.AddPictures({"c.jpg"});
    }
    // b.jpg is removed after it was listed, so the list still names it at Convert.
    if (fault == QLatin1String("deleted")) QVERIFY(QFile::remove(fixture.Path("b.jpg")));
    // The nowhere folder is never created.
    const QString output = fault == QLatin1String("output") ? fixture.Path("nowhere/out.pdf")
                                                            : fixture.Path("out.pdf");
    Child<QLineEdit>(window, "edtFileName")->setText(output);
    const QStringList before = fixture.PageNames();
    MessageLog messages;
    ModalAnswers modals;
    modals.Expect([](QWidget* dialog) { dialog->close(); });
    QSignalSpy finished(&window, &TMainWindow::conversionFinished);

    Action(window, "GenAction")->trigger();
    QVERIFY(WaitForConversion(finished));

    // The job ran and failed, so conversionFinished reports false.
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(modals.Handled(), QStringList());  // no congratulations after a failure
    QCOMPARE(messages.Texts().size(), 1);
    // The notice text comes from the failure and is not compared word for word, only required to
    // be non-empty.
    QVERIFY(!messages.Texts().first().isEmpty());
    QCOMPARE(fixture.PageNames(), before);
    QVERIFY(!QFile::exists(output));
    // After a failure Convert must be available again.
    QVERIFY(Action(window, "GenAction")->isEnabled());
  }

  // An empty answer means the save dialog was cancelled. A name is taken relative to the fixture
  // folder.
  void convertAsksForAName_data() {
    QTest::addColumn<QString>("answer");  // relative to the fixture folder; empty: Cancel
    QTest::addColumn<bool>("converted");
    QTest::newRow("Cancel") << QString() << false;
    QTest::newRow("a name") << "named.pdf" << true;
  }

  // With the name box emptied, Convert asks for a name through the save answer set here.
  void convertAsksForAName() {
    QFETCH(QString, answer);
    QFETCH(bool, converted);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg"});
    // clear() empties the box, which makes Convert ask for a name.
    Child<QLineEdit>(window, "edtFileName")->clear();
    window.SetNextSaveName(answer.isEmpty() ? QString() : fixture.Path(answer));
    ModalAnswers modals;
    modals.Expect([](QWidget* dialog) { dialog->close(); });
    QSignalSpy finished(&window, &TMainWindow::conversionFinished);
    // Convert() is called directly; with a name the job starts before it returns, and a cancelled
    // dialog starts nothing.
    window.Convert();
    // Right after Convert(), IsConverting equals converted, so the conversion starts at once when
    // a name is given.
    QCOMPARE(window.IsConverting(), converted);
    // The chosen name goes into the box; after Cancel the box stays empty.
    if (converted) QVERIFY(WaitForConversion(finished));
    QCOMPARE(Child<QLineEdit>(window, "edtFileName")->text(),
             answer.isEmpty() ? QString() : fixture.Path(answer));
    QCOMPARE(modals.Handled().size(), converted ? 1 : 0);
    QCOMPARE(QFile::exists(fixture.Path(QStringLiteral("named.pdf"))), converted);
  }

  // With no pages, Convert only shows this notice; no file dialog or job starts.
  void convertEmptyList() {
    WindowFixture fixture;
    MessageLog messages;
    fixture.Window().Convert();
    QCOMPARE(messages.Texts(), QStringList{"Please add one jpg file at least."});
  }

  // The lambda checks the busy state at each progress report. It verifies the cursor, the bar and
  // its text, every command that must be off, and the visible Cancel button.
  void busyWhileConverting() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg", "b.jpg", "c.jpg"});
    Child<QLineEdit>(window, "edtFileName")->setText(fixture.Path("out.pdf"));
    auto* progress = Child<QProgressBar>(window, "progress");
    auto* cancel = Child<QToolButton>(window, "btnCancel");
    QList<int> done;
    bool checked = false;
    // The lambda is connected with this as context, so it runs in the test object's thread. A
    // failing check inside it only leaves the lambda, but QTest still records the failure.
    connect(&window, &TMainWindow::conversionProgress, this, [&](int pages, int total) {
      done.append(pages);
      QCOMPARE(total, 3);
      QVERIFY(window.IsConverting());
      // The window still answers, so the cursor says busy without hiding the pointer.
      QVERIFY(QApplication::overrideCursor() != nullptr);
      // The busy cursor keeps the pointer visible, unlike the wait cursor.
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
      QVERIFY(progress->isVisible());
      QCOMPARE(progress->value(), pages);
      QCOMPARE(progress->maximum(), 3);
      QCOMPARE(progress->text(), QStringLiteral("%1 of 3 pages").arg(pages));
      // Even Help and About are off during a conversion. Cancel is the only command left.
      for (const char* name : {"AddAction", "AddDirAction", "DeleteAction", "ClearAction",
                               "GenAction", "HelpAction", "AboutAction"}) {
        QVERIFY2(!Action(window, name)->isEnabled(), name);
      }
      QVERIFY(!Child<QToolButton>(window, "btnGen")->isEnabled());
      QVERIFY(!Child<QLineEdit>(window, "edtTitle")->isEnabled());
      QVERIFY(cancel->isVisible());
      QVERIFY(cancel->isEnabled());
      // checked shows the lambda ran at least once; a conversion that reported no progress would
      // fail below.
      checked = true;
    });
    ModalAnswers modals;
    modals.Expect([](QWidget* dialog) { dialog->close(); });
    QSignalSpy finished(&window, &TMainWindow::conversionFinished);
    window.Convert();
    QVERIFY(WaitForConversion(finished));

    // If no report ever arrived, the checks inside the lambda never ran.
    QVERIFY(checked);
    // One report per page, in order, with no zero and no repeat.
    QCOMPARE(done, QList<int>({1, 2, 3}));
    QVERIFY(!window.IsConverting());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(progress->isHidden());
    QVERIFY(cancel->isHidden());
    // After the conversion, Cancel is disabled and hidden, while the list and Convert commands
    // come back.
    QVERIFY(!Action(window, "CancelAction")->isEnabled());
    QVERIFY(Action(window, "AddAction")->isEnabled());
    QVERIFY(Action(window, "GenAction")->isEnabled());
    QVERIFY(Child<QLineEdit>(window, "edtTitle")->isEnabled());
    QVERIFY(window.isVisible());
  }

  // Both ways of cancelling are tested with an existing output file; the button is also tested
  // with no file there.
  void cancelConversion_data() {
    QTest::addColumn<QString>("how");  // "button" or "Esc"
    QTest::addColumn<bool>("earlierFile");
    QTest::newRow("Cancel button, earlier file") << "button" << true;
    QTest::newRow("Esc, earlier file") << "Esc" << true;
    QTest::newRow("Cancel button, no earlier file") << "button" << false;
  }

  // Cancel while large pictures are converted: the window answers throughout, the job stops
  // after the picture in hand, and the status bar says so; no dialog, no file and no temporary
  // file, an earlier file of the output's name untouched, the list as it was and every command
  // back.
  void cancelConversion() {
    // The job is held after its first page, so the cancel always comes during the conversion,
    // however fast the machine.
    QFETCH(QString, how);
    QFETCH(bool, earlierFile);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    QStringList names;
    // Six pictures, each 1600 or more pixels wide and 1200 high, in the album folder together with
    // the output.
    for (int i = 0; i < 6; ++i) {
      names << QStringLiteral("album/photo%1.jpg").arg(i);
      fixture.Picture(names.last(), 1600 + 16 * i, 1200);
    }
    fixture.AddPictures(names);
    const QString output = fixture.Path("album/album.pdf");
    // The earlier file's content is set so that it can be compared afterwards.
    if (earlierFile) testsupport::WriteFile(Local(output), "keep me");
    // The folder listing is taken after the earlier file exists and before Convert. Any leftover
    // temporary file would change the listing.
    const std::vector<std::string> before = testsupport::FolderNames(Local(fixture.Path("album")));
    Child<QLineEdit>(window, "edtFileName")->setText(output);
    // The held job replaces the real one until it is reset below.
    window.SetJobForTesting(HeldAfterFirstPage());
    MessageLog messages;
    ModalAnswers modals;
    modals.Expect([](QWidget* dialog) { dialog->close(); });
    QSignalSpy progress(&window, &TMainWindow::conversionProgress);
    QSignalSpy finished(&window, &TMainWindow::conversionFinished);

    window.Convert();
    // The first progress report means page 1 is done and the worker is held.
    QVERIFY(progress.wait(60000));
    // The first page is placed and the job is under way: the window goes on answering.
    bool fired = false;
    // A zero-delay timer fires only when the main thread processes events, so firing while the job
    // is held shows the window still answers.
    QTimer::singleShot(0, this, [&fired]() { fired = true; });
    QTRY_VERIFY(fired);
    QVERIFY(window.IsConverting());
    QCOMPARE(Child<QProgressBar>(window, "progress")->text(), QStringLiteral("1 of 6 pages"));
    // Esc must reach the main window itself, so it is activated and the test waits until it is
    // active.
    if (how == QLatin1String("Esc")) {
      window.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&window));
      QTest::keyClick(&window, Qt::Key_Escape);
    } else {
      QTest::mouseClick(Child<QToolButton>(window, "btnCancel"), Qt::LeftButton);
    }
    // Cancelling ends the held wait through the stop token, and the job then stops.
    QVERIFY(WaitForConversion(finished));

    QCOMPARE(finished.first().first().toBool(), false);
    // Only one report arrived, so no page after the first was processed.
    QCOMPARE(progress.size(), 1);
    // The status bar message mentions the earlier file by its file name only when one existed.
    QCOMPARE(window.statusBar()->currentMessage(),
             earlierFile ? QStringLiteral("The conversion was cancelled; no file was written and "
                                          "the existing file album.pdf is unchanged.")
                         : QStringLiteral("The conversion was cancelled; no file was written."));
    QCOMPARE(modals.Handled(), QStringList());
    QCOMPARE(messages.Texts(), QStringList());
    // The album folder's listing matches the one taken before Convert, so no output or temporary
    // file is left behind.
    QCOMPARE(testsupport::FolderNames(Local(fixture.Path("album"))), before);
    if (earlierFile) QCOMPARE(testsupport::ReadFile(Local(output)), std::string("keep me"));
    QCOMPARE(fixture.PageNames(), names);
    QVERIFY(!window.IsConverting());
    QVERIFY(Action(window, "GenAction")->isEnabled());
    QVERIFY(Action(window, "AddAction")->isEnabled());
    QVERIFY(Child<QLineEdit>(window, "edtTitle")->isEnabled());
    QVERIFY(Child<QToolButton>(window, "btnCancel")->isHidden());
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // Converting again writes the whole document, and the note about the cancel goes.
    window.SetJobForTesting({});
    // Converting again uses the real job, since SetJobForTesting was given an empty job.
    QTest::mouseClick(Child<QToolButton>(window, "btnGen"), Qt::LeftButton);
    // finished.wait is used here, not WaitForConversion, because the spy still holds the cancelled
    // run's emission; isEmpty would let it return at once.
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.last().first().toBool(), true);
    QCOMPARE(modals.Handled(), QStringList{"ResultDialog"});
    QCOMPARE(window.statusBar()->currentMessage(), QString());
    // The file has all six pages, and the cancel note is gone from the status bar.
    QCOMPARE(testsupport::PdfInfo(Local(output))["Pages"], std::string("6"));
  }

  // The user answers the exit question with Cancel or OK, or the window is destroyed without a
  // question, while the job is held after page 1.
  void closeWhileConverting_data() {
    QTest::addColumn<QString>("how");  // "stay", "exit" or "destroy"
    QTest::newRow("the user stays") << "stay";
    QTest::newRow("the user exits") << "exit";
    QTest::newRow("the window is destroyed") << "destroy";
  }

  // Closing asks the usual question; leaving stops the conversion, waits for it and writes
  // nothing, and staying lets it go on.
  void closeWhileConverting() {
    // An out.pdf with known content exists before Convert. Each row must leave it and the folder
    // listing untouched.
    QFETCH(QString, how);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg", "b.jpg", "c.jpg"});
    const QString output = fixture.Path("out.pdf");
    // The earlier output is written before the listing is taken, so the listing includes it.
    testsupport::WriteFile(Local(output), "keep me");
    const std::vector<std::string> before = testsupport::FolderNames(Local(fixture.Path("")));
    Child<QLineEdit>(window, "edtFileName")->setText(output);
    // Holding after the first page guarantees the close happens mid-conversion.
    window.SetJobForTesting(HeldAfterFirstPage());
    QSignalSpy progress(&window, &TMainWindow::conversionProgress);
    QSignalSpy finished(&window, &TMainWindow::conversionFinished);
    window.Convert();
    QVERIFY(progress.wait(60000));

    // In this row Rebuild ends the window while its job is held; window is not used again here.
    // The busy cursor must not outlive the window.
    if (how == QLatin1String("destroy")) {
      fixture.Rebuild();
      QVERIFY(QApplication::overrideCursor() == nullptr);
    } else {
      // One answer is queued for the exit question; OK for "exit", Cancel for "stay".
      photoleaf::testing::SetNextAnswer(how == QLatin1String("exit"));
      QCOMPARE(window.close(), how == QLatin1String("exit"));
      QCOMPARE(photoleaf::testing::AskedQuestions(),
               QStringList{"Are you sure you want to exit this application?"});
    }
    // Staying keeps the window and its conversion. The test then cancels it so the fixture can be
    // torn down after the job ends.
    if (how == QLatin1String("stay")) {
      QVERIFY(window.isVisible());
      QVERIFY(window.IsConverting());
      window.CancelConversion();
      QVERIFY(WaitForConversion(finished));
    } else if (how == QLatin1String("exit")) {
      QVERIFY(!window.isVisible());
      QVERIFY(!window.IsConverting());
      QVERIFY(QApplication::overrideCursor() == nullptr);
      // The window went without showing an outcome, also once the worker's last report is in.
      apptest::SettleLayouts();
      // Even after pending events run, no finished signal arrives for a conversion the window
      // abandoned.
      QCOMPARE(finished.size(), 0);
    }
    // No file was added or removed in the fixture folder in any row, and out.pdf keeps its old
    // content.
    QCOMPARE(testsupport::FolderNames(Local(fixture.Path(""))), before);
    QCOMPARE(testsupport::ReadFile(Local(output)), std::string("keep me"));
  }

  // Files opened from the file manager while a conversion runs are not lost: they are added
  // once it has ended, after the pages it converted.
  void pathsOpenedDuringAConversionWait() {
    // Two pages are listed. During the conversion a third path is opened, which must be held back
    // until the conversion is over and then appended.
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg", "b.jpg"});
    const QString later = fixture.Picture(QStringLiteral("later.jpg"));
    Child<QLineEdit>(window, "edtFileName")->setText(fixture.Path("out.pdf"));
    int pagesDuringConversion = -1;
    // The path is opened when the first page is reported, so the conversion is surely still
    // running.
    connect(&window, &TMainWindow::conversionProgress, this, [&](int done, int) {
      if (done != 1) return;
      window.OpenPaths({later});
      // The count is taken right after OpenPaths; it must still be 2 then.
      pagesDuringConversion = window.Pages().Count();
    });
    ModalAnswers modals;
    modals.Expect([](QWidget* dialog) { dialog->close(); });
    QSignalSpy finished(&window, &TMainWindow::conversionFinished);
    window.Convert();
    QVERIFY(WaitForConversion(finished));

    QCOMPARE(pagesDuringConversion, 2);
    // The third page appears after conversionFinished, possibly later still, so the test keeps
    // processing events for up to 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.PageNames(), QStringList({"a.jpg", "b.jpg", "later.jpg"}),
                              10000);
  }

  // The footer count follows the default locale's grouping: 1234 becomes 1,234 in US English and
  // 1.234 in German. The rest of the text stays the same.
  void footerCount_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("text");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("none") << english << 0 << "0 Page(s)";
    QTest::newRow("twelve") << english << 12 << "12 Page(s)";
    QTest::newRow("thousands, English") << english << 1234 << "1,234 Page(s)";
    QTest::newRow("thousands, German")
        << QLocale(QLocale::German, QLocale::Germany) << 1234 << "1.234 Page(s)";
  }

  // The default locale is set before the window is built, so the footer formats with it from the
  // start.
  void footerCount() {
    QFETCH(QLocale, locale);
    QFETCH(int, rows);
    // A default-constructed QLocale is the current default, so this saves the locale to restore.
    const QLocale previous;
    QLocale::setDefault(locale);
    // The scope guard restores the default locale however the function ends, including after a
    // failed check.
    const auto restore = qScopeGuard([&previous]() { QLocale::setDefault(previous); });
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    // Adding accepts any existing file, so empty files keep this quick.
    QStringList files;
    // Opening a path for writing creates it empty, which is enough for Add; 1234 such files take
    // no time to decode.
    for (int i = 0; i < rows; ++i) {
      const QString path = fixture.Path(QStringLiteral("p%1.jpg").arg(i));
      QFile(path).open(QIODevice::WriteOnly);
      files.append(path);
    }
    // All files are given at once, so a single Add adds them all.
    window.SetNextFileNames(files);
    window.Add();
    apptest::SettleLayouts();
    auto* footer = Child<QLabel>(window, "lblPageCount");
    // The footer must be at least as wide as its size hint, so the grouped number is not cut off.
    QTEST(footer->text(), "text");
    // The whole text is in view.
    QVERIFY2(
        footer->width() >= footer->sizeHint().width(),
        qPrintable(QStringLiteral("%1 < %2").arg(footer->width()).arg(footer->sizeHint().width())));
  }

  // Two window widths show that the path column tracks the grid's width instead of keeping a fixed
  // size.
  void fileColumnFollowsTheGrid_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::newRow("narrow") << 800;
    QTest::newRow("wide") << 1300;
  }

  // The grid is the central widget's width minus 210, the side panel's width. The path column is
  // the grid's width minus 80, and the two columns together fill the viewport exactly.
  void fileColumnFollowsTheGrid() {
    QFETCH(int, windowWidth);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg"});
    window.resize(windowWidth, 700);
    photoleaf::TPageGrid* grid = window.Grid();
    // The column is resized after the window's resize is processed, so QTRY_COMPARE waits for it.
    QTRY_COMPARE(grid->columnWidth(1), grid->width() - 80);
    QCOMPARE(grid->width(), window.centralWidget()->width() - 210);
    // The column widths add up to the viewport's width, so there is no horizontal scroll bar and
    // no empty strip.
    QCOMPARE(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width());
  }

  void gridColours() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg", "b.jpg", "c.jpg"});
    window.Grid()->FocusRow(2);
    // The selected row keeps its colour while another control has the focus.
    Child<QLineEdit>(window, "edtTitle")->setFocus();
    // Row 2 is current and selected while edtTitle has focus, so the selection colour is checked
    // in the unfocused state.
    photoleaf::TPageGrid* grid = window.Grid();
    // grab() renders the viewport as the user sees it, and pixels are read from that image.
    const QImage picture = grid->viewport()->grab().toImage();
    const auto colourOfRow = [&](int row) {
      const QRect cell = grid->visualRect(grid->model()->index(row, 1));
      // The sample is 4 pixels inside the right edge of the path cell, halfway down, away from the
      // left-aligned text.
      return QColor(picture.pixel(cell.right() - 4, cell.center().y()));
    };
    // Rows 0 and 1 have the list's two background colours, and row 2 has the selection colour.
    QCOMPARE(colourOfRow(0), QColor(Qt::white));
    QCOMPARE(colourOfRow(1), QColor(242, 242, 242));
    QCOMPARE(colourOfRow(2), QColor(215, 215, 255));
    // The grid line under the first row.
    const QRect first = grid->visualRect(grid->model()->index(0, 1));
    // One pixel below row 0 lies the grid line between rows, drawn in the same colour as the
    // selected row.
    QCOMPARE(QColor(picture.pixel(first.right() - 4, first.bottom() + 1)), QColor(215, 215, 255));
  }

  // A tooltip appears only where a cell's text does not fit. The long path in column 1 gets one,
  // and the page number in column 0 does not.
  void cellHints_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("hint");
    QTest::newRow("path too long for its cell") << 1 << true;
    QTest::newRow("page number that fits") << 0 << false;
  }

  // At 800 pixels wide the path column is narrower than the long folder and file name.
  void cellHints() {
    QFETCH(int, column);
    QFETCH(bool, hint);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    // The name has a long folder part and sixty more letters before .jpg.
    const QString name = QStringLiteral("a-very-long-folder-name-that-does-not-fit/") +
                         QString(60, QLatin1Char('x')) + QStringLiteral(".jpg");
    fixture.AddPictures({name});
    window.resize(800, 700);
    photoleaf::TPageGrid* grid = window.Grid();
    // Any tooltip left from earlier is hidden, so isVisible reflects only this help event.
    QToolTip::hideText();
    const QRect cell = grid->visualRect(grid->model()->index(0, column));
    // A ToolTip help event at the cell's centre, in viewport and global coordinates, is what Qt
    // sends when the pointer rests there.
    QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid->viewport(), &help);
    // When shown, the tooltip must contain the full path.
    QCOMPARE(QToolTip::isVisible(), hint);
    if (hint) QVERIFY(QToolTip::text().contains(fixture.Path(name)));
  }

  // The Convert button's hint appears on entering the button. The heading is bold and the text
  // follows it, as split by SplitHint.
  void hintsWithHeading() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg"});
    auto* button = Child<QToolButton>(window, "btnGen");
    QToolTip::hideText();
    const QPointF inside(10, 10);
    // The enter event carries the same point in the button's, the window's and the screen's
    // coordinates.
    QEnterEvent enter(inside, button->mapTo(&window, inside), button->mapToGlobal(inside));
    // The tooltip is checked right after the enter event, without waiting for a hover delay.
    QApplication::sendEvent(button, &enter);
    QVERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(QStringLiteral("<b>Convert</b>")));
    QVERIFY(QToolTip::text().contains(QStringLiteral("Convert JPG to PDF, please click here")));
    // Leaving the button must hide the hint. QTRY_VERIFY allows for the hiding to happen after the
    // event is processed.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    // The hint must not remain on screen once the pointer has left.
    QTRY_VERIFY(!QToolTip::isVisible());
  }

  // Two fonts, two window sizes and three list states make twelve rows. Each row is checked for
  // cut-off widgets and for ribbon buttons hidden behind the overflow arrow.
  void nothingCutOff_data() {
    QTest::addColumn<qreal>("fontPoints");  // 0: the desktop's default font
    QTest::addColumn<bool>("smallest");     // the smallest size the window allows, else the design
    QTest::addColumn<QString>("list");      // "welcome", "rows" or "cleared"
    // A value of 0 keeps the desktop's font; 14 raises it through ApplicationFont for the row.
    for (const qreal points : {0.0, 14.0}) {
      for (const bool smallest : {true, false}) {
        for (const char* list : {"welcome", "rows", "cleared"}) {
          const QString name = QStringLiteral("%1, %2, %3")
                                   .arg(points > 0 ? QStringLiteral("14 pt") : "default font",
                                        smallest ? "smallest size" : "design size", list);
          QTest::newRow(qPrintable(name)) << points << smallest << QString::fromLatin1(list);
        }
      }
    }
  }

  // The optional restores the font when the row ends, even after a failure.
  void nothingCutOff() {
    QFETCH(qreal, fontPoints);
    QFETCH(bool, smallest);
    QFETCH(QString, list);
    // The font is set before the fixture, so the window is built and laid out with it.
    std::optional<apptest::ApplicationFont> font;
    if (fontPoints > 0) font.emplace(fontPoints);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    if (list != QLatin1String("welcome")) {
      QStringList names;
      // Forty pictures are more rows than the grid shows, so a vertical scroll bar takes part in
      // the check. The names are padded to four digits, IMG_0001 to IMG_0040.
      for (int i = 1; i <= 40; ++i)
        names << QStringLiteral("album/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
      fixture.AddPictures(names);
    }
    // The cleared row adds the pictures and then clears them with OK. That leaves an empty grid
    // with the welcome panel hidden.
    if (list == QLatin1String("cleared")) {
      photoleaf::testing::SetNextAnswer(true);
      Action(window, "ClearAction")->trigger();
    }
    // The design's client size is the smallest at the default font; a larger font may need more.
    // The page layout group made it 75 pixels taller than the 586 of before.
    const QSize design(792, 669);
    // At the default font the minimum size must be exactly the design's 792 x 669; a larger font
    // may only raise it.
    if (fontPoints <= 0) QCOMPARE(window.minimumSize(), design);
    QVERIFY(window.minimumSize().width() >= design.width());
    QVERIFY(window.minimumSize().height() >= design.height());
    // The window is sized either to its own minimum or to the design size. At 14 points these may
    // differ.
    window.resize(smallest ? window.minimumSize() : design);
    // Pending layout requests are processed before measuring, so geometry reflects the new size.
    apptest::SettleLayouts();
    // Only the welcome row shows the panel; after Clear it stays hidden, as in welcomePanel.
    QCOMPARE(window.WelcomePanel()->isVisible(), list == QLatin1String("welcome"));

    // CutOffWidgets reports each visible widget that is clipped, overlapped, below its minimum
    // size, or too small for its label text.
    const QStringList faults = apptest::CutOffWidgets(window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // Every ribbon button is in view, none behind the tool bar's overflow arrow.
    const auto* overflow = Child<QToolButton>(window, "qt_toolbar_ext_button");
    // qt_toolbar_ext_button is the name Qt gives a tool bar's overflow button. It must be absent
    // or hidden, so no ribbon button is folded away.
    QVERIFY(overflow == nullptr || !overflow->isVisible());
  }

  // The window is checked at the default font and its built size.
  void layout() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    // At the desktop's default font the panel and bars keep their design sizes.
    QCOMPARE(Child<QWidget>(window, "sidePanel")->width(), 210);
    // The ribbon and status bar heights are fixed design values at the default font.
    QCOMPARE(Child<QToolBar>(window, "ribbon")->height(), 109);
    QCOMPARE(window.statusBar()->height(), 23);
    QCOMPARE(window.windowTitle(), photoleaf::kAppTitle);
    // Top to bottom: the output name, the properties, the page layout, the security setting,
    // then Convert.
    const auto top = [&window](const char* name) {
      // Tops are mapped into window coordinates because the widgets sit in different group boxes.
      // Their own y values are relative to different parents.
      QWidget* widget = Child<QWidget>(window, name);
      return widget->mapTo(&window, QPoint(0, 0)).y();
    };
    // The side panel's sections must run top to bottom in this order.
    QVERIFY(top("edtFileName") < top("grpProperties"));
    QVERIFY(top("grpProperties") < top("grpPage"));
    QVERIFY(top("grpPage") < top("grpSecurity"));
    QVERIFY(top("grpSecurity") < top("btnGen"));
    // The name button and the name box share a parent, so their geometries can be compared
    // directly; their tops must match.
    QCOMPARE(Child<QWidget>(window, "btnFileName")->geometry().top(),
             Child<QWidget>(window, "edtFileName")->geometry().top());
  }

  // Tab walks the side panel from top to bottom, and every access key of the window is its own.
  void sidePanelKeyboard() {
    // One page is added so Convert is enabled and takes part in the tab order.
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg"});
    QStringList order;
    QWidget* widget = Child<QWidget>(window, "edtFileName");
    // Twelve stops are collected, starting at edtFileName. Each step follows the focus chain and
    // skips widgets that cannot take focus, are hidden, or have no object name, such as a combo
    // box's inner parts.
    for (int i = 0; i < 12; ++i) {
      order << widget->objectName();
      widget = widget->nextInFocusChain();
      // Qt's focus chain is circular, so the skipping loop always finds the next named widget.
      while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(&window) ||
             widget->objectName().isEmpty()) {
        widget = widget->nextInFocusChain();
      }
    }
    // The expected order is the panel's visual order, so Tab moves down the panel without jumps.
    QCOMPARE(order, QStringList({"edtFileName", "btnFileName", "edtTitle", "edtSubject",
                                 "edtAuthor", "edtKeywords", "cboLayout", "chkAutoRotate",
                                 "chkUsePassword", "cboEncryption", "edtPassword", "btnGen"}));

    // The map holds each access key, lowercased, with the text that claimed it. A second text with
    // the same key fails and names both texts.
    QMap<QChar, QString> keys;
    const auto take = [&keys](const QString& text) {
      // "&&" stands for a literal ampersand, so it is removed before searching. The character
      // after the first remaining "&" is the key: a text like "Auto &rotate" gives r.
      const qsizetype at = QString(text).replace(QStringLiteral("&&"), QString()).indexOf('&');
      if (at < 0) return;
      const QChar key = QString(text).replace(QStringLiteral("&&"), QString())[at + 1].toLower();
      // The failure message names both the earlier text and this one, so the clash can be found.
      QVERIFY2(!keys.contains(key), qPrintable(keys.value(key) + " and " + text));
      keys.insert(key, text);
    };
    // Only buttons visible in the window count, since a hidden button's key does nothing.
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
      if (button->isVisibleTo(&window)) take(button->text());
    }
    // A label's key only acts when the label has a buddy, so labels without one are skipped.
    for (const QLabel* label : window.findChildren<QLabel*>()) {
      if (label->buddy() != nullptr) take(label->text());
    }
    // Every group box title counts, visible or not.
    for (const QGroupBox* group : window.findChildren<QGroupBox*>()) take(group->title());
    // The two keys used below must be among those found.
    QVERIFY(keys.contains('l'));
    QVERIFY(keys.contains('g'));

    // The group's access key moves to its list, the box's turns pictures upright on and off.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Alt+L is the page layout group's key, and it must move the focus to the layout list inside
    // the group.
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(Child<QComboBox>(window, "cboLayout")->hasFocus());
    // Alt+G is the upright box's key. The box starts ticked, so one press must untick it.
    QTest::keyClick(&window, Qt::Key_G, Qt::AltModifier);
    QTRY_VERIFY(!Child<QCheckBox>(window, "chkAutoRotate")->isChecked());
  }

  // The page layout and the upright box reach the job: A4 turns to suit the picture, and a
  // picture tagged to be turned is turned only while the box is ticked.
  void convertWithPageLayout_data() {
    // All rows use one 60 x 30 picture tagged to be turned. A4 sizes convert millimetres to points
    // at 72 per 25.4 mm, about 595.28 x 841.89; unticking the upright box keeps the stored
    // landscape shape.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("upright");
    QTest::addColumn<double>("pageWidth");  // points
    QTest::addColumn<double>("pageHeight");
    // The 60 x 30 picture is stored sideways and tagged to be turned a quarter clockwise.
    QTest::newRow("square, turned") << "Square page, stretched" << true << 310.0 << 310.0;
    // Turned upright, the picture is taller than wide, so A4 is chosen portrait.
    QTest::newRow("A4, turned: portrait")
        << "A4 paper" << true << 210 * 72 / 25.4 << 297 * 72 / 25.4;
    // Left as stored, the picture is wider than tall, so A4 lies landscape.
    QTest::newRow("A4, as stored: landscape")
        << "A4 paper" << false << 297 * 72 / 25.4 << 210 * 72 / 25.4;
    QTest::newRow("US Letter, turned") << "US Letter paper" << true << 612.0 << 792.0;
    // 60 pixels at 96 per inch: 45 points.
    QTest::newRow("own size, turned") << "Picture's own size" << true << 22.5 << 45.0;
  }

  // The page size and the picture's placement matrix are read from the written PDF, not from the
  // window.
  void convertWithPageLayout() {
    QFETCH(QString, caption);
    QFETCH(bool, upright);
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    // Picture creates the 60 x 30 file, which is then rewritten with the orientation tag added.
    const QString picture = fixture.Picture("sideways.jpg", 60, 30);
    const std::string stored = testsupport::ReadFile(Local(picture));
    // 0xE1 is JPEG's APP1 marker, which carries Exif data. The segment's payload holds orientation
    // value 6.
    testsupport::WriteFile(
        Local(picture),
        fixtures::WithSegment(stored, 0xE1, fixtures::ExifOrientationPayload(6, true)));
    // The tagged file is added only after it is rewritten, so the window lists the final bytes.
    fixture.AddPictures({"sideways.jpg"});
    const QString output = fixture.Path("out.pdf");
    Child<QLineEdit>(window, "edtFileName")->setText(output);
    auto* layout = Child<QComboBox>(window, "cboLayout");
    QVERIFY(layout->findText(caption) >= 0);
    layout->setCurrentIndex(layout->findText(caption));
    Child<QCheckBox>(window, "chkAutoRotate")->setChecked(upright);
    ModalAnswers modals;
    modals.Expect([](QWidget* dialog) { dialog->close(); });
    QSignalSpy finished(&window, &TMainWindow::conversionFinished);
    Action(window, "GenAction")->trigger();
    QVERIFY(WaitForConversion(finished));
    QCOMPARE(modals.Handled(), QStringList{"ResultDialog"});

    // The written PDF must have exactly one page holding one picture.
    const auto pages = testsupport::ReadPagePlacements(Local(output));
    QCOMPARE(pages.size(), size_t{1});
    QFETCH(double, pageWidth);
    QFETCH(double, pageHeight);
    // Indices 2 and 3 are the media box's upper-right corner, which give the width and height for
    // a box starting at the origin. The tolerance covers the fractional A4 values.
    QVERIFY2(qAbs(pages[0].mediaBox[2] - pageWidth) < 1e-3,
             qPrintable(QString::number(pages[0].mediaBox[2])));
    QVERIFY2(qAbs(pages[0].mediaBox[3] - pageHeight) < 1e-3,
             qPrintable(QString::number(pages[0].mediaBox[3])));
    // Turned, the picture's rows run down the page: the matrix's first column is (0, -height).
    QCOMPARE(pages[0].pictures.size(), size_t{1});
    // The matrix is the picture's placement on the page.
    const auto& matrix = pages[0].pictures[0];
    // A zero first entry with a negative second entry means the picture's rows run down the page.
    // That must hold exactly when the upright box was ticked.
    QCOMPARE(matrix[0] == 0 && matrix[1] < 0, upright);
  }

  // A double click on a row opens the picture through the desktop, and F1 opens the help address,
  // in that order.
  void shellRequests() {
    WindowFixture fixture;
    TMainWindow& window = fixture.Window();
    fixture.AddPictures({"a.jpg"});
    photoleaf::TPageGrid* grid = window.Grid();
    const QPoint cell = grid->visualRect(grid->model()->index(0, 1)).center();
    // A double click is the second press of two.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    // mouseDClick sends only the double-click event, so the press and release before it make the
    // first click of the pair.
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    // The double click is on the path cell of the only row.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // F1 goes to the active main window and opens the help address.
    QTest::keyClick(&window, Qt::Key_F1);
    // The file address comes first and the help address second, matching the order of the two
    // actions.
    QCOMPARE(apptest::OpenedUrls(),
             QList<QUrl>({QUrl::fromLocalFile(fixture.Path("a.jpg")), QUrl(photoleaf::kHelpUrl)}));
  }
};

// Like the other Run functions, this runs all private slots and returns the number of failed
// tests.
int RunMainWindowTest(int argc, char* argv[]) {
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
