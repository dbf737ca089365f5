// One disk operation, and what the disk IO manager needs of the tasks to carry it out.
// A request belongs to one thread at a time and travels by being moved.
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "common/info_hash.h"
#include "server/util/conn_key.h"
#include "server/util/ref_counted.h"

namespace vantrel {

enum IoOp { IO_OP_WRITE = 1, IO_OP_READ = 2 };
enum IoResult { IO_DONE = 0, IO_FAILED = 3 };

struct IoRequest {
    IoOp op = IO_OP_READ;
    std::uint32_t length = 0;
    // A read may answer several requests of one length that follow each other.
    std::uint32_t blockCount = 1;
    // Within the task's data.
    std::uint64_t offset = 0;
    // The bytes to write, or the bytes read. A read is posted without room: it gets its room
    // when it starts, so that a long queue holds no memory.
    Bytes data;
    InfoHash hash;
    // The peer connection that the operation belongs to.
    ConnKey conn;
    // The peer that asked for a read, kept alive until the read has ended.
    RefPtr<RefCountedObject> owner;
    IoResult result = IO_DONE;
};

// The write slot of a drive, held while a write runs: no other request of the drive starts meanwhile.
// A write that has long work to do after its bytes are written lets go of it for that time.
class IDriveSlot {
public:
    // Lets the drive's other requests start. Nothing that the caller does then may need their order.
    virtual void Release() = 0;
    // Waits for the slot and holds it again. Called with no task lock held.
    virtual void Retake() = 0;
    // The drive is stopping: long work is given up.
    virtual bool Stopping() const = 0;

protected:
    ~IDriveSlot() = default;
};

// For writes that hold no drive's slot.
class NoDriveSlot final : public IDriveSlot {
public:
    void Release() override {}
    void Retake() override {}
    bool Stopping() const override { return false; }
};

// Called on the drives' threads with no lock held: for each drive one write at a time, and up to
// 24 reads side by side and beside that write.
class ITaskStorage {
public:
    virtual ~ITaskStorage() = default;

    // True when everything was written. The bytes may be changed on the way (scrambled).
    virtual bool WriteTaskData(const InfoHash& hash, std::uint64_t offset, MutableByteSpan data) = 0;
    // The same, for a write that holds `slot`.
    virtual bool WriteTaskData(const InfoHash& hash, std::uint64_t offset, MutableByteSpan data,
                               IDriveSlot& /*slot*/) {
        return WriteTaskData(hash, offset, data);
    }

    // The count of plain content bytes read; anything short of the buffer's size fails the request.
    virtual std::size_t ReadTaskData(const InfoHash& hash, std::uint64_t offset, MutableByteSpan buffer) = 0;

    // Fills the read-ahead block of `request.owner`, which is never null, if that peer still wants
    // `request.offset`.
    virtual void ReadTaskDataToPeerCache(const IoRequest& request) = 0;
};

}  // namespace vantrel
