// What Lintrove writes into its caller's buffers. Hosts are built apart from the library, so these
// layouts never change. Integers are in host order unless a field says otherwise, rates are in bytes
// per second, and a field called "unused" keeps what the caller had there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::netlib {

// A task is named by this many hexadecimal digits. They are read and written without a terminator.
inline constexpr std::size_t kHashTextSize = 40;

// The size of the buffer that receives an ad address; at most one byte less is written.
inline constexpr std::size_t kAdAddressSize = 2048;

// The size of the buffer that receives the local address.
inline constexpr std::size_t kLocalIpSize = 16;

struct ServerStatus {
    std::uint8_t clientId[20];
    std::uint32_t uploadedMegabytes;
    std::uint32_t downloadedMegabytes;
    std::uint32_t uploadRate;
    std::uint32_t downloadRate;
    std::uint32_t taskCount;
    std::uint32_t registeredTaskCount;
    std::uint16_t htpPort;
    std::uint16_t htpLimit;
    std::uint8_t upLimit;  // in units of 4 KB/s
    std::uint8_t npLimit;
    std::uint8_t srcLimit;
    std::uint8_t connectionState;  // bit 5 always; bit 4 logged in at the tracker; bits 0-3 the NAT type
    std::uint8_t reserved[24];
};
static_assert(sizeof(ServerStatus) == 76 && offsetof(ServerStatus, htpPort) == 44);

// The part that both kinds of task entry share.
struct TaskCounters {
    std::uint32_t totalLengthHigh;
    std::uint32_t totalLengthLow;
    std::uint32_t completedHigh;  // of the total length, what the server holds
    std::uint32_t completedLow;
    std::uint32_t uploaded;  // these two wrap at 4 GiB
    std::uint32_t downloaded;
    std::uint32_t uploadRate;
    std::uint32_t downloadRate;
};

struct DirTaskEntry {
    char hash[kHashTextSize];
    std::uint32_t unused40;
    TaskCounters counters;
    std::uint8_t upLimit;  // in units of 4 KB/s
    std::uint8_t npLimit;
    std::uint8_t srcLimit;
    std::uint8_t state;  // a TaskState
    std::uint8_t peerAllowance;
    std::uint8_t peerCount;
    std::uint8_t kind;  // a TaskKind
    std::uint8_t unused83;
    std::uint16_t fileCount;
    std::uint8_t unused86[3];
    char name[510];  // GBK: the file name, '|', the ad address
    std::uint8_t unused599;
};
static_assert(sizeof(DirTaskEntry) == 600 && offsetof(DirTaskEntry, upLimit) == 76 &&
              offsetof(DirTaskEntry, name) == 89);

struct TaskInfoEntry {
    char hash[kHashTextSize];
    TaskCounters counters;
    std::uint8_t upLimit;
    std::uint8_t state;
    std::uint8_t peerCount;
    std::uint8_t kind;
    std::uint32_t creationTime;  // seconds since 1970
    std::uint16_t fileCount;
    std::uint8_t flags;  // bit 0 anti-leech, bit 1 anti-download
    std::uint8_t unused83[3];
    char16_t name[510];  // the path, '|', the ad address
    std::uint8_t unused1106[2];
};
static_assert(sizeof(TaskInfoEntry) == 1108 && offsetof(TaskInfoEntry, creationTime) == 76 &&
              offsetof(TaskInfoEntry, name) == 86);

struct TaskFileEntry {
    std::uint32_t length;
    std::uint32_t written;  // not set for a file of a metafile
    std::uint16_t index;
    char16_t name[255];
};
static_assert(sizeof(TaskFileEntry) == 520 && offsetof(TaskFileEntry, name) == 10);

struct PeerEntry {
    std::uint8_t peerId[20];
    std::uint32_t uploaded;
    std::uint32_t downloaded;
    std::uint32_t uploadRate;
    std::uint32_t downloadRate;
    std::uint32_t address;  // these two are in network order, as in a socket address
    std::uint16_t port;
    std::uint8_t natType;
    std::uint8_t minutesConnected;
};
static_assert(sizeof(PeerEntry) == 44 && offsetof(PeerEntry, address) == 36);

}  // namespace vantrel::netlib
