/*
 * Test helpers for driving the main window: they capture the messages and URLs the application
 * would show or open, check a window's widgets for overlap and cut-off content, and build a window
 * over a temporary install and data folder. WindowFixture rebuilds the window whenever the
 * configuration changes, and it always drops the model tester before the window it watches.
 * ModalAnswers answers modal dialogs from a timer, one queued handler per dialog, in the order the
 * handlers were expected.
 */
#include "AppTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <deque>

#include "DesktopServices.h"
#include "PageGrid.h"
#include "tests/support/PictureFixtures.h"

namespace apptest {

MessageLog::MessageLog() {
  // The sink sorts each message by kind into the two lists; the destructor removes it so later
  // tests report nowhere.
  photoleaf::testing::SetMessageSink(
      [texts = texts_, errors = errors_](photoleaf::testing::MessageKind kind,
                                         const QString& text) {
        (kind == photoleaf::testing::MessageKind::Error ? *errors : *texts).append(text);
      });
}

MessageLog::~MessageLog() {
  photoleaf::testing::SetMessageSink({});
}

namespace {
QList<QUrl>& Urls() {
  // One list for the whole process, so ClearOpenedUrls is needed between tests that record.
  static QList<QUrl> urls;
  return urls;
}
}  // namespace

QList<QUrl> OpenedUrls() {
  return Urls();
}

void ClearOpenedUrls() {
  Urls().clear();
}

void RecordOpenedUrls() {
  // Returning true reports every open as started, so no desktop handler is ever launched.
  photoleaf::desktop::testing::SetUrlOpener([](const QUrl& url) {
    Urls().append(url);
    return true;
  });
}

namespace {

// Class name, then "#objectName", then at most the first 24 characters of a label's text.
QString Describe(const QWidget* widget) {
  QString name = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
  const auto* label = qobject_cast<const QLabel*>(widget);
  if (label != nullptr && !label->text().isEmpty()) {
    name += QStringLiteral(" \"%1\"").arg(label->text().left(24));
  }
  return name;
}

QString Text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString Text(const QSize& s) {
  return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// Checks the children of `parent`, whose visible area is `visible` in its own coordinates.
void CheckChildren(const QWidget* parent, const QRect& visible, QStringList& faults) {
  QList<const QWidget*> children;
  // Top-level windows and hidden widgets are left out: they take no room inside the parent.
  for (const QObject* object : parent->children()) {
    const auto* child = qobject_cast<const QWidget*>(object);
    if (child != nullptr && !child->isWindow() && child->isVisible()) children.append(child);
  }
  // children() lists siblings from the bottom of the stack to the top.
  for (qsizetype i = 0; i < children.size(); ++i) {
    const QWidget* child = children[i];
    const QRect area = child->geometry();
    bool hidden = false;
    // Only later siblings, which lie above this one, are compared. One that contains the child
    // hides it, which ends the search; any partial overlap met before that is reported.
    for (qsizetype j = i + 1; j < children.size() && !hidden; ++j) {
      const QRect above = children[j]->geometry();
      if (above.contains(area)) {
        hidden = true;
      } else if (above.intersects(area)) {
        faults.append(QStringLiteral("%1 (%2) is partly under %3 (%4)")
                          .arg(Describe(child), Text(area), Describe(children[j]), Text(above)));
      }
    }
    // A hidden or empty child is neither checked further nor descended into.
    if (hidden || area.isEmpty()) continue;
    if (!visible.contains(area)) {
      faults.append(QStringLiteral("%1 (%2) reaches outside the visible %3 of %4")
                        .arg(Describe(child), Text(area), Text(visible), Describe(parent)));
    }
    const QSize size = child->size();
    // A scroll area's minimum is a convention (it scrolls); a header needs its height or width.
    QSize minimum = child->minimumSizeHint();
    if (const auto* header = qobject_cast<const QHeaderView*>(child)) {
      minimum = header->orientation() == Qt::Horizontal ? QSize(0, header->sizeHint().height())
                                                        : QSize(header->sizeHint().width(), 0);
    } else if (qobject_cast<const QAbstractScrollArea*>(child) != nullptr) {
      // An invalid QSize makes the minimum check below skip scroll areas.
      minimum = QSize();
    }
    if (minimum.isValid() && (size.width() < minimum.width() || size.height() < minimum.height())) {
      faults.append(QStringLiteral("%1 is %2, smaller than its minimum %3")
                        .arg(Describe(child), Text(size), Text(minimum)));
    }
    if (const auto* label = qobject_cast<const QLabel*>(child)) {
      const QSize hint = label->sizeHint();
      // A wrapping label only needs enough height at its present width; any other label needs its
      // whole size hint.
      const bool fits = label->wordWrap()
                            ? label->heightForWidth(size.width()) <= size.height()
                            : hint.width() <= size.width() && hint.height() <= size.height();
      if (!fits) {
        faults.append(
            QStringLiteral("%1 is %2, too small for its text (%3)")
                .arg(Describe(child), Text(size),
                     label->wordWrap()
                         ? QStringLiteral("height %1").arg(label->heightForWidth(size.width()))
                         : Text(hint)));
      }
    }
    // The visible part of the child, in the child's own coordinates. For example, a child at 10,20
    // sized 100x50 inside a fully visible 1000x700 parent gets 0,0 100x50.
    CheckChildren(child, visible.intersected(area).translated(-area.topLeft()), faults);
  }
}

}  // namespace

QStringList CutOffWidgets(const QWidget& window) {
  QStringList faults;
  CheckChildren(&window, window.rect(), faults);
  return faults;
}

void SettleLayouts() {
  // Several rounds, because handling posted events (layout requests among them) can post more.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Only the point size changes; the destructor restores the whole earlier font.
ApplicationFont::ApplicationFont(qreal points) : previous_(QApplication::font()) {
  QFont font = previous_;
  font.setPointSizeF(points);
  QApplication::setFont(font);
}

ApplicationFont::~ApplicationFont() {
  QApplication::setFont(previous_);
}

WindowFixture::WindowFixture() {
  QDir(dir_.path()).mkpath(QStringLiteral("exe"));
  QDir(dir_.path()).mkpath(QStringLiteral("data"));
  // Install.ini points the settings at the data folder; the trailing slash follows the folder
  // path.
  QFile install(dir_.filePath(QStringLiteral("exe/Install.ini")));
  install.open(QIODevice::WriteOnly);
  install.write("[Install]\nDBFolder=" + QFile::encodeName(DataFolder()) + "/\n");
  install.close();
  photoleaf::testing::ClearAnswers();
  Rebuild();
}

WindowFixture::~WindowFixture() {
  // The tester watches the grid's model, so it must go before the window that owns it.
  modelTester_.reset();
  window_.reset();
  photoleaf::testing::ClearAnswers();
}

void WindowFixture::Rebuild() {
  modelTester_.reset();
  window_.reset();
  // The settings receive the exe folder with a trailing slash, where Install.ini was written.
  window_ = std::make_unique<photoleaf::TMainWindow>(conversion::TSettings(
      QFile::encodeName(dir_.filePath(QStringLiteral("exe"))).toStdString() + "/"));
  modelTester_ = std::make_unique<QAbstractItemModelTester>(
      window_->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  window_->resize(1000, 700);
  window_->show();
  // QVERIFY returns from Rebuild on failure and fails the running test.
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void WindowFixture::WriteConfig(const QString& text) {
  QFile config(ConfigFile());
  config.open(QIODevice::WriteOnly);
  config.write(text.toUtf8());
  config.close();
  // A new window is built so that it reads the configuration just written.
  Rebuild();
}

QString WindowFixture::Picture(const QString& name, int width, int height) {
  const QString path = Path(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  fixtures::WriteJpeg(QFile::encodeName(path).toStdString(), fixtures::Gradient(width, height));
  return path;
}

void WindowFixture::AddPictures(const QStringList& names) {
  QStringList paths;
  // Names that already exist keep their file; any other name gets a new gradient picture at the
  // default size.
  for (const QString& name : names)
    paths.append(QFileInfo(Path(name)).exists() ? Path(name) : Picture(name));
  window_->SetNextFileNames(paths);
  window_->Add();
}

QStringList WindowFixture::PageNames() const {
  QStringList names;
  const QDir root(dir_.path());
  const auto& pages = window_->Pages();
  for (int i = 0; i < pages.Count(); ++i) {
    // Page file names relative to the fixture's folder, so tests can compare them with the names
    // they gave.
    names.append(root.relativeFilePath(QFile::decodeName(pages[i].FileName().c_str())));
  }
  return names;
}

struct ModalAnswers::State {
  std::deque<Handler> handlers;
  QTimer timer;
  QStringList* handled = nullptr;
};

ModalAnswers::ModalAnswers() : state_(std::make_shared<State>()) {
  state_->handled = &handled_;
  state_->timer.setInterval(20);
  // The State owns the timer, so a raw pointer in the lambda cannot outlive it. On each 20 ms tick
  // at most one handler runs, and only while a modal widget is active. The dialog's object name is
  // recorded before the handler runs.
  QObject::connect(&state_->timer, &QTimer::timeout, [state = state_.get()]() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || state->handlers.empty()) return;
    Handler handler = std::move(state->handlers.front());
    state->handlers.pop_front();
    state->handled->append(dialog->objectName());
    handler(dialog);
  });
  state_->timer.start();
}

ModalAnswers::~ModalAnswers() {
  state_->timer.stop();
}

void ModalAnswers::Expect(Handler handler) {
  state_->handlers.push_back(std::move(handler));
}

// Handlers not yet used; a non-zero count after a test means an expected dialog never appeared.
int ModalAnswers::Pending() const {
  return static_cast<int>(state_->handlers.size());
}

}  // namespace apptest
