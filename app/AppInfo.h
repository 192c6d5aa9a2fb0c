// The fixed texts that name the product, its version and where its users find help.
#pragma once

#include <QString>

namespace photoleaf {

// The window title, every message box's title, and the title a second start looks for.
inline const QString kAppTitle = QStringLiteral("Velmora Photoleaf");
// The single-instance lock and socket are named after this.
inline const QString kInstanceName = QStringLiteral("Pictabinder");

// Both come from the project's version, so the About box and the package always agree:
// the product version is "major.minor", the build the whole version.
extern const QString kProductVersion;
extern const QString kBuildVersion;

inline const QString kCompanyName = QStringLiteral("Velmora Software Ltd.");
inline const QString kCopyright = QStringLiteral("Copyright \u00A9 2024 Velmora Software Ltd.");
inline const QString kSupportEmail = QStringLiteral("support@velmora.example");
inline const QString kHelpUrl = QStringLiteral("https://www.velmora.example/photoleaf/help/");
inline const QString kPdfReaderUrl =
    QStringLiteral("https://www.velmora.example/photoleaf/pdf-readers/");

}  // namespace photoleaf
