// Reads the small files that the provider maintains, each of which counts only up to a fixed size.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The first `limit` bytes at most; nothing when the file cannot be read.
std::optional<std::string> ReadFileStart(std::string_view path, std::size_t limit);

}  // namespace vantrel
