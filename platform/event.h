// A flag that threads can wait for. Any thread may call it. Its waits run on real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantrel::platform {

class Event {
public:
    enum class Mode {
        AutoReset,    // a wait that succeeds clears the flag: "there is work"
        ManualReset,  // stays set until Reset: "stop"
    };

    explicit Event(Mode mode = Mode::AutoReset) : mode_(mode) {}

    void Set();
    void Reset();
    bool IsSet() const;

    void Wait();
    // False when the time ran out first.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    const Mode mode_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace vantrel::platform
