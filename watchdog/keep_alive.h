// The watch: looks for a process at a fixed interval, and starts it again when it is gone.
// It has a thread of its own, from construction to destruction.
#pragma once

#include <string>
#include <string_view>
#include <thread>

#include "platform/event.h"
#include "watchdog/keep_alive_config.h"

namespace vantrel::watchdog {

// Prints why, when the service manager refuses the start.
bool StartServiceAndWait(std::string_view name);

class KeepAlive {
public:
    KeepAlive(KeepAliveConfig config, std::string logPath);
    ~KeepAlive();

private:
    void Watch();
    void CheckAndRestart();
    std::string_view Restart() const;
    void Log(std::string_view message) const;

    const KeepAliveConfig config_;
    const std::string logPath_;
    platform::Event stop_{platform::Event::Mode::ManualReset};
    std::thread thread_;
};

}  // namespace vantrel::watchdog
