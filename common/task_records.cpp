#include "common/task_records.h"

namespace vantrel {
namespace {

InfoHash ReadHexHash(WireReader& in) {
    const std::optional<InfoHash> hash = HexToHash(AsText(in.Take(InfoHash::kHexSize)));
    if (!hash) {
        in.Fail();
    }
    return hash.value_or(InfoHash{});
}

// Everything but the flags, which the two records carry differently.
void WriteSummary(const TaskSummary& task, ByteBuffer& out) {
    out.AppendText(HashToHex(task.hash)).AppendU32(task.id);
    out.AppendU64(task.totalLength).AppendU64(task.presentBytes);
    out.AppendU32(task.uploadedBytes).AppendU32(task.downloadedBytes);
    out.AppendU32(task.uploadRate).AppendU32(task.downloadRate);
    out.AppendU8(task.upLimit).AppendU8(task.npLimit).AppendU8(task.srcLimit);
    out.AppendU8(task.state).AppendU8(task.peerAllowance).AppendU8(task.peerCount);
    out.AppendU8(task.kind).AppendU8(task.registered ? 1 : 0).AppendU16(task.fileCount);
}

TaskSummary ReadSummary(WireReader& in) {
    return {.hash = ReadHexHash(in),
            .id = in.U32(),
            .totalLength = in.U64(),
            .presentBytes = in.U64(),
            .uploadedBytes = in.U32(),
            .downloadedBytes = in.U32(),
            .uploadRate = in.U32(),
            .downloadRate = in.U32(),
            .upLimit = in.U8(),
            .npLimit = in.U8(),
            .srcLimit = in.U8(),
            .state = TaskState{in.U8()},
            .peerAllowance = in.U8(),
            .peerCount = in.U8(),
            .kind = TaskKind{in.U8()},
            .registered = in.U8() != 0,
            .fileCount = in.U16()};
}

template <typename Record>
std::optional<Record> IfWhole(const WireReader& in, Record record) {
    return in.Ok() ? std::optional(std::move(record)) : std::nullopt;
}

// The NUL behind the hash text, and two reserved bytes.
constexpr std::size_t kExportGap = 3;

}  // namespace

void TaskStatusRecord::Write(ByteBuffer& out) const {
    WriteSummary(task, out);
    out.AppendU8(task.flags).AppendU32(creationTime).AppendCString(text);
}

std::optional<TaskStatusRecord> TaskStatusRecord::Read(WireReader& in) {
    TaskStatusRecord record{.task = ReadSummary(in)};
    record.task.flags = in.U8();
    record.creationTime = in.U32();
    record.text = in.CString();
    return IfWhole(in, std::move(record));
}

void TaskRecord::Write(ByteBuffer& out) const {
    WriteSummary(task, out);
    out.AppendU8(0)
        .AppendU8(task.flags & TASK_FLAG_ANTI_LEECH)
        .AppendU8(task.flags & TASK_FLAG_ANTI_DOWNLOAD);
    out.AppendCString(text);
}

std::optional<TaskRecord> TaskRecord::Read(WireReader& in) {
    TaskRecord record{.task = ReadSummary(in)};
    in.Skip(1);
    record.task.flags = in.U8() & TASK_FLAG_ANTI_LEECH;
    record.task.flags |= in.U8() & TASK_FLAG_ANTI_DOWNLOAD;
    record.text = in.CString();
    return IfWhole(in, std::move(record));
}

// The console reads the address and the port with their bytes reversed, unlike the rest.
void PeerStatusRecord::Write(ByteBuffer& out) const {
    out.Append(peerId).AppendU32(uploadedBytes).AppendU32(downloadedBytes);
    out.AppendU32(uploadRate).AppendU32(downloadRate);
    out.AppendU32Le(endpoint.address.Value()).AppendU16Le(endpoint.port);
    out.AppendU8(natType).AppendU8(minutesConnected);
}

std::optional<PeerStatusRecord> PeerStatusRecord::Read(WireReader& in) {
    return IfWhole(in, PeerStatusRecord{.peerId = in.Array<20>(),
                                        .uploadedBytes = in.U32(),
                                        .downloadedBytes = in.U32(),
                                        .uploadRate = in.U32(),
                                        .downloadRate = in.U32(),
                                        .endpoint = {Ipv4Address(in.U32Le()), in.U16Le()},
                                        .natType = in.U8(),
                                        .minutesConnected = in.U8()});
}

void FileStatusRecord::Write(ByteBuffer& out) const {
    out.AppendU32(length).AppendU32(writtenBytes).AppendU16(index).AppendU8(0).AppendCString(path);
}

std::optional<FileStatusRecord> FileStatusRecord::Read(WireReader& in) {
    FileStatusRecord record{.length = in.U32(), .writtenBytes = in.U32(), .index = in.U16()};
    in.Skip(1);
    record.path = in.CString();
    return IfWhole(in, std::move(record));
}

void ExportLinkRecord::Write(ByteBuffer& out) const {
    out.AppendU32(fileSize).AppendU32(creationDate).AppendText(HashToHex(linkHash));
    out.AppendZeros(kExportGap).AppendCString(path);
}

std::optional<ExportLinkRecord> ExportLinkRecord::Read(WireReader& in) {
    ExportLinkRecord record{.fileSize = in.U32(), .creationDate = in.U32(), .linkHash = ReadHexHash(in)};
    in.Skip(kExportGap);
    record.path = in.CString();
    return IfWhole(in, std::move(record));
}

}  // namespace vantrel
