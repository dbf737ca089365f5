// The names under which a task's metafile and progress file lie in the seeds folder.
// Any thread may call these.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The key of a task that is named by its data file: the path with '_' for ':', '\' and '/'.
std::string KeyOfDataPath(std::string_view path);

std::string StoredMetafilePath(std::string_view key);
std::string ProgressFilePath(std::string_view key);

}  // namespace vantrel
