// The handlers of the admin commands; docs/formats/admin-protocol.md has their payloads.
// They run on the admin loop's thread, one at a time.
#pragma once

#include "server/admin/admin_services.h"
#include "server/admin/server_frame.h"

namespace vantrel {

// `services` outlives the registry.
void RegisterAdminCmdHandlers(AdminCmdRegistry& registry, const AdminServices& services);

}  // namespace vantrel
