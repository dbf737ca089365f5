#include "platform/service.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/event.h"
#include "platform/process.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace vantrel::platform {
namespace {

struct ServiceHandleCloser {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleCloser>;

ServiceHandle OpenManager() {
    return ServiceHandle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

ServiceHandle OpenByName(std::string_view name, DWORD access) {
    const ServiceHandle manager = OpenManager();
    return ServiceHandle(manager ? OpenServiceW(manager.get(), ToWide(name).c_str(), access) : nullptr);
}

// Sleeps; true, at once, when `stop` is set first.
bool PauseUnlessStopped(DWORD milliseconds, Event* stop) {
    if (stop == nullptr) {
        Sleep(milliseconds);
        return false;
    }
    return stop->WaitFor(std::chrono::milliseconds(milliseconds));
}

// Waits for as long as the service keeps advancing its check point within its own wait hint.
bool WaitUntilRunning(SC_HANDLE service, Event* stop) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) {
        return false;
    }
    DWORD checkPoint = status.dwCheckPoint;
    DWORD advancedAt = GetTickCount();
    while (status.dwCurrentState == SERVICE_START_PENDING) {
        if (PauseUnlessStopped(std::clamp<DWORD>(status.dwWaitHint / 10, 1000, 10000), stop) ||
            !QueryServiceStatus(service, &status)) {
            break;
        }
        if (status.dwCheckPoint > checkPoint) {
            checkPoint = status.dwCheckPoint;
            advancedAt = GetTickCount();
        } else if (GetTickCount() - advancedAt > status.dwWaitHint) {
            break;
        }
    }
    return status.dwCurrentState == SERVICE_RUNNING;
}

// The process's one service. The dispatcher's callbacks carry no context, so it is a global.
struct RunningService {
    const ServiceDefinition* definition = nullptr;
    ScopedHandle instanceMutex;
    Event started{Event::Mode::ManualReset};
    std::atomic<bool> stopRequested = false;

    std::mutex statusLock;
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    SERVICE_STATUS status{.dwServiceType = SERVICE_WIN32_OWN_PROCESS,
                          .dwControlsAccepted = SERVICE_ACCEPT_STOP};

    void Report(DWORD state) {
        const std::lock_guard lock(statusLock);
        status.dwCurrentState = state;
        SetServiceStatus(statusHandle, &status);
    }
} running;

// The service manager answers a query itself, from the last report, and passes on no control but STOP.
void WINAPI ServiceCtrlHandler(DWORD control) {
    if (control != SERVICE_CONTROL_STOP) {
        return;
    }
    if (running.definition->reportPending) {
        running.Report(SERVICE_STOP_PENDING);
    }
    running.stopRequested = true;
    running.started.Wait();
    running.definition->stop();
    running.Report(SERVICE_STOPPED);
}

// A service has no console, so beeps tell why it does not run.
void WINAPI ServiceMain(DWORD argumentCount, LPWSTR* arguments) {
    const std::wstring name = ToWide(running.definition->name);
    running.instanceMutex = OwnHandle(CreateMutexW(nullptr, TRUE, name.c_str()));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        Beep(200, 300);
        Sleep(100);
        Beep(200, 300);
        return;
    }
    if (running.definition->requireOwnName && (argumentCount == 0 || name != arguments[0])) {
        Beep(500, 1000);
        return;
    }
    running.statusHandle = RegisterServiceCtrlHandlerW(name.c_str(), ServiceCtrlHandler);
    if (running.statusHandle == nullptr) {
        Beep(200, 1000);
        return;
    }
    if (running.definition->reportPending) {
        running.Report(SERVICE_START_PENDING);
    }
    running.Report(SERVICE_RUNNING);
    running.definition->start();
    running.started.Set();
}

}  // namespace

bool HasServiceManager() {
    return true;
}

bool InstallService(std::string_view name, std::string_view description) {
    const ServiceHandle manager = OpenManager();
    if (!manager) {
        return false;
    }
    // Unquoted, a path with a blank would let whoever can create "C:\Program.exe" run as the system.
    const std::wstring program = L'"' + ToWide(ExecutablePath()) + L'"';
    const std::wstring wideName = ToWide(name);
    const ServiceHandle service(CreateServiceW(manager.get(), wideName.c_str(), wideName.c_str(),
                                               SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                               SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, program.c_str(),
                                               nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) {
        return false;
    }
    std::wstring text = ToWide(description);
    SERVICE_DESCRIPTIONW record{text.data()};
    ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &record);
    return true;
}

bool RemoveService(std::string_view name) {
    const ServiceHandle service = OpenByName(name, DELETE);
    return service && DeleteService(service.get());
}

bool StopService(std::string_view name) {
    const ServiceHandle service = OpenByName(name, SERVICE_STOP | SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    if (!service || !QueryServiceStatus(service.get(), &status) || status.dwCurrentState == SERVICE_STOPPED) {
        return false;
    }
    if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        return true;
    }
    // A process that ends as soon as its service has stopped can take the answer to the request with it.
    return QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_STOPPED;
}

ServiceStart StartServiceAndWait(std::string_view name, Event* stop) {
    using Outcome = ServiceStart::Outcome;
    const ServiceHandle service = OpenByName(name, SERVICE_ALL_ACCESS);
    if (!service) {
        return {Outcome::Failed};
    }
    if (!StartServiceW(service.get(), 0, nullptr)) {
        const int error = LastErrorCode();
        return {error == ERROR_SERVICE_ALREADY_RUNNING ? Outcome::AlreadyRunning : Outcome::Refused, error};
    }
    return {WaitUntilRunning(service.get(), stop) ? Outcome::Running : Outcome::Failed};
}

void SignalRefusedStart(Event* stop) {
    Beep(500, 1000);
    PauseUnlessStopped(2000, stop);
}

bool IsStopRequested() {
    return running.stopRequested;
}

ServiceRun RunService(const ServiceDefinition& service) {
    running.definition = &service;
    std::wstring name = ToWide(service.name);
    const std::array<SERVICE_TABLE_ENTRYW, 2> table{{{name.data(), ServiceMain}, {nullptr, nullptr}}};
    if (StartServiceCtrlDispatcherW(table.data())) {
        return ServiceRun::Stopped;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT || error == ERROR_CALL_NOT_IMPLEMENTED
               ? ServiceRun::NotStartedAsService
               : ServiceRun::Failed;
}

}  // namespace vantrel::platform
