// Downloads a file over HTTP. The downloader calls it with its lock held.
#pragma once

#include "netlib/links/http_reply.h"
#include "netlib/links/normal_net.h"

namespace vantrel::netlib {

class CHttpAgent final : public CNormalNet {
public:
    CHttpAgent(HttpAddress address, std::string localPath);

    const HostAndPort& Server() const override { return address_.server; }

private:
    void BeginDialogue(DownloadConnection& connection) override;
    Next OnConnected(DownloadConnection& connection) override;
    Next OnConnectFailed() override { return Next::Fail; }
    Next OnReadable(DownloadConnection& connection, ByteSpan bytes) override;
    Next OnClosed(DownloadConnection& connection, bool orderly) override;
    Next OnWriteFailed() override { return Next::Reconnect; }
    bool CanResume() const override;

    Next OnHead(const DownloadHead& head);
    Next OnBody(ByteSpan bytes);
    Next OnBodyEnd();

    HttpAddress address_;
    // What has arrived while `head_` is missing.
    std::string received_;
    std::optional<DownloadHead> head_;
    ChunkDecoder chunks_;
};

}  // namespace vantrel::netlib
