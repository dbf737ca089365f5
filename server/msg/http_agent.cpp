// The operations of the HTTP agent that other modules call.
#include <algorithm>

#include "common/built_in.h"
#include "common/sha1.h"
#include "common/url.h"
#include "common/wire.h"
#include "server/msg/agent_loop.h"
#include "server/msg/link_xml.h"
#include "server/util/log.h"

namespace vantrel {
namespace {

constexpr int kLinkServerPort = 8081;
constexpr int kShareOperation = 1;
constexpr int kQueryOperation = 2;

std::string_view AfterLastSlash(std::string_view url) {
    return url.substr(url.rfind('/') + 1);
}

// The host takes no part, so the same file on two mirrors is one request.
RequestKey RangeKey(std::string_view url, std::uint32_t offset) {
    constexpr std::size_t kNameField = 1024;
    return {Sha1(ByteBuffer().AppendFixedText(AfterLastSlash(url), kNameField).AppendU32Le(offset).View())};
}

// Empty when the URL's last element cannot be a file name, or a notice could not carry the result.
std::string LocalFilePath(std::string_view url, std::uint32_t startOffset) {
    const std::string temporary = platform::TemporaryFolder();
    const std::string folder = temporary + "zelkacc\\";
    const std::string name = GetUrlFileName(url, '_');
    const std::string path = folder + name + (startOffset != 0 ? "_" + std::to_string(startOffset) : "");
    const bool usable = !temporary.empty() && !name.empty() && path.size() <= kMaxAgentPath &&
                        url.size() <= kMaxAgentUrl && platform::MakeFolder(folder);
    return usable ? path : "";
}

// The URL may be the link server's word, and goes into a request line as it is.
bool FitsRequestLine(std::string_view url) {
    return url.size() <= kMaxAgentUrl && std::ranges::none_of(url, [](unsigned char c) { return c < ' '; });
}

}  // namespace

CHttpAgent::CHttpAgent(HostResolver resolve, SpeedSample::Callback onSampleExpired)
    : resolve_(std::move(resolve)), onSampleExpired_(onSampleExpired) {}

AgentAddResult CHttpAgent::AddTask(std::string_view request, std::string_view url, const RequestKey& key,
                                   std::uint32_t startOffset) {
    const bool complete = WithRequest(key, [this](Request& earlier) {
        if (earlier.info.IsComplete()) {
            return true;
        }
        LogMessage(LOG_ERROR, "%s", Gbk("AddTask() 任务已经存在!!\n").c_str());
        Close(earlier, AgentClose::Erase);
        return false;
    });
    if (complete) {
        return AgentAddResult::AlreadyComplete;
    }

    std::string path = LocalFilePath(url, startOffset);
    const std::optional<Endpoint> server = path.empty() ? std::nullopt : ParseHostHeader(request, resolve_);
    if (!server) {
        return AgentAddResult::Failed;
    }
    LogMessage(LOG_ERROR, "\nCHttpAgent::AddTask  %s,,%s\n", HashToHex(key).c_str(),
               std::string(url).c_str());
    const bool started = Register({.kind = AgentRequestKind::Forwarded,
                                   .key = key,
                                   .range = {.source = {.remote = *server}, .offset = startOffset},
                                   .url = std::string(url),
                                   .requestText = ToOriginForm(request),
                                   .filePath = std::move(path)});
    return started ? AgentAddResult::Started : AgentAddResult::Failed;
}

AgentRead CHttpAgent::ReadData(const RequestKey& key, MutableByteSpan buffer, std::uint32_t offset) {
    return WithRequest(key, [&](const Request& request) {
        return request.state == State::GivenUp ? AgentRead() : request.info.ReadData(buffer, offset);
    });
}

Bytes CHttpAgent::GetRawReply(const RequestKey& key) {
    return WithRequest(key, [](const Request& request) { return request.info.RawReply(); });
}

bool CHttpAgent::OnClose(const RequestKey& key, AgentClose how) {
    return WithRequest(key, [&](Request& request) { return Close(request, how); });
}

bool CHttpAgent::AddUrlTask(std::string_view url, const HttpRangeRequest& range) {
    return AddRange({AgentRequestKind::RangeToMemory, RangeKey(url, range.offset), range, std::string(url)});
}

bool CHttpAgent::AddUrlTaskWithKey(std::string_view url, const HttpRangeRequest& range,
                                   const RequestKey& key) {
    AgentOrder order{AgentRequestKind::RangeToFile, key, range, std::string(url)};
    order.filePath = LocalFilePath(url, 0);
    return !order.filePath.empty() && AddRange(std::move(order));
}

bool CHttpAgent::AddRange(AgentOrder order) {
    order.requestText = MakeRangeRequest(order.url, order.range);
    return FitsRequestLine(order.url) && Register(std::move(order));
}

bool CHttpAgent::ShareHashXmlFromLinkServer(const LinkShareRecord& record) {
    LogMessage(LOG_ERROR, "\nCHttpAgent::ShareHashXmlFromLinkServer,%s,,%s\n", HashToHex(record.hash).c_str(),
               record.url.c_str());
    const RequestKey key = NewCheckKey();
    return AskLinkServer({.key = key}, kShareOperation, MakeShareDocument(key, record));
}

bool CHttpAgent::QueryHashXmlFromLinkServer(std::string_view url, const RequestKey& linkKey) {
    const RequestKey key = NewCheckKey();
    return AskLinkServer({.key = key, .linkKey = linkKey}, kQueryOperation, MakeQueryDocument(key, url));
}

RequestKey CHttpAgent::NewCheckKey() {
    return {Sha1(ByteBuffer().AppendU32Le(platform::TickCount()).AppendU32Le(++checkKeysMade_).View())};
}

bool CHttpAgent::AskLinkServer(AgentOrder order, int operation, const std::optional<std::string>& document) {
    order.kind = AgentRequestKind::LinkServer;
    order.url = Format("http://%s:%d/?opt=%d", std::string(built_in::kLinkServerHost).c_str(),
                       kLinkServerPort, operation);
    const std::optional<Endpoint> server = document ? ParseHttpUrl(order.url, resolve_) : std::nullopt;
    if (!server) {
        return false;
    }
    order.range.source.remote = *server;
    order.requestText = MakeLinkServerRequest(order.url, *document);
    return Register(std::move(order));
}

bool CHttpAgent::Register(AgentOrder&& order) {
    const RequestKey key = order.key;
    const std::lock_guard lock(mutex_);
    const auto [entry, isNew] = requests_.try_emplace(key, std::move(order));
    if (isNew && !Connect(entry->second)) {
        requests_.erase(entry);
        return false;
    }
    return isNew;
}

void CHttpAgent::SetLinkHash(const RequestKey& linkKey, const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    links_.emplace(linkKey, hash);
}

std::optional<InfoHash> CHttpAgent::GetLinkHash(const RequestKey& linkKey) {
    const std::lock_guard lock(mutex_);
    const auto link = links_.find(linkKey);
    return link != links_.end() ? std::optional(link->second) : std::nullopt;
}

std::optional<AgentNotice> CHttpAgent::PopNotice() {
    const std::lock_guard lock(mutex_);
    if (notices_.empty()) {
        return std::nullopt;
    }
    AgentNotice notice = std::move(notices_.front());
    notices_.pop_front();
    return notice;
}

void CHttpAgent::SetNoticeWake(std::function<void()> wake) {
    const std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

// The samples of a request that was replaced expire on its successor, which can take it below zero.
std::uint32_t CHttpAgent::Request::BytesPerSecond() const {
    return static_cast<std::uint32_t>(std::max<std::int64_t>(windowBytes, 0) / kSpeedWindowSeconds);
}

std::uint32_t CHttpAgent::GetSpeed(const RequestKey& key) {
    return WithRequest(
        key, [](const Request& request) { return request.info.IsComplete() ? 0 : request.BytesPerSecond(); });
}

std::uint32_t CHttpAgent::GetDownloadedBytes(const RequestKey& key) {
    return WithRequest(
        key, [](const Request& request) { return request.info.IsComplete() ? 0 : request.info.Received(); });
}

std::uint32_t CHttpAgent::GetFileSize(const RequestKey& key) {
    return WithRequest(key, [](const Request& request) { return request.info.ContentLength(); });
}

std::vector<AgentTaskStatus> CHttpAgent::ListActiveTasks() {
    std::vector<AgentTaskStatus> active;
    const std::lock_guard lock(mutex_);
    for (const auto& [key, request] : requests_) {
        const CAgentInfo& info = request.info;
        if (request.socket && info.Order().kind == AgentRequestKind::Forwarded &&
            info.Received() != info.ContentLength()) {
            active.push_back({key, request.BytesPerSecond(), info.Received(), info.ContentLength(),
                              std::string(AfterLastSlash(info.Order().url))});
        }
    }
    return active;
}

void CHttpAgent::AddBytes(const RequestKey& key, std::int32_t count) {
    WithRequest(key, [count](Request& request) { request.windowBytes += count; });
}

CHttpAgentInterface& GetHttpAgent() {
    static CHttpAgent agent(platform::Resolve,
                            [](const SpeedSample& sample) { agent.AddBytes(sample.hash, -sample.bytes); });
    return agent;
}

}  // namespace vantrel
