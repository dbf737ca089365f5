#include "platform/posix/native_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>

#include "platform/code_page.h"
#include "platform/file.h"

namespace vantrel::platform {
namespace {

const std::string& DrivesFolder() {
    static const std::string folder = [] {
        std::string path = NativeExecutablePath();
        path.replace(path.rfind('/') + 1, std::string::npos, "drives/");
        mkdir(path.c_str(), 0777);
        mkdir((path + 'c').c_str(), 0777);
        return path;
    }();
    return folder;
}

// Resolves "." and ".." as Windows does: by the text alone, and never above the drive's root.
std::string WithinRoot(std::string_view path) {
    std::string resolved;
    while (!path.empty()) {
        const std::string_view element = path.substr(0, path.find('/'));
        path.remove_prefix(std::min(element.size() + 1, path.size()));
        if (element == "..") {
            resolved.resize(resolved.empty() ? 0 : resolved.rfind('/'));
        } else if (!element.empty() && element != ".") {
            resolved.append(1, '/').append(element);
        }
    }
    return resolved;
}

}  // namespace

std::string NativeExecutablePath() {
    std::array<char, PATH_MAX> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    return {path.data(), static_cast<std::size_t>(std::max<ssize_t>(length, 0))};
}

std::string NativeDriveRoot(char letter) {
    const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return lower == 'z' ? "/" : DrivesFolder() + lower;
}

std::string FromNativePath(std::string_view native) {
    std::string path(native);
    std::ranges::replace(path, '/', '\\');
    return "Z:" + Utf8ToGbk(path);
}

// Only a path with a drive names anything; every other gives the empty path, which no call accepts.
std::string NativePath(std::string_view path) {
    if (path.size() < 2 || std::isalpha(static_cast<unsigned char>(path[0])) == 0 || path[1] != ':' ||
        path.find('\0') != std::string_view::npos) {
        return {};
    }
    std::string rest = GbkToUtf8(path.substr(2));
    std::ranges::replace(rest, '\\', '/');
    const std::string root = NativeDriveRoot(path[0]);
    std::string native = (root == "/" ? "" : root) + WithinRoot(rest);
    if (native.empty() || rest.ends_with('/')) {
        native += '/';
    }
    return native;
}

}  // namespace vantrel::platform
