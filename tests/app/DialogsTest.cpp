// The welcome panel's layout and buttons, the confirmation window, the result dialog, the About
// dialog and the way hints are split into a heading and a text.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>

#include "AboutDialog.h"
#include "AppInfo.h"
#include "AppTestSupport.h"
#include "Hints.h"
#include "ResultDialog.h"
#include "StandardDialogs.h"
#include "WelcomePanel.h"

namespace {

// Each command number the panel passes to FrameCommand is appended, in call order, to commands.
// The welcome tests can then check both which buttons reached the listener and in what order.
// welcomeButtons expects 0 for Add and 1 for Add Folder.
class Listener : public photoleaf::IFrameListener {
 public:
  void FrameCommand(int command) override { commands.append(command); }
  // This list is never cleared, so every test builds its own Listener next to the panel it
  // watches.
  QList<int> commands;
};

// Clicks the first link of a rich-text label.
void ClickLink(QLabel* label) {
  // The point is 4 pixels inside the left edge of the contents and halfway down. The click
  // therefore lands on a link only when that link begins the label's text on the middle line; a
  // link further along the text would be missed.
  const QPoint onText(label->contentsRect().left() + 4, label->contentsRect().center().y());
  QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, onText);
}

}  // namespace

// Each slot builds its own panel or dialog on the stack, so nothing carries over between tests
// except what the support functions record. Opened addresses and the application font are such
// records; init and ApplicationFont reset them.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest runs init before every test function. Clearing here means the OpenedUrls comparisons in
  // resultDialog and aboutDialog see only the addresses their own clicks produced.
  void init() { apptest::ClearOpenedUrls(); }

  // Each row pairs a panel size with the Add button's expected top-left corner. Between the rows
  // the expected position moves by about half of each size change: 461 pixels narrower gives 230
  // pixels further left, and 180 pixels shorter gives 90 pixels higher up.
  void welcomeLayout_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("addButton");
    QTest::newRow("761 x 580") << QSize(761, 580) << QPoint(205, 185);
    // Nothing is clamped: a narrow panel moves the buttons off its left edge.
    QTest::newRow("300 x 400") << QSize(300, 400) << QPoint(-25, 95);
  }

  // Only the Add button's position comes from the data. Every other piece is checked relative to
  // it: headings 32 pixels right of the buttons, the first text 8 pixels under its heading, the Or
  // label 32 pixels under Add, and Add Folder 32 pixels under Or. With a 65-pixel button in the
  // first row, the headings start at 205 + 65 + 32 = 302.
  void welcomeLayout() {
    QFETCH(QSize, size);
    QFETCH(QPoint, addButton);
    Listener listener;
    photoleaf::TWelcomePanel panel(listener);
    panel.resize(size);
    panel.show();
    const auto* add = panel.AddButton();
    QCOMPARE(add->pos(), addButton);
    // At least the design's 65 x 65, wider when the caption needs it.
    QVERIFY(add->width() >= 65 && add->height() >= 65);
    // The Add Folder heading is expected at the same headingLeft as the Add heading, which is
    // computed from Add's width alone. That only holds if both buttons have one size.
    QCOMPARE(panel.AddFolderButton()->size(), add->size());
    const int headingLeft = add->x() + add->width() + 32;
    const auto* addHeading = panel.findChild<QLabel*>(QStringLiteral("lblAddHeading"));
    const auto* addText = panel.findChild<QLabel*>(QStringLiteral("lblAddText"));
    const auto* orLabel = panel.findChild<QLabel*>(QStringLiteral("lblOr"));
    const auto* folder = panel.AddFolderButton();
    const auto* folderHeading = panel.findChild<QLabel*>(QStringLiteral("lblAddFolderHeading"));
    // The Add heading's top is aligned with the button's top, and the Add text's top follows the
    // heading's real height. A taller font therefore pushes the text down instead of overlapping
    // it.
    QCOMPARE(addHeading->pos(), QPoint(headingLeft, addButton.y()));
    QCOMPARE(addText->pos(), QPoint(headingLeft, addHeading->y() + addHeading->height() + 8));
    // The Or label sits in the button column at Add's x. Its y depends on Add's actual height,
    // which may exceed 65.
    QCOMPARE(orLabel->pos(), QPoint(addButton.x(), addButton.y() + add->height() + 32));
    QCOMPARE(folder->pos(), QPoint(addButton.x(), orLabel->y() + orLabel->height() + 32));
    QCOMPARE(folderHeading->pos(), QPoint(headingLeft, folder->y()));
    QVERIFY(addHeading->font().bold());
    // The heading colour is compared exactly through the label's own palette, not read from a
    // rendering.
    QCOMPARE(addHeading->palette().color(QPalette::WindowText), QColor(21, 66, 139));
  }

  // The two clicks are made in a known order, so the expected list also fixes which command number
  // each button sends.
  void welcomeButtons() {
    Listener listener;
    photoleaf::TWelcomePanel panel(listener);
    panel.resize(761, 580);
    panel.show();
    QTest::mouseClick(panel.AddButton(), Qt::LeftButton);
    QTest::mouseClick(panel.AddFolderButton(), Qt::LeftButton);
    QCOMPARE(listener.commands, QList<int>({0, 1}));
  }

  // Qt reports Return and the keypad's Enter as different keys, so both get a row; the dialog must
  // accept on either one.
  void confirmKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter answers OK") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("keypad Enter answers OK") << int(Qt::Key_Enter) << int(QDialog::Accepted);
    QTest::newRow("Esc answers Cancel") << int(Qt::Key_Escape) << int(QDialog::Rejected);
  }

  // The texts set here are the ones the fixed size 391 x 146 is measured with. After the key the
  // dialog must already be hidden, with no further event processing, and its result must match the
  // row.
  void confirmKeys() {
    QFETCH(int, key);
    photoleaf::TConfirmDialog dialog;
    dialog.SetTexts(photoleaf::kAppTitle, QStringLiteral("Are you sure?"), QStringLiteral("&OK"),
                    QStringLiteral("&Cancel"));
    // open() shows the dialog and returns at once, unlike exec(). The key click below is therefore
    // delivered while the dialog is on screen.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, static_cast<Qt::Key>(key));
    QVERIFY(!dialog.isVisible());
    // QTEST compares the dialog's result with the current row's "result" column: Accepted for both
    // Enter keys, Rejected for Esc.
    QTEST(dialog.result(), "result");
    QCOMPARE(dialog.size(), QSize(391, 146));
  }

  // Each row names the button the handler clicks, by object name, and the value ShowConfirmDialog
  // must then return.
  void confirmThroughTheRealWindow_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("answer");
    QTest::newRow("OK") << "btnOK" << true;
    QTest::newRow("Cancel") << "btnCancel" << false;
  }

  // ShowConfirmDialog runs its own modal loop and returns only when the dialog closes. So
  // ModalAnswers' handler does the clicking, and everything to check is copied out of the dialog
  // before the click ends it.
  void confirmThroughTheRealWindow() {
    QFETCH(QString, button);
    // The question is repeated three times so that it is far longer than one line, which makes the
    // word-wrap check meaningful.
    const QString longQuestion =
        QStringLiteral("Are you sure you want to exit this application? ").repeated(3);
    apptest::ModalAnswers modals;
    QString title;
    QLabel* message = nullptr;
    bool wraps = false;
    // The handler runs while the dialog is the active modal window. Title, label and wrap state
    // are read first, because the click at the end closes the dialog.
    modals.Expect([&](QWidget* dialog) {
      title = dialog->windowTitle();
      message = dialog->findChild<QLabel*>(QStringLiteral("lblMessage"));
      wraps = message->wordWrap() && message->font().bold();
      QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
    });
    // ShowConfirmDialog is called without a parent. Its return value is compared with the row's
    // "answer": true after btnOK and false after btnCancel.
    QTEST(photoleaf::ShowConfirmDialog(nullptr, longQuestion), "answer");
    // Zero pending means the one expected handler was used, so the dialog really came up as a
    // modal window the support code could see.
    QCOMPARE(modals.Pending(), 0);
    QCOMPARE(title, QStringLiteral("Velmora Photoleaf"));
    QVERIFY(wraps);
  }

  // The file name has a space in its folder, so the file address and the folder address must both
  // come through intact.
  void resultDialog() {
    const QString fileName = QStringLiteral("/tmp/my album/photos.pdf");
    photoleaf::TResultDialog dialog(fileName);
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PDF File"));
    QCOMPARE(dialog.size(), QSize(511, 250));
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("edtFileName"))->text(), fileName);
    QVERIFY(dialog.findChild<QLineEdit*>(QStringLiteral("edtFileName"))->isReadOnly());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblMessage"))->text(),
             QStringLiteral("Congratulations! The PDF file has been generated successfully, if you "
                            "want to read/print it now, please click the [Open File] button to "
                            "open it, or you can click the [Open Folder] button to browse its "
                            "folder. If there are no PDF readers on your computer, you can click "
                            "the following URL to get a Free PDF Reader: "));

    // Enter opens the file and the dialog stays; so does Open Folder (no file manager on the
    // test bus, so its folder is opened) and the download link.
    QTest::keyClick(&dialog, Qt::Key_Return);
    // Return has already asked to open the file. The dialog stays open so that the user can still
    // choose Open Folder or the link.
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnOpenFolder")),
                      Qt::LeftButton);
    // QTRY_COMPARE keeps processing events until a second address is recorded, because the folder
    // request need not be recorded before the click returns.
    QTRY_COMPARE(apptest::OpenedUrls().size(), 2);
    ClickLink(dialog.findChild<QLabel*>(QStringLiteral("lblDownload")));
    // The order is the order of the user's actions: the file from Return, its containing folder
    // from Open Folder, then the reader download link from the label.
    QCOMPARE(apptest::OpenedUrls(),
             QList<QUrl>({QUrl::fromLocalFile(fileName),
                          QUrl::fromLocalFile(QStringLiteral("/tmp/my album")),
                          QUrl(photoleaf::kPdfReaderUrl)}));
    // None of the three actions may close the dialog; only Esc below does.
    QVERIFY(dialog.isVisible());

    // Esc closes the dialog even though Return did not. The result is Rejected, since nothing
    // accepted it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  // The expected version text is built from the build's own version string and is not copied from
  // the dialog. With a build string x.y.z, section 0 to 1 gives the product x.y, and the label
  // must read "Standard Version x.y (Build x.y.z)".
  void aboutDialog() {
    photoleaf::TAboutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Velmora Photoleaf"));
    // The version the build defines, not a copy of the program's own text.
    const QString build = QStringLiteral(PHOTOLEAF_TEST_PROJECT_VERSION);
    const QString product = build.section(QLatin1Char('.'), 0, 1);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
             QStringLiteral("Standard Version %1 (Build %2)").arg(product, build));
    QCOMPARE(dialog.size(), QSize(336, 231));
    // The spy is created before open(), so the finished signal cannot fire before anyone listens
    // for it.
    QSignalSpy faded(dialog.Fade(), &QAbstractAnimation::finished);
    dialog.open();
    // Starts transparent when shown and ends fully opaque.
    QCOMPARE(dialog.Fade()->state(), QAbstractAnimation::Running);
    // No events are processed between open() and this check, so the animation has not stepped yet.
    // The opacity must still be exactly the starting 0.
    QCOMPARE(dialog.windowOpacity(), 0.0);
    // wait() runs the event loop for up to 10 seconds, which lets the animation progress to its
    // end.
    QVERIFY(faded.wait(10000));
    QCOMPARE(dialog.windowOpacity(), 1.0);

    // The e-mail link must produce a single mailto address built from the support address
    // constant, and nothing else.
    ClickLink(dialog.findChild<QLabel*>(QStringLiteral("lblEmail")));
    QCOMPARE(apptest::OpenedUrls(),
             QList<QUrl>{QUrl(QStringLiteral("mailto:") + photoleaf::kSupportEmail)});
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
  }

  // The dialog is closed by Esc while the fade is still running. This checks that closing also
  // stops the animation, not just that the window hides.
  void aboutClosedWhileFading() {
    photoleaf::TAboutDialog dialog;
    dialog.open();
    QCOMPARE(dialog.Fade()->state(), QAbstractAnimation::Running);
    QVERIFY(dialog.windowOpacity() < 1.0);
    // Esc goes to the dialog itself. Being hidden right after the key shows the close happens
    // without waiting for the fade.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    // Nothing of the fade goes on behind the closed dialog.
    QCOMPARE(dialog.Fade()->state(), QAbstractAnimation::Stopped);
  }

  // Two font settings times five dialog variants make ten rows, named like "result, long name, 14
  // pt". The test function reads the variant back from the dialog name's prefix and suffix.
  void dialogsShowEverythingWhole_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<qreal>("fontPoints");  // 0: the desktop's default font
    // A value of 0 means the font is left as it is, so each dialog is checked at the desktop's
    // size and at 14 points.
    for (const qreal points : {0.0, 14.0}) {
      for (const char* dialog : {"confirmation", "confirmation, long question", "result",
                                 "result, long name", "about"}) {
        const QString name = QStringLiteral("%1, %2").arg(
            QString::fromLatin1(dialog), points > 0 ? QStringLiteral("14 pt") : "default font");
        QTest::newRow(qPrintable(name)) << QString::fromLatin1(dialog) << points;
      }
    }
  }

  // The optional holds an ApplicationFont only for the 14-point rows. Its destructor puts the
  // previous font back when the function returns, including a return after a failed QVERIFY.
  void dialogsShowEverythingWhole() {
    QFETCH(QString, dialog);
    QFETCH(qreal, fontPoints);
    std::optional<apptest::ApplicationFont> font;
    if (fontPoints > 0) font.emplace(fontPoints);
    // Whichever dialog the row names is held as a QDialog and deleted at the end of the row.
    std::unique_ptr<QDialog> shown;
    if (dialog.startsWith(QLatin1String("confirmation"))) {
      auto confirm = std::make_unique<photoleaf::TConfirmDialog>();
      const QString question = QStringLiteral("Are you sure you want to exit this application?");
      confirm->SetTexts(
          photoleaf::kAppTitle,
          dialog.endsWith(QLatin1String("long question")) ? question.repeated(4) : question,
          QStringLiteral("&OK"), QStringLiteral("&Cancel"));
      shown = std::move(confirm);
    } else if (dialog.startsWith(QLatin1String("result"))) {
      // The long name is a folder path followed by 200 letters, wider than the name box can show.
      // A box that scrolls its text counts as whole; a label that cuts it off does not.
      const QString name = dialog.endsWith(QLatin1String("long name"))
                               ? QStringLiteral("/home/ann/") + QString(200, QLatin1Char('x'))
                               : QStringLiteral("/tmp/album.pdf");
      shown = std::make_unique<photoleaf::TResultDialog>(name);
    } else {
      shown = std::make_unique<photoleaf::TAboutDialog>();
    }
    // show() is used here, not open(). After the window is exposed, the settled layouts give the
    // sizes the user actually sees before anything is measured.
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    apptest::SettleLayouts();
    // Each fault is one line describing a cut-off widget, and all of them go into the failure
    // message together.
    const QStringList faults = apptest::CutOffWidgets(*shown);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  // A backquote divides a hint into heading and text. Without a backquote the whole hint is text
  // with an empty heading. A second backquote ends the text, so "ignored" is dropped. A leading
  // backquote gives an empty heading.
  void splitHint_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("text");
    QTest::newRow("heading and text")
        << "PDF File Name`Select a folder and enter a filename to save your PDF file"
        << "PDF File Name"
        << "Select a folder and enter a filename to save your PDF file";
    QTest::newRow("no backquote") << "Just a text"
                                  << ""
                                  << "Just a text";
    QTest::newRow("second backquote ends the text") << "Head`Text`ignored"
                                                    << "Head"
                                                    << "Text";
    QTest::newRow("empty heading") << "`Text"
                                   << ""
                                   << "Text";
  }

  // SplitHint is pure, so no window or dialog is needed; only the two parts are compared.
  void splitHint() {
    QFETCH(QString, hint);
    const photoleaf::THintParts parts = photoleaf::SplitHint(hint);
    QTEST(parts.Heading, "heading");
    QTEST(parts.Text, "text");
  }
};

// qExec runs every private slot of the test object and returns the number of failed tests.
int RunDialogsTest(int argc, char* argv[]) {
  DialogsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DialogsTest.moc"
