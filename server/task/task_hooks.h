// What tasks ask of the modules above them. The calls come from any thread, a disk worker's too, and
// the hub is called with no lock of the task engine held, so it may call the task manager back.
#pragma once

#include <functional>
#include <string>

#include "common/info_hash.h"
#include "server/util/conn_key.h"

namespace vantrel {

// The message hub, and through it the tracker.
class ITaskHub {
public:
    virtual ~ITaskHub() = default;

    virtual void AnnounceTask(const InfoHash& hash) = 0;
    // An announce with the given "complete" flag, and nothing else.
    virtual void ReportProgress(const InfoHash& hash, bool complete) = 0;
    virtual void AddMasterSource(const InfoHash& hash) = 0;
    virtual void ResumeTask(const InfoHash& hash) = 0;
    virtual void CloseTask(const InfoHash& hash) = 0;

    // Requests to this peer have expired, so it can be asked again.
    virtual void RequestMoreBlocks(const ConnKey& conn) = 0;
    // Closes and forgets the connection of a peer that has already left its task.
    virtual void DropConnection(const ConnKey& conn) = 0;
};

// Hands "path" or "path|ad text" to the queue of files to publish. It must not add a task itself.
using PublishQueue = std::function<void(const std::string& path)>;

}  // namespace vantrel
