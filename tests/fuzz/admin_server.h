// The administration of a server that is not started, for the fuzz targets that run commands. Its
// tasks last for one input, and its program folder is on the scratch drive C:.
#pragma once

#include "platform/file.h"
#include "server/admin/admin_services.h"
#include "server/admin/publisher.h"
#include "server/net/io_manager.h"
#include "server/util/paths.h"

namespace vantrel::test {

struct AdminServer {
    AdminServer() {
        SetProgramDir("C:\\fuzz\\");
        platform::MakeFolders(SeedDir());
    }

    CDbTaskConfig database;
    CHash2ID ids;
    CTaskMgr tasks{database, GetIomgr(), ids};
    MediaHooks media;
    TaskAdder adder{tasks, GetMsgPool(), database};
    Publisher publisher{tasks, adder, GetHttpAgent(), media};
    CShareTaskMgr shareQueue{publisher};
    IpRules ipRules;
    DomainRules domainRules;
    AdminServices services{tasks,   ids,         GetMsgPool(), GetTrackerMgr(), adder, shareQueue,
                           ipRules, domainRules, media};
};

}  // namespace vantrel::test
