#include "watchdog/keep_alive.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/service.h"

namespace vantrel::watchdog {
namespace {

using namespace std::chrono_literals;

// The service manager needs a moment to notice a death, and a new process to show in the list.
constexpr auto kPauseBeforeRestart = 1000ms;
constexpr auto kPauseAfterRestart = 2000ms;

}  // namespace

bool StartServiceAndWait(std::string_view name) {
    using Outcome = platform::ServiceStart::Outcome;
    const platform::ServiceStart start = platform::StartServiceAndWait(name);
    if (start.outcome == Outcome::Refused || start.outcome == Outcome::AlreadyRunning) {
        std::printf("Service start fail.Call StartService() Error_code:%d %s\n", start.errorCode,
                    start.outcome == Outcome::AlreadyRunning ? " the process is exist." : "");
        platform::SignalRefusedStart();
    }
    return start.outcome == Outcome::Running;
}

KeepAlive::KeepAlive(KeepAliveConfig config, std::string logPath)
    : config_(std::move(config)), logPath_(std::move(logPath)), thread_(&KeepAlive::Watch, this) {}

KeepAlive::~KeepAlive() {
    stop_.Set();
    thread_.join();
    Log("######### keepAlive Stop!#########");
}

void KeepAlive::Watch() {
    Log("#########start up keepAlive app!#########");
    do {
        CheckAndRestart();
    } while (!stop_.WaitFor(config_.interval));
}

void KeepAlive::CheckAndRestart() {
    const auto processes = platform::ListProcesses();
    if (!processes || std::ranges::find(*processes, config_.appFileName,
                                        &platform::ProcessEntry::imageName) != processes->end()) {
        return;
    }
    if (!stop_.WaitFor(kPauseBeforeRestart)) {
        Log(Restart());
        stop_.WaitFor(kPauseAfterRestart);
    }
}

std::string_view KeepAlive::Restart() const {
    if (config_.bService) {
        return StartServiceAndWait(config_.KeepServiceName)
                   ? "service not alive, try restart succ."
                   : "service not alive, try restart fail! please reInstall it.";
    }
    return platform::StartCommandLine(config_.KeepServiceName)
               ? "exe not alive, try restart."
               : "exe not alive, try restart fial:the start_up app may not be exist!";
}

void KeepAlive::Log(std::string_view message) const {
    if (config_.bWriteLog) {
        platform::AppendToFile(logPath_,
                               FormatTimeStamp(platform::WallTime()).append("  ").append(message) + "\r\n");
    }
}

}  // namespace vantrel::watchdog
