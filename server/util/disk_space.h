// Choosing a drive for downloads. Any thread may call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/drive_table.h"

namespace vantrel {

// `downPath` when its drive has room for `size` bytes; otherwise the media folder, created if need
// be, of a drive that has.
std::optional<std::string> SelectDownloadPath(const std::string& downPath, std::uint64_t size);

// The path, on the first fixed drive where it exists.
std::optional<std::string> FindPathOnFixedDrives(std::string_view path);

}  // namespace vantrel
