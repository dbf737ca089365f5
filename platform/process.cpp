#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace vantrel::platform {

void ExitAtOnce(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

std::optional<std::uint32_t> FindProcess(std::string_view imageName) {
    for (const ProcessEntry& process : ListProcesses().value_or(std::vector<ProcessEntry>())) {
        if (process.imageName == imageName) {
            return process.id;
        }
    }
    return std::nullopt;
}

}  // namespace vantrel::platform
