// What the application asks of the desktop: opening a file, a web page or a "mailto:" address
// with the user's default handler, and showing a file selected in the file manager.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace photoleaf::desktop {

// Opens the address with the desktop's default handler; false when nothing could open it. The
// outcome is the caller's to ignore.
bool OpenUrl(const QUrl& url);

// Asks the file manager to show the file's folder with the file selected (the freedesktop
// org.freedesktop.FileManager1 ShowItems call on the session bus); when no file manager answers
// the call, the folder is opened with the default handler instead. Returns at once: the answer
// arrives later.
void ShowInFolder(const QString& filePath);

namespace testing {

// While set, OpenUrl hands every address to the opener instead of the desktop.
void SetUrlOpener(std::function<bool(const QUrl&)> opener);

}  // namespace testing

}  // namespace photoleaf::desktop
