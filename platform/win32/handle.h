// The owner of a kernel handle. For Windows-only code.
#pragma once

#include <windows.h>

#include <memory>

namespace vantrel::platform {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

// Windows has two values for "no handle"; the result is null for either.
inline ScopedHandle OwnHandle(HANDLE handle) {
    return ScopedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace vantrel::platform
