// The registered tasks, by hash, folder, path and metafile key. Any thread may call it.
// Lock order: the index lock, then the hash map's. Whoever walks tasks walks a copy, without a lock.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "server/task/task.h"
#include "server/util/ref_map.h"

namespace vantrel {

using TaskList = std::vector<RefPtr<CTask>>;

class TaskIndex {
public:
    // Does nothing when a task has that hash already.
    void Insert(const RefPtr<CTask>& task);
    // Does nothing when another task has taken this one's place.
    void Remove(const RefPtr<CTask>& task);

    RefPtr<CTask> Find(const InfoHash& hash) const { return byHash_.Find(hash); }
    std::size_t Count() const { return byHash_.Count(); }
    TaskList InHashOrder() const { return byHash_.Snapshot(); }
    TaskList AtPath(std::string_view path) const;
    // These two take the name however it is spelt, as Windows does.
    TaskList WithKey(std::string_view key) const;
    bool IsDataFile(std::string_view path) const;
    // The tasks with a data file of that name, in whatever folder.
    TaskList WithDataFileNamed(std::string_view name) const;

    // These give folders in the order of their names, and a folder's tasks in the order they came.
    TaskList InFolder(std::string_view folder) const;
    TaskList UnderPrefix(std::string_view prefix) const;
    TaskList InFolderOrder() const { return UnderPrefix({}); }
    std::size_t CountInFolder(std::string_view folder) const;

private:
    using TasksByName = std::multimap<std::string, RefPtr<CTask>, std::less<>>;

    static TaskList Named(const TasksByName& tasks, std::string_view name);
    static void Erase(TasksByName& tasks, std::string_view name, const RefPtr<CTask>& task);

    mutable std::mutex mutex_;
    RefMap<InfoHash, CTask> byHash_;
    std::map<std::string, TaskList, std::less<>> byFolder_;
    TasksByName byPath_;
    TasksByName byKey_;
    std::unordered_multiset<std::string> dataFiles_;
    TasksByName byDataFileName_;
};

}  // namespace vantrel
