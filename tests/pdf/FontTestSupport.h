// What the font and text tests share: the fonts they see, and a path of a test's own.
#pragma once

#include <memory>
#include <string>

#include "photoleaf/platform/Fonts.h"
#include "tests/support/TestSupport.h"

namespace fonttest {

// The installed Liberation, DejaVu and WenQuanYi files only, so results do not depend on the
// machine's other fonts.
inline std::shared_ptr<const platform::FontServices> TestFonts() {
  static const std::shared_ptr<const platform::FontServices> services =
      platform::FontServicesForFiles({"/usr/share/fonts/truetype/liberation2",
                                      "/usr/share/fonts/truetype/dejavu",
                                      "/usr/share/fonts/truetype/wqy"});
  return services;
}

// A path in a folder of this test's own: ctest runs the tests side by side, each in its process.
inline std::string OwnPath(const std::string& name) {
  static const testsupport::TempDir folder;
  return folder.File(name);
}

}  // namespace fonttest
