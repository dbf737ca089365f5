// The payloads of the admin port's replies, as Lintrove reads them into a host's buffers.

#include <cstdlib>
#include <vector>

#include "common/admin_protocol.h"
#include "netlib/links/link_export.h"
#include "netlib/list_replies.h"

namespace vantrel::netlib {
namespace {

template <typename Entry>
void ReadIntoTwoEntries(NetErrorCode (*read)(ByteSpan, const ListOutput<Entry>&), ByteSpan payload) {
    std::vector<Entry> entries(2);
    std::uint32_t size = 2 * sizeof(Entry);
    std::uint32_t count = 0;
    if (read(payload, {entries.data(), &size, &count}) == NET_OK && count > entries.size()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan payload = std::as_bytes(std::span(data, size));
    ReadIntoTwoEntries(ReadFileList, payload);
    ReadIntoTwoEntries(ReadDirTaskList, payload);
    ReadIntoTwoEntries(ReadTaskList, payload);
    ReadIntoTwoEntries(ReadPeerList, payload);
    TaskInfoEntry entry{};
    ReadTaskInfo(payload, entry);
    ServerStatusBlock::Parse(payload);
    for (const auto& record : ReadExportRecords(payload).value_or(std::vector<ExportLinkRecord>())) {
        MakeLink(record, {.nameForm = NameForm::WithoutDrive});
    }
    return 0;
}

}  // namespace vantrel::netlib
