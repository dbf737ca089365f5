// The markers of the web pages, and the actions that their queries ask for; docs/formats/web-admin.md
// lists them. Several request threads may run them at once.
#pragma once

#include "server/admin/admin_services.h"
#include "server/admin/web_site.h"

namespace vantrel {

void ExpandWebCommand(const AdminServices& services, const WebCommand& command, WebPage& page);

}  // namespace vantrel
