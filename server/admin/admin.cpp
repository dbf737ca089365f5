#include "server/admin/admin.h"

#include "server/admin/admin_commands.h"
#include "server/admin/publisher.h"
#include "server/admin/web_commands.h"

namespace vantrel {
namespace {

// Members go in the reverse of this order, so each outlives those that use it.
struct Administration {
    Administration() { RegisterAdminCmdHandlers(registry, services); }

    MediaHooks media;
    TaskAdder adder{GetTaskMgr(), GetMsgPool(), GetDbTaskConfig()};
    Publisher publisher{GetTaskMgr(), adder, GetHttpAgent(), media};
    CShareTaskMgr shareQueue{publisher};
    const AdminServices services{
        .tasks = GetTaskMgr(),
        .ids = GetHash2ID(),
        .hub = GetMsgPool(),
        .tracker = GetTrackerMgr(),
        .adder = adder,
        .shareQueue = shareQueue,
        .ipRules = GetIpRules(),
        .domainRules = GetDomainRules(),
        .media = media,
    };
    AdminCmdRegistry registry;
    CServerFrame frame{registry};
    WebAdminServer web{std::bind_front(ExpandWebCommand, std::cref(services))};
};

Administration& Instance() {
    static Administration administration;
    return administration;
}

}  // namespace

MediaHooks& GetMediaHooks() {
    return Instance().media;
}

TaskAdder& GetTaskAdder() {
    return Instance().adder;
}

CShareTaskMgr& GetShareTaskMgr() {
    return Instance().shareQueue;
}

IAppFrame& GetServerFrame() {
    return Instance().frame;
}

WebAdminServer& GetWebAdminServer() {
    return Instance().web;
}

}  // namespace vantrel
