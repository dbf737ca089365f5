#include "netlib/client.h"

#include <algorithm>
#include <thread>

#include "netlib/server_process.h"
#include "netlib/settings.h"

namespace vantrel::netlib {
namespace {

constexpr int kConnectAttempts = 20;
constexpr std::chrono::milliseconds kConnectPause{250};
// A port on this machine that listens accepts at once, but Windows takes seconds to admit that one does not.
constexpr std::chrono::milliseconds kConnectTimeout{250};
constexpr int kReceiveBufferSize = 16384;

}  // namespace

bool CLintrove::Connect(Launch launch) {
    const CAutoLock lock(lock_);
    Disconnect();
    if (launch == Launch::IfAbsent) {
        LaunchServerIfAbsent();
    }
    connected_ = ConnectCommandPort();
    return connected_;
}

void CLintrove::Disconnect() {
    const CAutoLock lock(lock_);
    connected_ = false;
    commandSocket_.Close();
}

bool CLintrove::DisconnectAndStopServer() {
    const CAutoLock lock(lock_);
    Disconnect();
    return StopServer();
}

bool CLintrove::ConnectCommandPort() {
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        // A server that is just starting may be about to write the port that it has moved to.
        const ServerPorts ports = ReadServerPorts();
        playerHttpPort_ = ports.playerHttp;

        platform::Socket socket = platform::Socket::Tcp();
        if (!socket) {
            return false;
        }
        socket.SetReceiveBufferSize(kReceiveBufferSize);
        if (socket.ConnectWithin({platform::kLoopback, ports.command}, kConnectTimeout)) {
            commandSocket_ = std::move(socket);
            return true;
        }
        std::this_thread::sleep_for(kConnectPause);
    }
    return false;
}

NetErrorCode CLintrove::Check(bool argumentsGood) const {
    if (!connected_) {
        return NET_ERR_NOT_CONNECTED;
    }
    return argumentsGood ? NET_OK : NET_ERR_BAD_ARGUMENT;
}

bool CLintrove::IsHash(const char* hash) {
    return hash != nullptr && std::none_of(hash, hash + kHashTextSize, [](char c) { return c == '\0'; });
}

AdminReply CLintrove::Exchange(AdminCmdCode command, const ByteBuffer& payload, const ReplyFaults& faults) {
    const CAutoLock lock(lock_);
    if (!connected_) {
        return {NET_ERR_NOT_CONNECTED};
    }
    return ExchangeAdminFrames(commandSocket_, command, payload.View(), faults);
}

}  // namespace vantrel::netlib
