// The server's HTTP client: it fetches media of other sites for the player port, byte ranges for
// tasks, and talks to the link server.
//
// Ostrand never calls Start, since a running agent would make the player port an open proxy that
// stores and publishes what it fetches. Requests are then registered and never carried out.
//
// Any thread may call it, also with locks held: it calls no other module while it holds its own.
// The operations that name a server by host name block while that is resolved.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/msg/agent_notice.h"

namespace vantrel {

enum class AgentAddResult { Failed = -1, Started = 1, AlreadyComplete = 2 };

enum class AgentClose {
    Broken,      // as if the connection had broken: a young transfer starts again
    Initiative,  // the owner ends the download, and what has arrived is reported
    Erase,       // the request is forgotten
};

struct AgentRead {
    // 0 when the bytes asked for are not all there, or never will be.
    std::size_t count = 0;
    bool pastEnd = false;
};

struct HttpRangeRequest {
    // The web server, and an id that comes back unchanged in the notices.
    ConnKey source;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct AgentTaskStatus {
    RequestKey key;
    std::uint32_t bytesPerSecond = 0;
    std::uint32_t received = 0;
    std::uint32_t contentLength = 0;
    std::string fileName;
};

// What the link server is told of a published file.
struct LinkShareRecord {
    InfoHash hash;
    std::string url;
    std::string title;
    std::uint32_t size = 0;
};

class CHttpAgentInterface {
public:
    virtual ~CHttpAgentInterface() = default;

    virtual void Start() = 0;
    virtual void Stop() = 0;

    // Forwards a browser's request to the host that it names and keeps the reply's body in a file.
    virtual AgentAddResult AddTask(std::string_view request, std::string_view url, const RequestKey& key,
                                   std::uint32_t startOffset) = 0;
    // Fills the buffer, or up to the body's end.
    virtual AgentRead ReadData(const RequestKey& key, MutableByteSpan buffer, std::uint32_t offset) = 0;
    // The start of a reply that is no media (a refusal, a redirect, an XML page); else empty.
    virtual Bytes GetRawReply(const RequestKey& key) = 0;
    // False for a key that is unknown or closed already.
    virtual bool OnClose(const RequestKey& key, AgentClose how) = 0;
    void RemoveTask(const RequestKey& key) { OnClose(key, AgentClose::Broken); }

    // A range into memory, and one into a file.
    virtual bool AddUrlTask(std::string_view url, const HttpRangeRequest& range) = 0;
    virtual bool AddUrlTaskWithKey(std::string_view url, const HttpRangeRequest& range,
                                   const RequestKey& key) = 0;

    virtual bool ShareHashXmlFromLinkServer(const LinkShareRecord& record) = 0;
    virtual bool QueryHashXmlFromLinkServer(std::string_view url, const RequestKey& linkKey) = 0;
    // The first task recorded for a key stays.
    virtual void SetLinkHash(const RequestKey& linkKey, const InfoHash& hash) = 0;
    virtual std::optional<InfoHash> GetLinkHash(const RequestKey& linkKey) = 0;

    // The oldest notice.
    virtual std::optional<AgentNotice> PopNotice() = 0;
    // `wake` is called after a notice was queued, and may do no more than set an event.
    virtual void SetNoticeWake(std::function<void()> wake) = 0;

    // The first two are 0 for a complete request, and all three for an unknown one.
    virtual std::uint32_t GetSpeed(const RequestKey& key) = 0;
    virtual std::uint32_t GetDownloadedBytes(const RequestKey& key) = 0;
    virtual std::uint32_t GetFileSize(const RequestKey& key) = 0;
    // The forwarded requests whose body is on its way.
    virtual std::vector<AgentTaskStatus> ListActiveTasks() = 0;
};

CHttpAgentInterface& GetHttpAgent();

}  // namespace vantrel
