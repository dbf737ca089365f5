// Downloads a file over FTP, in passive mode. The downloader calls it with its lock held.
#pragma once

#include "netlib/links/ftp_reply.h"
#include "netlib/links/normal_net.h"

namespace vantrel::netlib {

class CFtpAgent final : public CNormalNet {
public:
    CFtpAgent(FtpAddress address, std::string localPath);

    const HostAndPort& Server() const override { return address_.server; }

private:
    // The reply that is awaited.
    enum class Stage { Greeting, User, Password, Type, Size, Passive, Restart, Transfer, Done };

    void BeginDialogue(DownloadConnection& connection) override;
    Next OnConnected(DownloadConnection& /*connection*/) override { return Next::Continue; }
    Next OnConnectFailed() override;
    Next OnReadable(DownloadConnection& connection, ByteSpan bytes) override;
    Next OnClosed(DownloadConnection& connection, bool orderly) override;
    Next OnWriteFailed() override { return Next::Fail; }
    bool CanResume() const override { return TotalSize().has_value(); }

    Next OnReply(const FtpReply& reply);
    Next OnAwaitedReply(const FtpReply& reply);
    Next OnSize(std::string_view text);
    Next OnPassive(std::string_view text);
    Next Command(Stage stage, const std::string& line);

    const FtpAddress address_;
    // Any other connection is the data connection.
    const DownloadConnection* control_ = nullptr;
    Stage stage_ = Stage::Greeting;
    FtpReplyReader replies_;
};

}  // namespace vantrel::netlib
