#include "platform/desktop.h"

namespace vantrel::platform {

bool HasTopLevelWindow(std::string_view /*className*/) {
    return false;
}

bool SendDestroyToWindow(std::string_view /*className*/) {
    return false;
}

void ShowInExplorer(std::string_view /*path*/) {}

}  // namespace vantrel::platform
