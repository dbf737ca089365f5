// Pellwick's entry: manages its own service, or runs as it.
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "platform/process.h"
#include "platform/service.h"
#include "watchdog/keep_alive.h"

namespace vantrel::watchdog {
namespace {

// Says how an operation went, and passes its result on.
bool Report(bool succeeded, const std::string& name, const char* operation, const char* done) {
    if (succeeded) {
        std::printf("Service %s has been %s.\n", name.c_str(), done);
    } else {
        std::fprintf(stderr, "Failed to %s service %s.\n", operation, name.c_str());
    }
    return succeeded;
}

bool Run(const std::string& name) {
    return Report(StartServiceAndReport(name), name, "start up", "start up");
}

bool Install(const std::string& name) {
    const auto attempt = [&] { return platform::InstallService(name, Gbk("ZELK服务守护进程")); };
    const bool installed = attempt();
    return Report(installed || attempt(), name, "install", "installed") && Run(name);
}

// How long a stop waits for the watch to end before the process ends without it.
constexpr std::chrono::seconds kStopBound{5};

bool RunAsService(const std::string& name, std::string_view settingsFile) {
    const std::string folder(FolderOf(platform::ExecutablePath()));
    std::optional<KeepAlive> watch;
    bool watchRunsOn = false;
    const platform::ServiceRun run = platform::RunService({
        .name = name,
        .reportPending = true,
        .start =
            [&] {
                watch.emplace(LoadKeepAliveConfig(JoinPath(folder, settingsFile)), folder + "keepAlive.log");
            },
        .stop =
            [&] {
                if (watch->Stop(kStopBound)) {
                    watch.reset();
                } else {
                    watchRunsOn = true;
                }
            },
    });
    // The service has been reported stopped; the watch's thread is still inside a call of the service
    // manager's, and would hold up the end of the process.
    if (watchRunsOn) {
        platform::ExitAtOnce(0);
    }
    return run != platform::ServiceRun::Failed;
}

bool Main(const std::vector<std::string_view>& arguments) {
    const std::string name = ServiceNameOf(platform::ExecutablePath());
    if (arguments.empty()) {
        return RunAsService(name, kDefaultSettingsFile);
    }
    const std::string_view command = arguments.front();
    if (command == "--install") {
        return Install(name);
    }
    if (command == "--uninstall") {
        return Report(platform::RemoveService(name), name, "uninstall", "uninstalled");
    }
    if (command == "--run") {
        return Run(name);
    }
    if (command == "--stop") {
        return Report(platform::StopService(name), name, "stop", "stopped");
    }
    return command == "--conf_file" && arguments.size() > 1 && RunAsService(name, arguments[1]);
}

}  // namespace
}  // namespace vantrel::watchdog

int main(int argc, char** argv) {
    return vantrel::watchdog::Main({argv + 1, argv + argc}) ? 0 : 1;
}
