#include "netlib/server_process.h"

#include "netlib/settings.h"
#include "platform/desktop.h"
#include "platform/process.h"

namespace vantrel::netlib {
namespace {

// A server that runs as a service has no such window, so it is started every time, which is harmless,
// and is ended by force.
constexpr std::string_view kServerWindowClass = "Zelk Server";

std::string ServerFileName() {
    return platform::ProgramFileName("Ostrand");
}

bool KillServerProcess() {
    const auto process = platform::FindProcess(ServerFileName());
    return process && platform::EndProcess(*process, 0);
}

}  // namespace

void LaunchServerIfAbsent() {
    if (!platform::HasTopLevelWindow(kServerWindowClass)) {
        platform::StartProgram(LibraryFolder() + ServerFileName(), {"--run"});
    }
}

bool StopServer() {
    return platform::SendDestroyToWindow(kServerWindowClass) || KillServerProcess();
}

}  // namespace vantrel::netlib
