#include "netlib/list_replies.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "common/text.h"

namespace vantrel::netlib {
namespace {

constexpr std::size_t kCountSize = 4;
// With the terminator.
constexpr std::size_t kServerFileNameSize = 254;

// At most `limit` records, fewer when the bytes end between two of them.
template <typename Record>
std::optional<std::vector<Record>> ReadUpTo(WireReader in, std::size_t limit) {
    std::vector<Record> records;
    while (records.size() < limit && in.Remaining() > 0) {
        std::optional<Record> record = Record::Read(in);
        if (!record) {
            return std::nullopt;
        }
        records.push_back(std::move(*record));
    }
    return in.Ok() ? std::optional(std::move(records)) : std::nullopt;
}

void FillName(std::span<char> field, std::string_view name) {
    name = CutTo(name, field.size() - 1);
    *std::ranges::copy(name, field.begin()).out = '\0';
}

// The name takes as many units as it has bytes; those that it does not need are zero.
void FillName(std::span<char16_t> field, std::string_view name) {
    name = CutTo(name, field.size() - 1);
    std::ranges::fill(field.first(name.size() + 1), u'\0');
    std::ranges::copy(platform::GbkToUtf16(name).substr(0, name.size()), field.begin());
}

template <typename Entry>
void FillTask(Entry& entry, const TaskSummary& task, std::string_view name) {
    HashToHex(task.hash).copy(entry.hash, kHashTextSize);
    entry.counters = {
        .totalLengthHigh = static_cast<std::uint32_t>(task.totalLength >> 32),
        .totalLengthLow = static_cast<std::uint32_t>(task.totalLength),
        .completedHigh = static_cast<std::uint32_t>(task.presentBytes >> 32),
        .completedLow = static_cast<std::uint32_t>(task.presentBytes),
        .uploaded = task.uploadedBytes,
        .downloaded = task.downloadedBytes,
        .uploadRate = task.uploadRate,
        .downloadRate = task.downloadRate,
    };
    entry.upLimit = task.upLimit;
    entry.state = task.state;
    entry.peerCount = task.peerCount;
    entry.kind = task.kind;
    entry.fileCount = task.fileCount;
    FillName(entry.name, name);
}

void Fill(DirTaskEntry& entry, const TaskRecord& record) {
    FillTask(entry, record.task, record.text);
    entry.npLimit = record.task.npLimit;
    entry.srcLimit = record.task.srcLimit;
    entry.peerAllowance = record.task.peerAllowance;
}

void Fill(TaskInfoEntry& entry, const TaskStatusRecord& record) {
    FillTask(entry, record.task, record.text);
    entry.creationTime = record.creationTime;
    entry.flags = record.task.flags;
}

void Fill(TaskFileEntry& entry, const FileStatusRecord& record) {
    entry.length = record.length;
    entry.written = record.writtenBytes;
    entry.index = record.index;
    FillName(std::span(entry.name).first(kServerFileNameSize), record.path);
}

void Fill(PeerEntry& entry, const PeerStatusRecord& record) {
    std::memcpy(entry.peerId, record.peerId.data(), sizeof entry.peerId);
    entry.uploaded = record.uploadedBytes;
    entry.downloaded = record.downloadedBytes;
    entry.uploadRate = record.uploadRate;
    entry.downloadRate = record.downloadRate;
    std::memcpy(&entry.address, ByteBuffer().AppendAddress(record.endpoint.address).View().data(),
                sizeof entry.address);
    std::memcpy(&entry.port, ByteBuffer().AppendU16(record.endpoint.port).View().data(), sizeof entry.port);
    entry.natType = record.natType;
    entry.minutesConnected = record.minutesConnected;
}

// The host must have room for `announced` entries, which is at least the number of records.
template <typename Record, typename Entry>
NetErrorCode Deliver(const std::vector<Record>& records, std::uint32_t announced,
                     const ListOutput<Entry>& output) {
    const std::uint64_t needed = std::uint64_t{announced} * sizeof(Entry);
    if (!std::in_range<std::uint32_t>(needed)) {
        return NET_ERR_FAILED;
    }
    if (*output.size < needed) {
        *output.count = announced;
        *output.size = static_cast<std::uint32_t>(needed);
        return NET_ERR_BUFFER_SMALL;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        Fill(output.entries[i], records[i]);
    }
    *output.count = static_cast<std::uint32_t>(records.size());
    return NET_OK;
}

template <typename Record, typename Entry>
NetErrorCode DeliverExactly(const WireReader& in, std::uint32_t count, const ListOutput<Entry>& output) {
    const auto records = ReadUpTo<Record>(in, count);
    return records && records->size() == count ? Deliver(*records, count, output) : NET_ERR_FAILED;
}

}  // namespace

NetErrorCode ReadFileList(ByteSpan payload, const ListOutput<TaskFileEntry>& output) {
    if (payload.empty()) {
        return NET_ERR_NO_DATA;
    }
    WireReader in(payload);
    const std::uint32_t count = in.U32();
    const auto records = ReadUpTo<FileStatusRecord>(in, count);
    if (!records || records->size() < std::min<std::size_t>(count, FileStatusRecord::kMaxListed)) {
        return NET_ERR_FAILED;
    }
    return Deliver(*records, count, output);
}

NetErrorCode ReadDirTaskList(ByteSpan payload, const ListOutput<DirTaskEntry>& output) {
    if (payload.size() < kCountSize) {
        return payload.empty() ? NET_ERR_NO_DATA : NET_ERR_FAILED;
    }
    const std::uint32_t count = WireReader(payload.last(kCountSize)).U32();
    return DeliverExactly<TaskRecord>(WireReader(payload.first(payload.size() - kCountSize)), count, output);
}

NetErrorCode ReadTaskList(ByteSpan payload, const ListOutput<TaskInfoEntry>& output) {
    if (payload.empty()) {
        return NET_ERR_NO_DATA;
    }
    WireReader in(payload);
    const std::uint32_t count = in.U32();
    return DeliverExactly<TaskStatusRecord>(in, count, output);
}

NetErrorCode ReadPeerList(ByteSpan payload, const ListOutput<PeerEntry>& output) {
    const auto records = ReadUpTo<PeerStatusRecord>(WireReader(payload), payload.size());
    return records ? Deliver(*records, static_cast<std::uint32_t>(records->size()), output) : NET_ERR_FAILED;
}

NetErrorCode ReadTaskInfo(ByteSpan payload, TaskInfoEntry& entry) {
    WireReader in(payload);
    const auto record = TaskStatusRecord::Read(in);
    if (!record) {
        return payload.empty() ? NET_ERR_NO_DATA : NET_ERR_FAILED;
    }
    Fill(entry, *record);
    return NET_OK;
}

std::optional<std::vector<ExportLinkRecord>> ReadExportRecords(ByteSpan payload) {
    return ReadUpTo<ExportLinkRecord>(WireReader(payload), payload.size());
}

void FillFromMetafile(TaskFileEntry& entry, const CMetaInfo& metafile, std::size_t index) {
    entry.length = static_cast<std::uint32_t>(metafile.GetFileLength(index));
    entry.index = static_cast<std::uint16_t>(index);
    FillName(entry.name, metafile.Files().empty() ? metafile.GetName() : metafile.Files()[index].path);
}

}  // namespace vantrel::netlib
