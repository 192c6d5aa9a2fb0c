// Handing a file or address to the desktop's default application.
#pragma once

#include <string>

namespace platform {

// Opens the file, folder or URL with the desktop's default handler (xdg-open) without waiting for
// it. Returns false when the handler could not be started; what the handler then does is its own
// business.
bool OpenWithDesktop(const std::string& target);

}  // namespace platform
