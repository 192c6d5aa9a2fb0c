#include "AppInfo.h"

#if !defined(PHOTOLEAF_PRODUCT_VERSION) || !defined(PHOTOLEAF_BUILD_VERSION)
#error \
    "The build passes the project's version as PHOTOLEAF_PRODUCT_VERSION and PHOTOLEAF_BUILD_VERSION"
#endif

namespace photoleaf {

const QString kProductVersion = QStringLiteral(PHOTOLEAF_PRODUCT_VERSION);
const QString kBuildVersion = QStringLiteral(PHOTOLEAF_BUILD_VERSION);

}  // namespace photoleaf
