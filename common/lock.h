// The lock of managers and shared objects, and its scoped holder. A thread may enter its own lock
// again. Where that is not needed, a plain std::mutex serves as well.
#pragma once

#include <mutex>

namespace vantrel {

using CLock = std::recursive_mutex;
using CAutoLock = std::lock_guard<CLock>;

// A value that one thread may replace while others read it; readers get a copy.
template <typename T>
class Guarded {
public:
    T Get() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(T value) {
        const std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace vantrel
