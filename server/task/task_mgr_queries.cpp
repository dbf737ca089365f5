// Finding the tasks whose links are exported, and changing all the tasks of a folder at once.
#include "common/link_code.h"
#include "common/path.h"
#include "common/text.h"
#include "server/task/task_mgr.h"

namespace vantrel {
namespace {

template <typename Predicate>
TaskList Where(TaskList tasks, Predicate matches) {
    std::erase_if(tasks, [&](const RefPtr<CTask>& task) { return !matches(*task); });
    return tasks;
}

TaskList CreatedIn(TaskList tasks, DateWindow window) {
    return Where(std::move(tasks),
                 [&](const CTask& task) { return window.Contains(task.GetCreationDate()); });
}

TaskList NamedLike(TaskList tasks, std::string_view text) {
    const std::string wanted = ToLower(text);
    return Where(std::move(tasks),
                 [&](const CTask& task) { return Contains(ToLower(task.GetFullPath()), wanted); });
}

TaskList Select(const TaskIndex& index, const TaskPathFilter& filter) {
    const bool byDate = (filter.options & TaskPathFilter::kByDate) != 0;
    const bool byName = (filter.options & TaskPathFilter::kByName) != 0;
    if ((filter.options & TaskPathFilter::kByPath) != 0) {
        TaskList tasks = index.UnderPrefix(filter.text);
        return byDate ? CreatedIn(std::move(tasks), filter.window) : tasks;
    }
    if (byDate) {
        // Together with a window the name is matched with regard to case.
        return Where(CreatedIn(index.InFolderOrder(), filter.window),
                     [&](const CTask& task) { return !byName || Contains(task.GetFullPath(), filter.text); });
    }
    return byName ? NamedLike(index.InFolderOrder(), filter.text) : TaskList();
}

TaskList Select(const TaskIndex& index, const TaskQueryFilter& filter) {
    TaskList tasks = index.UnderPrefix(filter.pathRestriction);
    switch (filter.type) {
        case TaskQueryType::All:
        case TaskQueryType::Folder:
            return tasks;
        case TaskQueryType::Window:
            return CreatedIn(std::move(tasks), filter.window);
        case TaskQueryType::Key:
            return NamedLike(std::move(tasks), filter.keyText);
    }
    return {};
}

TaskList Exportable(TaskList tasks) {
    return Where(std::move(tasks), [](const CTask& task) {
        return task.Kind() == TASK_KIND_SHARE || task.Kind() == TASK_KIND_UPLOAD;
    });
}

ExportLinkRecord LinkOf(const CTask& task) {
    return {.fileSize = static_cast<std::uint32_t>(task.GetFileLength(0)),
            .creationDate = task.GetCreationDate(),
            .linkHash = ScrambleLinkHash(task.Hash()),
            .path = task.GetFullPath()};
}

void WriteLinks(TaskList tasks, ByteBuffer& out) {
    for (const RefPtr<CTask>& task : Exportable(std::move(tasks))) {
        LinkOf(*task).Write(out);
    }
}

std::vector<ExportLinkRecord> CollectLinks(TaskList tasks, std::size_t limit) {
    std::vector<ExportLinkRecord> links;
    std::size_t used = 0;
    for (const RefPtr<CTask>& task : Exportable(std::move(tasks))) {
        ExportLinkRecord link = LinkOf(*task);
        link.path.resize(CutTo(link.path, kMaxPath - 1).size());
        used += ExportLinkRecord::kFixedSize + link.path.size() + 1;
        if (used > limit) {
            break;
        }
        links.push_back(std::move(link));
    }
    return links;
}

// The task that a hash or a full path names; nothing when `path` is to be taken for folders.
std::optional<TaskList> NamedTasks(const TaskIndex& index, const std::optional<InfoHash>& hash,
                                   std::string_view path) {
    if (hash) {
        const RefPtr<CTask> task = index.Find(*hash);
        return task ? TaskList{task} : TaskList();
    }
    TaskList tasks = index.AtPath(path);
    return tasks.empty() ? std::nullopt : std::optional(std::move(tasks));
}

TaskList NamedOrUnderPrefix(const TaskIndex& index, const std::optional<InfoHash>& hash,
                            std::string_view path) {
    std::optional<TaskList> named = NamedTasks(index, hash, path);
    return named ? std::move(*named) : index.UnderPrefix(path);
}

}  // namespace

void CTaskMgr::ListSharedTasks(ByteBuffer& out) const {
    WriteLinks(index_.InFolderOrder(), out);
}

void CTaskMgr::QueryTasksByPath(const TaskPathFilter& filter, ByteBuffer& out) const {
    const bool namesFile = (filter.options & TaskPathFilter::kByPath) != 0 && platform::FileSize(filter.text);
    WriteLinks(namesFile ? index_.AtPath(filter.text) : Select(index_, filter), out);
}

std::vector<ExportLinkRecord> CTaskMgr::ListSharedTaskRecords(std::size_t limit) const {
    return CollectLinks(index_.InFolderOrder(), limit);
}

std::vector<ExportLinkRecord> CTaskMgr::QueryTasksByFilter(const TaskPathFilter& filter,
                                                           std::size_t limit) const {
    return CollectLinks(Select(index_, filter), limit);
}

std::vector<ExportLinkRecord> CTaskMgr::QueryTasksByType(const TaskQueryFilter& filter,
                                                         std::size_t limit) const {
    return CollectLinks(Select(index_, filter), limit);
}

void CTaskMgr::DeleteUploadTasksUnderPath(std::string_view folder) {
    const CDbTaskConfig::Batch batch(database_);
    for (const RefPtr<CTask>& task : index_.UnderPrefix(folder)) {
        if (task->Kind() == TASK_KIND_UPLOAD) {
            DeleteTask(task->Hash());
        }
    }
}

bool CTaskMgr::SetTaskLimits(const std::optional<InfoHash>& hash, const TaskLimits& limits,
                             std::string_view path) {
    const TaskList tasks = NamedOrUnderPrefix(index_, hash, path);
    const CDbTaskConfig::Batch batch(database_);
    for (const RefPtr<CTask>& task : tasks) {
        task->SaveLimits(limits);
    }
    return !hash || !tasks.empty();
}

void CTaskMgr::SetTaskFlags(TaskFlags mask, TaskFlags values, std::string_view path,
                            const std::optional<InfoHash>& hash) {
    for (const RefPtr<CTask>& task : NamedOrUnderPrefix(index_, hash, path)) {
        task->SetFlags(mask, values);
    }
}

void CTaskMgr::RewriteAdUrls(std::string_view path, std::string_view adUrl,
                             const std::optional<InfoHash>& hash) {
    std::optional<TaskList> tasks = NamedTasks(index_, hash, path);
    if (!tasks) {
        tasks = Where(index_.InFolderOrder(),
                      [&](const CTask& task) { return Contains(task.GetDirectory(), path); });
    }
    for (const RefPtr<CTask>& task : *tasks) {
        task->RewriteAdUrl(adUrl);
    }
}

}  // namespace vantrel
