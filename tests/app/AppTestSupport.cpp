#include "AppTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <deque>

#include "DesktopServices.h"
#include "PageGrid.h"
#include "tests/support/PictureFixtures.h"

namespace apptest {

MessageLog::MessageLog() {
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
  photoleaf::desktop::testing::SetUrlOpener([](const QUrl& url) {
    Urls().append(url);
    return true;
  });
}

WindowFixture::WindowFixture() {
  QDir(dir_.path()).mkpath(QStringLiteral("exe"));
  QDir(dir_.path()).mkpath(QStringLiteral("data"));
  QFile install(dir_.filePath(QStringLiteral("exe/Install.ini")));
  install.open(QIODevice::WriteOnly);
  install.write("[Install]\nDBFolder=" + QFile::encodeName(DataFolder()) + "/\n");
  install.close();
  photoleaf::testing::ClearAnswers();
  Rebuild();
}

WindowFixture::~WindowFixture() {
  modelTester_.reset();
  window_.reset();
  photoleaf::testing::ClearAnswers();
}

void WindowFixture::Rebuild() {
  modelTester_.reset();
  window_.reset();
  window_ = std::make_unique<photoleaf::TMainWindow>(conversion::TSettings(
      QFile::encodeName(dir_.filePath(QStringLiteral("exe"))).toStdString() + "/"));
  modelTester_ = std::make_unique<QAbstractItemModelTester>(
      window_->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  window_->resize(1000, 700);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void WindowFixture::WriteConfig(const QString& text) {
  QFile config(ConfigFile());
  config.open(QIODevice::WriteOnly);
  config.write(text.toUtf8());
  config.close();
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

int ModalAnswers::Pending() const {
  return static_cast<int>(state_->handlers.size());
}

}  // namespace apptest
