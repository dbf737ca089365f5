// The records in which the server describes its tasks to the console library and to the browser
// administration; docs/formats/task-records.md has their bytes. Plain values, for any thread.
//
// Write appends one record. Read takes one off the reader, and gives nothing when it is cut short.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/wire.h"

namespace vantrel {

enum TaskKind : std::uint8_t {
    TASK_KIND_NONE = 0,
    TASK_KIND_SHARE = 1,            // added by hash; its metainfo comes from peers
    TASK_KIND_DOWNLOAD = 2,         // added from a metafile
    TASK_KIND_UPLOAD = 3,           // a complete file; downloads end as this
    TASK_KIND_UPLOAD_EXTERNAL = 4,  // a complete file whose metafile names another tracker
};

enum TaskState : std::uint8_t { TASK_STATE_RUNNING = 1, TASK_STATE_PAUSED = 2, TASK_STATE_STOPPED = 3 };

using TaskFlags = std::uint8_t;
inline constexpr TaskFlags TASK_FLAG_ANTI_LEECH = 1;
inline constexpr TaskFlags TASK_FLAG_ANTI_DOWNLOAD = 2;

// The id of a task that has none yet.
inline constexpr std::uint32_t kNoTaskId = 0xFFFFFFFF;

// What TaskStatusRecord and TaskRecord have in common. Rates are in bytes a second.
struct TaskSummary {
    InfoHash hash;
    std::uint32_t id = kNoTaskId;
    std::uint64_t totalLength = 0;
    std::uint64_t presentBytes = 0;
    // Since the server started.
    std::uint32_t uploadedBytes = 0;
    std::uint32_t downloadedBytes = 0;
    std::uint32_t uploadRate = 0;
    std::uint32_t downloadRate = 0;
    std::uint8_t upLimit = 0;
    std::uint8_t npLimit = 0;
    std::uint8_t srcLimit = 0;
    TaskState state = TASK_STATE_RUNNING;
    std::uint8_t peerAllowance = 0;
    std::uint8_t peerCount = 0;
    TaskKind kind = TASK_KIND_NONE;
    bool registered = false;
    std::uint16_t fileCount = 0;
    TaskFlags flags = 0;
};

struct TaskStatusRecord {
    static constexpr std::size_t kFixedSize = 91;

    TaskSummary task;
    std::uint32_t creationTime = 0;
    std::string text;  // "path|ad address"

    void Write(ByteBuffer& out) const;
    static std::optional<TaskStatusRecord> Read(WireReader& in);
};

struct TaskRecord {
    static constexpr std::size_t kFixedSize = 89;

    TaskSummary task;
    std::string text;  // "name|ad address"

    void Write(ByteBuffer& out) const;
    static std::optional<TaskRecord> Read(WireReader& in);
};

struct PeerStatusRecord {
    static constexpr std::size_t kSize = 44;

    std::array<std::byte, 20> peerId{};
    std::uint32_t uploadedBytes = 0;
    std::uint32_t downloadedBytes = 0;
    std::uint32_t uploadRate = 0;
    std::uint32_t downloadRate = 0;
    Endpoint endpoint;
    std::uint8_t natType = 0;
    std::uint8_t minutesConnected = 0;

    void Write(ByteBuffer& out) const;
    static std::optional<PeerStatusRecord> Read(WireReader& in);
};

struct FileStatusRecord {
    static constexpr std::size_t kFixedSize = 11;
    // A list gives the true count, but no more records than this.
    static constexpr std::size_t kMaxListed = 255;

    std::uint32_t length = 0;
    std::uint32_t writtenBytes = 0;
    std::uint16_t index = 0;
    std::string path;

    void Write(ByteBuffer& out) const;
    static std::optional<FileStatusRecord> Read(WireReader& in);
};

struct ExportLinkRecord {
    static constexpr std::size_t kFixedSize = 51;

    std::uint32_t fileSize = 0;
    std::uint32_t creationDate = 0;
    InfoHash linkHash;  // the task's hash after ScrambleLinkHash
    std::string path;

    void Write(ByteBuffer& out) const;
    static std::optional<ExportLinkRecord> Read(WireReader& in);
};

// The records that follow each other in `bytes`, up to the first that is not whole.
template <typename Record>
std::vector<Record> ReadRecords(ByteSpan bytes) {
    std::vector<Record> records;
    WireReader in(bytes);
    while (std::optional<Record> record = Record::Read(in)) {
        records.push_back(std::move(*record));
    }
    return records;
}

}  // namespace vantrel
