// Downloads single files over HTTP and FTP, on one thread that runs only while a download does.
// Any thread may call it. One lock guards the table and every agent in it; it is never held while
// waiting for a socket or a name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "netlib/links/normal_net.h"
#include "platform/poller.h"

namespace vantrel::netlib {

class Downloader {
public:
    // A download that has ended keeps its place until it is stopped.
    static constexpr std::size_t kMaxDownloads = 10;

    struct Request {
        std::string address;
        std::string localPath;
        std::string anonymousFtpPassword;
    };

    enum class ReadStatus { UnknownKey, NotYet, Read };
    struct ReadResult {
        ReadStatus status = ReadStatus::UnknownKey;
        std::size_t count = 0;
    };

    // Stops every download and joins the thread.
    ~Downloader();

    // The download's key: the 40 digits of the address's SHA-1. An address that is being downloaded, or
    // whose finished file is still there, is left as it is. Nothing when there is no free place, the
    // address is unusable, another download is writing that file, or no connection can be started.
    std::optional<std::string> StartDownload(const Request& request);

    // Leaves what has been written.
    void StopDownload(const std::string& key);

    ReadResult ReadDownloadedData(const std::string& key, std::uint64_t offset, MutableByteSpan buffer);

    bool IsRunning(const std::string& key) const;

private:
    using AgentPtr = std::shared_ptr<CNormalNet>;
    using Lock = std::unique_lock<std::mutex>;

    bool MakeRoomFor(const std::string& localPath);
    void WakeLoop();

    void RunLoop();
    std::vector<AgentPtr> RunningAgents() const;
    void ConnectIfDue(CNormalNet& agent, Lock& lock);
    void ServeConnections(const std::vector<AgentPtr>& agents, MutableByteSpan buffer, Lock& lock);

    mutable std::mutex mutex_;
    std::map<std::string, AgentPtr> agents_;
    // Cleared by whoever starts the thread, and set by the thread as its last act under the lock.
    bool loopIdle_ = true;
    std::thread thread_;
    // Made with the first download: most hosts never have one.
    std::unique_ptr<platform::Poller> poller_;
};

}  // namespace vantrel::netlib
