#include "netlib/links/ftp_agent.h"

#include "common/text.h"

namespace vantrel::netlib {
namespace {

constexpr CNormalNet::RetryRule kRetryRule{.pause = std::chrono::seconds(3)};

enum ReplyCode {
    kCommandOk = 200,
    kFileSize = 213,
    kServiceReady = 220,
    kTransferComplete = 226,
    kEnteringPassiveMode = 227,
    kLoggedIn = 230,
    kNeedPassword = 331,
    kRestartAccepted = 350,
    kServiceClosing = 421,
    kTransferAborted = 426,
    kFirstRefusal = 500,
};

}  // namespace

CFtpAgent::CFtpAgent(FtpAddress address, std::string localPath)
    : CNormalNet(std::move(localPath), kRetryRule), address_(std::move(address)) {
    // Unlike HTTP's, the limit covers the first connection and the whole life of the download.
    SetFailureCount(1);
}

void CFtpAgent::BeginDialogue(DownloadConnection& connection) {
    control_ = &connection;
    stage_ = Stage::Greeting;
    replies_ = {};
}

CNormalNet::Next CFtpAgent::OnConnectFailed() {
    return stage_ == Stage::Greeting ? Next::Reconnect : Next::Fail;
}

CNormalNet::Next CFtpAgent::OnReadable(DownloadConnection& connection, ByteSpan bytes) {
    if (&connection != control_) {
        // Until the server has accepted the offset, nobody knows where its bytes belong.
        return stage_ >= Stage::Transfer ? Store(bytes) : Next::Fail;
    }
    const auto replies = replies_.Feed(AsText(bytes));
    if (!replies) {
        return Next::Fail;
    }
    for (const FtpReply& reply : *replies) {
        if (const Next next = OnReply(reply); next != Next::Continue) {
            return next;
        }
    }
    return Next::Continue;
}

CNormalNet::Next CFtpAgent::OnClosed(DownloadConnection& connection, bool /*orderly*/) {
    // The end of the file may still be on its way when the server has said its last word.
    if (&connection == control_ && stage_ == Stage::Done) {
        control_ = nullptr;
        return Next::Continue;
    }
    return Next::Reconnect;
}

CNormalNet::Next CFtpAgent::OnReply(const FtpReply& reply) {
    if (stage_ == Stage::Done) {
        return Next::Continue;
    }
    if (reply.code == kServiceClosing || reply.code == kTransferAborted) {
        return Next::Reconnect;
    }
    if (reply.code < kFirstRefusal) {
        return OnAwaitedReply(reply);
    }
    // A server that cannot restart can still send the file from its start.
    const bool harmless = stage_ == Stage::Restart && WriteOffset() == 0;
    return harmless ? Command(Stage::Transfer, "RETR " + address_.path) : Next::Fail;
}

CNormalNet::Next CFtpAgent::OnAwaitedReply(const FtpReply& reply) {
    const auto is = [&](Stage stage, ReplyCode code) { return stage_ == stage && reply.code == code; };
    if (is(Stage::Greeting, kServiceReady)) {
        return Command(Stage::User, "USER " + address_.user);
    }
    if (is(Stage::User, kNeedPassword)) {
        return Command(Stage::Password, "PASS " + address_.password);
    }
    if (is(Stage::User, kLoggedIn) || is(Stage::Password, kLoggedIn)) {
        return Command(Stage::Type, "TYPE I");
    }
    if (is(Stage::Type, kCommandOk)) {
        return Command(Stage::Size, "SIZE " + address_.path);
    }
    if (is(Stage::Size, kFileSize)) {
        return OnSize(reply.text);
    }
    if (is(Stage::Passive, kEnteringPassiveMode)) {
        return OnPassive(reply.text);
    }
    if (is(Stage::Restart, kRestartAccepted)) {
        return Command(Stage::Transfer, "RETR " + address_.path);
    }
    if (is(Stage::Transfer, kTransferComplete)) {
        stage_ = Stage::Done;
    }
    return Next::Continue;
}

CNormalNet::Next CFtpAgent::OnSize(std::string_view text) {
    const auto size = ParseNumber<std::uint32_t>(text);
    return size && SetTotalSize(*size) ? Command(Stage::Passive, "PASV ") : Next::Fail;
}

CNormalNet::Next CFtpAgent::OnPassive(std::string_view text) {
    const auto endpoint = ParsePassiveEndpoint(text);
    if (!endpoint || Open(*endpoint) == nullptr) {
        return Next::Fail;
    }
    return Command(Stage::Restart, "REST " + std::to_string(WriteOffset()));
}

CNormalNet::Next CFtpAgent::Command(Stage stage, const std::string& line) {
    stage_ = stage;
    return Send(*control_, line + "\r\n");
}

}  // namespace vantrel::netlib
