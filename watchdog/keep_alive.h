// The watch: looks for a process at a fixed interval, and starts it again when it is gone.
// It has a thread of its own, from construction to destruction.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "platform/event.h"
#include "watchdog/keep_alive_config.h"

namespace vantrel::watchdog {

// Prints why, when the service manager refuses the start. A set `stop` ends the waits at once.
bool StartServiceAndReport(std::string_view name, platform::Event* stop = nullptr);

class KeepAlive {
public:
    KeepAlive(KeepAliveConfig config, std::string logPath);
    // Stops without a bound, unless Stop has done so.
    ~KeepAlive();

    // Every wait of the watch ends as soon as it is asked to stop, but a start that the service
    // manager holds up has no end that the watch could bring about. False when the watch has not
    // ended within `bound`; its thread then runs on.
    bool Stop(std::chrono::milliseconds bound);

private:
    void Watch();
    void CheckAndRestart();
    std::string_view Restart();
    void Log(std::string_view message) const;

    const KeepAliveConfig config_;
    const std::string logPath_;
    platform::Event stop_{platform::Event::Mode::ManualReset};
    platform::Event ended_{platform::Event::Mode::ManualReset};
    std::thread thread_;
};

}  // namespace vantrel::watchdog
