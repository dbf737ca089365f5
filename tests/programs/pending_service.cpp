// Plays a service that never comes up: it stays start-pending, moving its check point on within its
// wait hint, so that whoever waits for it waits on. Once it is so, it makes a file named after itself
// with ".started" added, and runs until it is ended.
#include <windows.h>

#include "platform/file.h"
#include "platform/process.h"

namespace {

constexpr DWORD kWaitHint = 60000;
constexpr DWORD kStepPeriod = 500;

SERVICE_STATUS_HANDLE statusHandle = nullptr;

void WINAPI Control(DWORD /*control*/) {}

void WINAPI ServiceMain(DWORD /*argumentCount*/, LPWSTR* arguments) {
    statusHandle = RegisterServiceCtrlHandlerW(arguments[0], Control);
    SERVICE_STATUS status{.dwServiceType = SERVICE_WIN32_OWN_PROCESS,
                          .dwCurrentState = SERVICE_START_PENDING,
                          .dwWaitHint = kWaitHint};
    for (;;) {
        ++status.dwCheckPoint;
        SetServiceStatus(statusHandle, &status);
        if (status.dwCheckPoint == 1) {
            vantrel::platform::WriteWholeFile(vantrel::platform::ExecutablePath() + ".started", {});
        }
        Sleep(kStepPeriod);
    }
}

}  // namespace

int main() {
    wchar_t anyName[] = L"";
    const SERVICE_TABLE_ENTRYW table[] = {{anyName, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
