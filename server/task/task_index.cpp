#include "server/task/task_index.h"

#include "common/path.h"

namespace vantrel {

void TaskIndex::Insert(const RefPtr<CTask>& task) {
    const std::lock_guard lock(mutex_);
    if (!byHash_.Insert(task->Hash(), task)) {
        return;
    }
    byFolder_[task->GetDirectory()].push_back(task);
    byPath_.emplace(task->GetFullPath(), task);
    byKey_.emplace(ComparablePath(task->GetKey()), task);
    for (const std::string& path : task->DataPaths()) {
        dataFiles_.insert(ComparablePath(path));
        byDataFileName_.emplace(ComparablePath(FileNameOf(path)), task);
    }
}

void TaskIndex::Remove(const RefPtr<CTask>& task) {
    const std::lock_guard lock(mutex_);
    if (byHash_.Find(task->Hash()) != task) {
        return;
    }
    byHash_.Take(task->Hash());

    const auto folder = byFolder_.find(task->GetDirectory());
    std::erase(folder->second, task);
    if (folder->second.empty()) {
        byFolder_.erase(folder);
    }
    Erase(byPath_, task->GetFullPath(), task);
    Erase(byKey_, ComparablePath(task->GetKey()), task);
    for (const std::string& path : task->DataPaths()) {
        dataFiles_.erase(dataFiles_.find(ComparablePath(path)));
        Erase(byDataFileName_, ComparablePath(FileNameOf(path)), task);
    }
}

TaskList TaskIndex::AtPath(std::string_view path) const {
    const std::lock_guard lock(mutex_);
    return Named(byPath_, path);
}

TaskList TaskIndex::WithKey(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    return Named(byKey_, ComparablePath(key));
}

bool TaskIndex::IsDataFile(std::string_view path) const {
    const std::string comparable = ComparablePath(path);
    const std::lock_guard lock(mutex_);
    return dataFiles_.contains(comparable);
}

TaskList TaskIndex::WithDataFileNamed(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    return Named(byDataFileName_, ComparablePath(name));
}

TaskList TaskIndex::InFolder(std::string_view folder) const {
    const std::lock_guard lock(mutex_);
    const auto found = byFolder_.find(folder);
    return found == byFolder_.end() ? TaskList() : found->second;
}

TaskList TaskIndex::UnderPrefix(std::string_view prefix) const {
    const std::lock_guard lock(mutex_);
    TaskList tasks;
    for (auto folder = byFolder_.lower_bound(prefix);
         folder != byFolder_.end() && folder->first.starts_with(prefix); ++folder) {
        tasks.insert(tasks.end(), folder->second.begin(), folder->second.end());
    }
    return tasks;
}

std::size_t TaskIndex::CountInFolder(std::string_view folder) const {
    const std::lock_guard lock(mutex_);
    const auto found = byFolder_.find(folder);
    return found == byFolder_.end() ? 0 : found->second.size();
}

TaskList TaskIndex::Named(const TasksByName& tasks, std::string_view name) {
    TaskList named;
    for (auto [entry, last] = tasks.equal_range(name); entry != last; ++entry) {
        named.push_back(entry->second);
    }
    return named;
}

void TaskIndex::Erase(TasksByName& tasks, std::string_view name, const RefPtr<CTask>& task) {
    const auto [first, last] = tasks.equal_range(name);
    tasks.erase(std::find_if(first, last, [&](const auto& entry) { return entry.second == task; }));
}

}  // namespace vantrel
