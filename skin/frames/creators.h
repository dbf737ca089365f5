// The skinned frames and menus, as the window registry sees them.
#pragma once

#include <vector>

#include "skin/core/skinned_window.h"

namespace vantrel::skin {

std::vector<Creator> FrameCreators();

}  // namespace vantrel::skin
