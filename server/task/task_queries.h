// What the queries of the task manager are asked with. Plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/info_hash.h"

namespace vantrel {

// Creation dates in seconds since 1970, both ends included.
struct DateWindow {
    std::uint32_t from = 0;
    std::uint32_t to = 0;

    bool Contains(std::uint32_t date) const { return from <= date && date <= to; }
};

struct TaskPathFilter {
    // The bits of `options`. With none of them nothing is found.
    static constexpr std::uint8_t kByPath = 1;
    static constexpr std::uint8_t kByDate = 2;
    static constexpr std::uint8_t kByName = 4;

    DateWindow window;
    std::uint8_t options = 0;
    std::string text;
};

// Any other value finds nothing.
enum class TaskQueryType : std::uint8_t { All = 0, Folder = 1, Window = 2, Key = 4 };

struct TaskQueryFilter {
    DateWindow window;
    TaskQueryType type = TaskQueryType::All;
    // Only folders that begin with this are searched.
    std::string pathRestriction;
    std::string keyText;
};

// The queries that return their records stop at the last that would fit into this many bytes.
inline constexpr std::size_t kQueryResultLimit = 10'240'000;

enum class TaskListMode {
    UnfinishedShares = 1,
    Downloads = 2,
    Active = 3,  // every task of the folder; without a folder, every task that has a peer
};

// What the players' servers and the HTTP agent add to the list of downloads from the web.
struct HttpActivity {
    struct Transfer {
        InfoHash key;
        std::uint32_t rate = 0;
        std::uint32_t downloadedBytes = 0;
        std::uint32_t fileSize = 0;
        std::string fileName;
    };

    std::uint32_t playerRate = 0;
    // The rate and the bytes of the transfer that feeds a task.
    std::function<Transfer(const InfoHash& task)> taskTransfer;
    std::vector<Transfer> fileDownloads;
};

}  // namespace vantrel
