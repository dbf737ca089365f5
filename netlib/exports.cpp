#include <memory>

#include "netlib/client.h"
#include "netlib/error_text.h"
#include "platform/library.h"

using vantrel::netlib::CLintrove;
using vantrel::netlib::ILintrove;

namespace {

CLintrove& ClientOf(ILintrove* object) {
    return *static_cast<CLintrove*>(object);
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): hosts import these names

VANTREL_EXPORT ILintrove* _InitLintrove(ILintrove** object) {
    // The first socket starts Winsock, and tells whether that worked.
    if (!vantrel::platform::Socket::Tcp()) {
        return nullptr;
    }
    ILintrove* const client = std::make_unique<CLintrove>().release();
    if (object != nullptr) {
        *object = client;
    }
    return client;
}

VANTREL_EXPORT int _ClearLintrove(ILintrove* object) {
    const std::unique_ptr<ILintrove> owned(object);
    return 0;
}

VANTREL_EXPORT bool _Net_ConnectRemoteSever(ILintrove* object) {
    return object != nullptr && ClientOf(object).Connect(CLintrove::Launch::No);
}

VANTREL_EXPORT bool _Net_DisConnectRemoteSever(ILintrove* object) {
    if (object != nullptr) {
        ClientOf(object).Disconnect();
    }
    return true;
}

VANTREL_EXPORT bool _Net_StartRemoteService(ILintrove* object) {
    return object != nullptr && ClientOf(object).Connect(CLintrove::Launch::IfAbsent);
}

VANTREL_EXPORT int _ReInitLintrove(ILintrove* object) {
    return _Net_StartRemoteService(object) ? 0 : -1;
}

VANTREL_EXPORT bool _Net_StopRemoteService(ILintrove* object) {
    return object != nullptr && ClientOf(object).DisconnectAndStopServer();
}

VANTREL_EXPORT const char* _Net_GetErrorMsg(int code) {
    return vantrel::netlib::ErrorText(code);
}

VANTREL_EXPORT int _Version() {
    return vantrel::netlib::kLintroveVersion;
}

// NOLINTEND(bugprone-reserved-identifier)
