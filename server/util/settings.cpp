#include "server/util/settings.h"

namespace vantrel {

ServerSettings& Settings() {
    static ServerSettings settings;
    return settings;
}

ServerState& State() {
    static ServerState state;
    return state;
}

}  // namespace vantrel
