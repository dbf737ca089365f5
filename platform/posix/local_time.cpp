#include "platform/local_time.h"

namespace vantrel::platform {

std::tm BreakDownLocalTime(std::time_t time) {
    std::tm parts{};
    localtime_r(&time, &parts);
    return parts;
}

}  // namespace vantrel::platform
