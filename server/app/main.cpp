// Ostrand's entry: manages the service, runs as it, or runs in the foreground.
#include <algorithm>
#include <array>
#include <cstdio>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/service.h"
#include "server/app/init_app.h"
#include "server/util/log.h"
#include "server/util/paths.h"

namespace vantrel {
namespace {

constexpr std::string_view kServiceName = "Zelk_Server";

// The console shows this file's write time as the server's start, so nothing else is written to it.
void AppendRunLog() {
    platform::AppendToFile(ProgramDir() + "Ostrand.log",
                           FormatTimeStamp(platform::WallTime()) + "  Ostrand run... \r\n");
}

// A start that fails leaves the process up, with the modules that did start and the reason in the log.
void RunServer(CInitApp& app, bool echoLog) {
    AppendRunLog();
    SetLogSink(MakeDailyFileSink(LogDir(), echoLog));
    platform::RaiseProcessPriority();
    platform::ShareHeapsBetweenThreads();
    if (!app.Start()) {
        // The lines before say which step failed.
        LogMessage(LOG_ERROR, "The server's start ended before its last step; what had started runs on.\n");
    }
}

bool Run() {
    using Outcome = platform::ServiceStart::Outcome;
    const platform::ServiceStart start = platform::StartServiceAndWait(kServiceName);
    if (start.outcome == Outcome::Refused || start.outcome == Outcome::AlreadyRunning) {
        std::printf("Service start fail.Call StartService() Error_code:%d \n", start.errorCode);
        platform::SignalRefusedStart();
    }
    return start.outcome == Outcome::Running || start.outcome == Outcome::AlreadyRunning;
}

bool Install() {
    const bool installed = platform::InstallService(kServiceName, Gbk("ZELK媒体播放服务"));
    return Run() && installed;
}

bool Stop() {
    return platform::StopService(kServiceName);
}

bool Uninstall() {
    Stop();
    return platform::RemoveService(kServiceName);
}

struct ServiceSwitch {
    std::string_view name;
    bool (*act)();
};
constexpr std::array<ServiceSwitch, 4> kServiceSwitches{
    {{"--install", Install}, {"--uninstall", Uninstall}, {"--stop", Stop}, {"--run", Run}}};

int Main(std::string_view argument) {
    const auto* const found = std::ranges::find(kServiceSwitches, argument, &ServiceSwitch::name);
    if (found != kServiceSwitches.end()) {
        if (!platform::HasServiceManager()) {
            std::fputs("There is no service manager here: start Ostrand without a switch.\n", stderr);
            return 1;
        }
        return found->act() ? 0 : 1;
    }

    CInitApp app;
    if (argument == "--hault") {
        RunServer(app, true);
        // The foreground server has no stop sequence: it runs until it is killed.
        platform::Event().Wait();
    }
    platform::RunService({.name = std::string(kServiceName),
                          .requireOwnName = true,
                          .start = [&] { RunServer(app, false); },
                          .stop = [&] { app.Stop(); }});
    return 0;
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    return vantrel::Main(argc > 1 ? argv[1] : "");
}
