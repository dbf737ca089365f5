#include "platform/event.h"

namespace vantrel::platform {

void Event::Set() {
    // Notified under the lock, so that a waiter may destroy the event as soon as it wakes.
    const std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
}

void Event::Reset() {
    const std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::IsSet() const {
    const std::lock_guard lock(mutex_);
    return set_;
}

void Event::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
    set_ = mode_ == Mode::ManualReset;
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return set_; })) {
        return false;
    }
    set_ = mode_ == Mode::ManualReset;
    return true;
}

}  // namespace vantrel::platform
