// Between the host's paths and the Windows form that everything above this layer uses.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// "/home/a" gives "Z:\home\a".
std::string FromNativePath(std::string_view native);

std::string NativeExecutablePath();

// The host's folder behind a drive letter, whether it exists or not.
std::string NativeDriveRoot(char letter);

}  // namespace vantrel::platform
