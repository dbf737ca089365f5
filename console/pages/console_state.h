// What the main window and all pages share. Only the window thread uses it.
#pragma once

#include <ctime>

#include "console/model/local_store.h"
#include "console/model/server_link.h"
#include "netlib/lintrove.h"

namespace vantrel::console {

struct ConsoleState {
    netlib::ILintrove& lintrove;
    CLocalStore store;
    bool skinned = false;
    ServerLink link;
    std::time_t serverStartTime = 0;  // 0 when it is not known
};

}  // namespace vantrel::console
