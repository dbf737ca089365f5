// The thread-safe form of localtime, which each system spells differently. For this layer only.
#pragma once

#include <ctime>

namespace vantrel::platform {

std::tm BreakDownLocalTime(std::time_t time);

}  // namespace vantrel::platform
