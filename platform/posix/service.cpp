#include "platform/service.h"

#include <pthread.h>
#include <signal.h>

namespace vantrel::platform {

bool HasServiceManager() {
    return false;
}

bool InstallService(std::string_view /*name*/, std::string_view /*description*/) {
    return false;
}

bool RemoveService(std::string_view /*name*/) {
    return false;
}

bool StopService(std::string_view /*name*/) {
    return false;
}

ServiceStart StartServiceAndWait(std::string_view /*name*/, Event* /*stop*/) {
    return {};
}

void SignalRefusedStart(Event* /*stop*/) {}

namespace {

sigset_t StopRequests() {
    sigset_t requests;
    sigemptyset(&requests);
    sigaddset(&requests, SIGTERM);
    sigaddset(&requests, SIGINT);
    return requests;
}

}  // namespace

// A request waits, blocked, until RunService takes it.
bool IsStopRequested() {
    sigset_t pending;
    return sigpending(&pending) == 0 &&
           (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1);
}

ServiceRun RunService(const ServiceDefinition& service) {
    // Blocked before any thread exists, the signals stay pending until this thread asks for them.
    const sigset_t stopRequests = StopRequests();
    pthread_sigmask(SIG_BLOCK, &stopRequests, nullptr);

    service.start();
    int received = 0;
    sigwait(&stopRequests, &received);
    service.stop();
    return ServiceRun::Stopped;
}

}  // namespace vantrel::platform
