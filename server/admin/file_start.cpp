#include "server/admin/file_start.h"

#include <algorithm>

#include "platform/file.h"

namespace vantrel {

std::optional<std::string> ReadFileStart(std::string_view path, std::size_t limit) {
    const platform::File file = platform::File::Open(path, platform::File::Mode::Read);
    const auto size = file ? file.Size() : std::nullopt;
    if (!size) {
        return std::nullopt;
    }
    std::string text(std::min<std::uint64_t>(*size, limit), '\0');
    const auto count = file.ReadAt(0, std::as_writable_bytes(std::span(text)));
    if (!count) {
        return std::nullopt;
    }
    text.resize(*count);
    return text;
}

}  // namespace vantrel
