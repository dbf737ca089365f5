// Running as a service, and managing services. Names and texts are GBK.
//
// POSIX has no service manager: there the program itself is the service, in the foreground, and
// SIGTERM or SIGINT is the stop request.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantrel::platform {

class Event;

bool HasServiceManager();

// Registers this executable to start with the system, under the local system account.
bool InstallService(std::string_view name, std::string_view description);
bool RemoveService(std::string_view name);
// True when the request was accepted, or the service has stopped although its answer was lost.
bool StopService(std::string_view name);

struct ServiceStart {
    enum class Outcome {
        Running,
        AlreadyRunning,  // refused for that reason
        Refused,
        Failed,  // there is no such service, or it did not come up
    };
    Outcome outcome = Outcome::Failed;
    int errorCode = 0;  // of a refusal
};
// A set `stop` ends the wait for the service at once, with Failed; the service manager's own start
// call cannot be cut short.
ServiceStart StartServiceAndWait(std::string_view name, Event* stop = nullptr);

// Tells the operator that a start was refused: a beep, and time to read the console before it closes.
// A set `stop` cuts that time short.
void SignalRefusedStart(Event* stop = nullptr);

struct ServiceDefinition {
    std::string name;
    // Refuse to run when the service manager has the program registered under another name.
    bool requireOwnName = false;
    // Report START_PENDING and STOP_PENDING on the way to the two final states.
    bool reportPending = false;
    // `start` runs once the service counts as running, and must return. `stop` runs on request, on
    // another thread, but never before `start` has returned.
    std::function<void()> start;
    std::function<void()> stop;
};

enum class ServiceRun { Stopped, NotStartedAsService, Failed };
// Returns when the service has stopped.
ServiceRun RunService(const ServiceDefinition& service);
// Whether a stop request has come for the running service, so that a long `start` can end early; its
// `stop` runs all the same. Any thread may ask.
bool IsStopRequested();

}  // namespace vantrel::platform
