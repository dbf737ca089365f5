// Turns the payloads of the server's list replies into the host's entries. Nothing is written to the
// entries unless the whole reply is sound and fits. Any thread may call these.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "common/metainfo.h"
#include "common/task_records.h"
#include "netlib/entries.h"
#include "netlib/error_code.h"

namespace vantrel::netlib {

// The host's buffer and the two numbers that go with it.
template <typename Entry>
struct ListOutput {
    Entry* entries = nullptr;
    // In bytes; receives the number needed when that is more.
    std::uint32_t* size = nullptr;
    std::uint32_t* count = nullptr;

    bool IsGiven() const { return entries != nullptr && size != nullptr && count != nullptr; }
};

NetErrorCode ReadFileList(ByteSpan payload, const ListOutput<TaskFileEntry>& output);
NetErrorCode ReadDirTaskList(ByteSpan payload, const ListOutput<DirTaskEntry>& output);
NetErrorCode ReadTaskList(ByteSpan payload, const ListOutput<TaskInfoEntry>& output);
NetErrorCode ReadPeerList(ByteSpan payload, const ListOutput<PeerEntry>& output);
NetErrorCode ReadTaskInfo(ByteSpan payload, TaskInfoEntry& entry);

// Nothing when a record is cut short.
std::optional<std::vector<ExportLinkRecord>> ReadExportRecords(ByteSpan payload);

void FillFromMetafile(TaskFileEntry& entry, const CMetaInfo& metafile, std::size_t index);

}  // namespace vantrel::netlib
