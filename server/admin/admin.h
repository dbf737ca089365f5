// The process's own administration objects, for the start and stop sequence and for the modules that
// add tasks. They are made together on first use, by any thread.
#pragma once

#include "server/admin/admin_services.h"
#include "server/admin/server_frame.h"
#include "server/admin/web_server.h"

namespace vantrel {

MediaHooks& GetMediaHooks();
TaskAdder& GetTaskAdder();
CShareTaskMgr& GetShareTaskMgr();
// With all commands registered.
IAppFrame& GetServerFrame();
WebAdminServer& GetWebAdminServer();

}  // namespace vantrel
