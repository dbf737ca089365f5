#include "server/msg/agent_request.h"

#include <algorithm>

#include "common/http_head.h"
#include "server/msg/link_xml.h"
#include "server/util/log.h"

namespace vantrel {
namespace {

constexpr std::size_t kMaxRawReply = 1024;

ByteSpan AtMost(ByteSpan bytes, std::size_t count) {
    return bytes.first(std::min(bytes.size(), count));
}

// Some sites answer a media URL with a page that says where the media really are.
bool LooksLikeAPage(ByteSpan bodyStart) {
    const std::string_view text = AsText(AtMost(bodyStart, kMaxRawReply));
    return text.find("<?xml") != kNotFound || text.find("Location") != kNotFound;
}

}  // namespace

AgentProgress CAgentInfo::OnData(ByteSpan bytes) {
    AgentProgress progress;
    bool goOn = false;
    if (phase_ == Phase::Body) {
        goOn = TakeBody(bytes, progress);
    } else if (phase_ != Phase::Over) {
        AppendBytes(replyStart_, bytes);
        goOn = phase_ == Phase::RawReply ? TakeRawReply() : TakeHead(progress);
    }
    if (!goOn) {
        phase_ = Phase::Over;
        progress.closeConnection = true;
    }
    return progress;
}

void CAgentInfo::OnEnd() {
    const std::optional<ReplyHead> head = ParseReplyHead(AsText(replyStart_));
    if (phase_ == Phase::RawReply || (phase_ == Phase::Head && head && !head->BringsContent())) {
        KeepRawReply();
    }
    phase_ = Phase::Over;
    replyStart_ = Bytes();
}

void CAgentInfo::Rewind() {
    phase_ = Phase::Head;
    contentLength_ = 0;
    received_ = 0;
    // The next reply may be shorter, and a whole file is published as it stands.
    if (file_ && !file_.Resize(0)) {
        file_.Close();
    }
}

std::optional<AgentNotice> CAgentInfo::Finish(bool abandoned) {
    file_.Close();
    if (std::exchange(finished_, true)) {
        return std::nullopt;
    }
    const ConnKey& source = order_.range.source;
    AgentFileNotice file{source.remote, order_.key, order_.url, order_.filePath, contentLength_, received_};
    if (order_.kind == AgentRequestKind::RangeToFile) {
        return AgentChunkFileNotice{std::move(file), source.id, abandoned};
    }
    // A body that starts in the middle of a file is good for the browser only.
    if (order_.kind == AgentRequestKind::Forwarded && order_.range.offset == 0 && received_ > 0) {
        return file;
    }
    return std::nullopt;
}

AgentRead CAgentInfo::ReadData(MutableByteSpan buffer, std::uint32_t offset) const {
    if (contentLength_ == 0) {
        return {};
    }
    if (offset >= contentLength_ || buffer.empty()) {
        return {.pastEnd = true};
    }
    buffer = buffer.first(std::min<std::size_t>(buffer.size(), contentLength_ - offset));
    if (offset + buffer.size() > received_) {
        return {};
    }
    const auto count =
        file_ ? file_.ReadAt(offset, buffer)
              : platform::File::Open(order_.filePath, platform::File::Mode::Read).ReadAt(offset, buffer);
    return {.count = count == buffer.size() ? buffer.size() : 0};
}

bool CAgentInfo::TakeHead(AgentProgress& progress) {
    if (phase_ == Phase::Head) {
        const std::optional<std::size_t> size = HttpHeadLength(AsText(replyStart_));
        if (!size) {
            return replyStart_.size() < kAgentBufferSize;
        }
        headSize_ = *size;
        const std::optional<ReplyHead> head = ParseReplyHead(AsText(replyStart_).substr(0, headSize_));
        if (!head) {
            return false;
        }
        rawReplySize_ = headSize_ + (head->contentLength == kUnknownContentLength ? 0 : head->contentLength);
        if (!head->BringsContent()) {
            return TakeRawReply();
        }
        if (!Accepts(*head)) {
            return false;
        }
        if (head->fileLength) {
            progress.notices.emplace_back(
                AgentLengthNotice{order_.range.source, order_.key, *head->fileLength});
        }
        contentLength_ = head->contentLength;
        phase_ = Phase::FirstBodyBytes;
    }

    const ByteSpan body = ByteSpan(replyStart_).subspan(headSize_);
    if (body.empty()) {
        return true;
    }
    if (order_.kind == AgentRequestKind::Forwarded && LooksLikeAPage(body)) {
        return TakeRawReply();
    }
    phase_ = Phase::Body;
    const bool goOn = TakeBody(body, progress);
    replyStart_ = Bytes();
    return goOn;
}

bool CAgentInfo::Accepts(const ReplyHead& head) const {
    if (order_.kind != AgentRequestKind::RangeToMemory) {
        return true;
    }
    // A server that ignores ranges sends the start of the file, whatever was asked for.
    const bool rightPlace = head.status == ReplyHead::kPartialContent || order_.range.offset == 0;
    return rightPlace && head.contentLength > 0 &&
           head.contentLength <= std::min<std::size_t>(order_.range.length, kMaxAgentRange);
}

// The browser gets this reply in one piece, so the body that its head promises is waited for.
bool CAgentInfo::TakeRawReply() {
    phase_ = Phase::RawReply;
    contentLength_ = 0;
    if (replyStart_.size() < std::min(rawReplySize_, kMaxRawReply)) {
        return true;
    }
    KeepRawReply();
    return false;
}

void CAgentInfo::KeepRawReply() {
    rawReply_ = ToBytes(AtMost(replyStart_, kMaxRawReply));
}

bool CAgentInfo::TakeBody(ByteSpan body, AgentProgress& progress) {
    body = AtMost(body, contentLength_ - received_);
    if (body.empty()) {
        return false;
    }
    if (order_.kind == AgentRequestKind::RangeToMemory) {
        return StoreRange(body, progress);
    }
    if (order_.kind == AgentRequestKind::LinkServer) {
        return TakeLinkReply(body, progress);
    }
    return StoreInFile(body, progress);
}

bool CAgentInfo::StoreInFile(ByteSpan body, AgentProgress& progress) {
    const bool forwarded = order_.kind == AgentRequestKind::Forwarded;
    const bool fromStart = order_.range.offset == 0;
    if (!file_) {
        progress.askLinkServer = forwarded && fromStart;
        LogMessage(LOG_ERROR, "\nCHttpAgent::first OnData,Content len:%u,%s\n", contentLength_,
                   HashToHex(order_.key).c_str());
        file_ = platform::File::Open(order_.filePath, platform::File::Mode::Rewrite);
    }
    if (!file_ || !file_.WriteAt(received_, body)) {
        return false;
    }
    received_ += static_cast<std::uint32_t>(body.size());
    progress.storedBytes = body.size();

    if (IsComplete() && fromStart) {
        LogMessage(LOG_ERROR, "\nCHttpAgent::OnData  %s,,%s\n", HashToHex(order_.key).c_str(),
                   order_.url.c_str());
        if (std::optional<AgentNotice> notice = Finish(false)) {
            progress.notices.push_back(std::move(*notice));
        }
    }
    return forwarded || !IsComplete();
}

bool CAgentInfo::StoreRange(ByteSpan body, AgentProgress& progress) {
    AppendBytes(memory_, body);
    received_ += static_cast<std::uint32_t>(body.size());
    if (IsComplete()) {
        progress.notices.emplace_back(
            AgentRangeNotice{order_.range.source, order_.range.offset, std::move(memory_)});
    }
    return !IsComplete();
}

bool CAgentInfo::TakeLinkReply(ByteSpan body, AgentProgress& progress) {
    AppendBytes(memory_, body);
    received_ += static_cast<std::uint32_t>(body.size());
    // Without a length, the document is whole as soon as it can be read.
    const bool mayBeWhole = IsComplete() || contentLength_ == kUnknownContentLength;
    std::optional<LinkReply> reply = mayBeWhole ? ParseLinkReply(AsText(memory_)) : std::nullopt;
    if (!reply) {
        return !IsComplete() && memory_.size() < kAgentBufferSize;
    }

    if (reply->checkText != HashToHex(order_.key)) {
        LogMessage(LOG_ERROR, "xml recv error!\n");
    } else if (!order_.linkKey) {
        LogMessage(LOG_TRACE, "linkserver share link ok!!!\n");
    } else if (reply->hash && reply->url.size() <= kMaxAgentUrl) {
        progress.notices.emplace_back(
            AgentLinkNotice{*reply->hash, *order_.linkKey, std::move(reply->url), reply->size});
    }
    return false;
}

}  // namespace vantrel
