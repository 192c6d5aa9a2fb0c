// The files that tie the application into the desktop: the desktop entry (menus, Open With) and
// the AppStream metainfo (software centres), each checked by the validator the desktop's own
// tools use.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#ifndef PHOTOLEAF_DESKTOP_FILE
#error "PHOTOLEAF_DESKTOP_FILE must name the desktop entry"
#endif
#ifndef PHOTOLEAF_METAINFO_FILE
#error "PHOTOLEAF_METAINFO_FILE must name the AppStream metainfo file"
#endif

namespace {

// Runs `program` with `arguments`; its exit code and merged output. A missing validator fails
// the test: scripts/install-deps.sh installs it.
std::pair<int, QString> Run(const QString& program, const QStringList& arguments) {
  const QString executable = QStandardPaths::findExecutable(program);
  if (executable.isEmpty()) return {-1, program + QStringLiteral(" is not installed")};
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(executable, arguments);
  if (!process.waitForFinished(60000)) return {-1, program + QStringLiteral(" did not finish")};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAll())};
}

// The value of `key` in the desktop entry's main group ("" when it is not there). The format is
// not QSettings' INI: a semicolon there separates list items.
QString EntryValue(const QString& key) {
  QFile file(QStringLiteral(PHOTOLEAF_DESKTOP_FILE));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  bool inMain = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(u'[')) inMain = line == QStringLiteral("[Desktop Entry]");
    if (inMain && line.startsWith(key + u'=')) return line.sliced(key.size() + 1);
  }
  return {};
}

}  // namespace

class DesktopEntryTest : public QObject {
  Q_OBJECT

 private slots:
  void desktopEntryIsValid() {
    const auto [code, output] =
        Run(QStringLiteral("desktop-file-validate"), {QStringLiteral(PHOTOLEAF_DESKTOP_FILE)});
    QVERIFY2(code == 0 && !output.contains(QStringLiteral("error:")), qPrintable(output));
  }

  // Open With offers the application for pictures and folders, and passes it the files.
  void desktopEntryTakesPicturesAndFolders() {
    const QStringList types = EntryValue(QStringLiteral("MimeType")).split(u';');
    QVERIFY(types.contains(QStringLiteral("image/jpeg")));
    QVERIFY(types.contains(QStringLiteral("inode/directory")));
    QCOMPARE(EntryValue(QStringLiteral("Exec")), QStringLiteral("photoleaf %F"));
  }

  void metainfoIsValid() {
    const auto [code, output] =
        Run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                             QStringLiteral(PHOTOLEAF_METAINFO_FILE)});
    QVERIFY2(code == 0, qPrintable(output));
  }

  // Software centres find the desktop entry by the metainfo's id.
  void metainfoNamesTheDesktopEntry() {
    QFile file(QStringLiteral(PHOTOLEAF_METAINFO_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QString entryName = QFileInfo(QStringLiteral(PHOTOLEAF_DESKTOP_FILE)).fileName();
    const QString id = entryName.chopped(int(qstrlen(".desktop")));
    QVERIFY(text.contains("<id>" + id.toUtf8() + "</id>"));
    QVERIFY(
        text.contains("<launchable type=\"desktop-id\">" + entryName.toUtf8() + "</launchable>"));
  }
};

int RunDesktopEntryTest(int argc, char* argv[]) {
  DesktopEntryTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DesktopEntryTest.moc"
