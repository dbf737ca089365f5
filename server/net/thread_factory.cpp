#include "server/net/thread_factory.h"

#include <string>

#include "server/util/log.h"

namespace vantrel {

void LogThreadRefused(LogThrottle& throttle, const char* whose, const char* outcome,
                      const std::system_error& error) {
    const std::optional<std::uint64_t> heldBack = throttle.Pass();
    if (!heldBack) {
        return;
    }
    const std::string since =
        *heldBack > 0 ? " " + std::to_string(*heldBack) + " more were refused since the last such line." : "";
    LogMessage(LOG_ERROR, "%s thread could not be made (%s); %s.%s\n", whose, error.what(), outcome,
               since.c_str());
}

}  // namespace vantrel
