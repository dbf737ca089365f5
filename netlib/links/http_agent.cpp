#include "netlib/links/http_agent.h"

#include <algorithm>
#include <cstdio>

#include "common/http_head.h"

namespace vantrel::netlib {
namespace {

using Kind = DownloadHead::Kind;

constexpr CNormalNet::RetryRule kRetryRule{.pause = std::chrono::seconds(10),
                                           .progressEarnsRetriesBack = true};
constexpr std::size_t kMaxHeadSize = 102400;

}  // namespace

CHttpAgent::CHttpAgent(HttpAddress address, std::string localPath)
    : CNormalNet(std::move(localPath), kRetryRule), address_(std::move(address)) {}

void CHttpAgent::BeginDialogue(DownloadConnection& /*connection*/) {
    received_.clear();
    head_.reset();
    chunks_ = {};
}

CNormalNet::Next CHttpAgent::OnConnected(DownloadConnection& connection) {
    if (address_.path.empty()) {
        return Next::Fail;
    }
    std::string request = "GET " + address_.path + " HTTP/1.1\r\n";
    request += "Accept: */*\r\nAccept-Language: zh-cn\r\n";
    request += "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.2; SV1; .NET CLR 1.1.4322)\r\n";
    request += "Host: " + address_.hostText + "\r\n";
    if (WriteOffset() != 0) {
        request += "Range: bytes=" + std::to_string(WriteOffset()) + "-\r\n";
    }
    return Send(connection, request + "Connection: Keep-Alive\r\n\r\n");
}

CNormalNet::Next CHttpAgent::OnReadable(DownloadConnection& /*connection*/, ByteSpan bytes) {
    if (head_) {
        return OnBody(bytes);
    }
    received_ += AsText(bytes);
    const std::string_view received = received_;
    const auto headLength = HttpHeadLength(received.substr(0, kMaxHeadSize));
    if (!headLength) {
        return received.size() < kMaxHeadSize ? Next::Continue : Next::Reconnect;
    }
    const Next next = OnHead(ParseDownloadHead(received.substr(0, *headLength)));
    const std::string_view body = received.substr(*headLength);
    return next == Next::Continue && !body.empty() ? OnBody(AsBytes(body)) : next;
}

CNormalNet::Next CHttpAgent::OnHead(const DownloadHead& head) {
    switch (head.kind) {
        case Kind::Redirect:
            address_ = head.location;
            return Next::Redirect;
        case Kind::EmptyFile:
            std::printf("get file len error %d\n", 0);
            return Next::Reconnect;
        case Kind::Unusable:
            return Next::Reconnect;
        case Kind::Malformed:
            return Next::Fail;
        case Kind::Whole:
        case Kind::Part:
            break;
    }
    if (head.fileSize && !SetTotalSize(*head.fileSize)) {
        return Next::Fail;
    }
    if (WriteOffset() != 0) {
        SetServerIgnoresRanges(head.kind == Kind::Whole);
    }
    if (head.kind == Kind::Part) {
        BeginPartAt(head.start);
    } else {
        SetWriteOffset(head.start);
    }
    head_ = head;
    return Next::Continue;
}

CNormalNet::Next CHttpAgent::OnBody(ByteSpan bytes) {
    std::optional<Bytes> content;
    if (head_->chunked) {
        content = chunks_.Feed(bytes);
        if (!content) {
            return Next::Fail;
        }
        bytes = *content;
    }
    if (head_->end) {
        bytes = bytes.first(std::min<std::size_t>(bytes.size(), *head_->end - WriteOffset()));
    }
    const Next next = Store(bytes);
    const bool bodyEnded = chunks_.Ended() || WriteOffset() == head_->end;
    return next == Next::Continue && bodyEnded ? OnBodyEnd() : next;
}

CNormalNet::Next CHttpAgent::OnBodyEnd() {
    if (TotalSize()) {
        return Next::Ended;
    }
    // A body of no stated length began at the file's start, so now the whole file is there.
    return SetTotalSize(WriteOffset()) ? Next::Finish : Next::Fail;
}

CNormalNet::Next CHttpAgent::OnClosed(DownloadConnection& /*connection*/, bool orderly) {
    const bool closeEndsBody = head_ && !head_->chunked && !head_->end;
    return orderly && closeEndsBody ? OnBodyEnd() : Next::Reconnect;
}

// A body of no stated length is made on the fly, and a second one need not be the same.
bool CHttpAgent::CanResume() const {
    return TotalSize() || !head_;
}

}  // namespace vantrel::netlib
