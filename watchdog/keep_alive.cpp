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

bool StartServiceAndReport(std::string_view name, platform::Event* stop) {
    using Outcome = platform::ServiceStart::Outcome;
    const platform::ServiceStart start = platform::StartServiceAndWait(name, stop);
    if (start.outcome == Outcome::Refused || start.outcome == Outcome::AlreadyRunning) {
        std::printf("Service start fail.Call StartService() Error_code:%d %s\n", start.errorCode,
                    start.outcome == Outcome::AlreadyRunning ? " the process is exist." : "");
        platform::SignalRefusedStart(stop);
    }
    return start.outcome == Outcome::Running;
}

KeepAlive::KeepAlive(KeepAliveConfig config, std::string logPath)
    : config_(std::move(config)), logPath_(std::move(logPath)), thread_(&KeepAlive::Watch, this) {}

KeepAlive::~KeepAlive() {
    if (thread_.joinable()) {
        stop_.Set();
        ended_.Wait();
        Stop(0ms);
    }
}

bool KeepAlive::Stop(std::chrono::milliseconds bound) {
    stop_.Set();
    const bool ended = ended_.WaitFor(bound);
    Log("######### keepAlive Stop!#########");
    if (ended) {
        thread_.join();
    }
    return ended;
}

void KeepAlive::Watch() {
    Log("#########start up keepAlive app!#########");
    do {
        CheckAndRestart();
    } while (!stop_.WaitFor(config_.interval));
    ended_.Set();
}

void KeepAlive::CheckAndRestart() {
    const auto processes = platform::ListProcesses();
    if (!processes || std::ranges::find(*processes, config_.appFileName,
                                        &platform::ProcessEntry::imageName) != processes->end()) {
        return;
    }
    if (stop_.WaitFor(kPauseBeforeRestart)) {
        return;
    }
    const std::string_view outcome = Restart();
    // A start that the stop cut short has no outcome to log.
    if (!stop_.IsSet()) {
        Log(outcome);
        stop_.WaitFor(kPauseAfterRestart);
    }
}

std::string_view KeepAlive::Restart() {
    if (config_.bService) {
        return StartServiceAndReport(config_.KeepServiceName, &stop_)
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
