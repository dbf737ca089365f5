// A message hub without threads or sockets, which notes what it is asked to do. It keeps the
// connection map as the real one does. One thread at a time.
#pragma once

#include <limits>
#include <map>
#include <set>
#include <vector>

#include "server/msg/msg_pool_interface.h"

namespace vantrel::test {

class RecordingHub : public CMsgPoolInterface {
public:
    HubLinks& Links() override { return links_; }
    void Start() override {}
    void Stop() override {}

    void PauseTask(const InfoHash&) override {}
    void ResumeTask(const InfoHash&) override {}
    void CloseTask(const InfoHash& hash) override { closedTasks.push_back(hash); }
    void PauseAllTasks() override {}
    void ResumeAllTasks() override {}
    void AnnounceTask(const InfoHash& hash) override { announced.push_back(hash); }
    void WithdrawTask(const InfoHash&) override {}

    void AddMasterSource(const InfoHash&) override {}
    void AddChannelSource(const InfoHash& channel) override { channelSources.push_back(channel); }
    void AddTrackerUrl(const InfoHash&, std::string_view) override {}
    void AddPeerAddressSource(const InfoHash&, std::string_view) override {}
    std::optional<std::string> GetSourceUrl(const ConnKey&) override { return std::nullopt; }

    bool AddConnection(const ConnKey& conn, const InfoHash& hash) override {
        return connections.emplace(conn, hash).second;
    }
    void RemoveConnection(const ConnKey& conn) override { connections.erase(conn); }
    std::optional<InfoHash> GetConnectionHash(const ConnKey& conn) override {
        return connections.contains(conn) ? std::optional(connections[conn]) : std::nullopt;
    }
    void CloseConnection(const ConnKey& conn) override {
        connections.erase(conn);
        closed.insert(conn);
    }

    bool SendToPeer(const ConnKey& conn, ByteSpan message) override {
        sent[conn].push_back(ToBytes(message));
        return true;
    }
    bool IsBacklogged(const ConnKey&) override { return backlogged; }
    std::int64_t SendRoom(const ConnKey&) override { return sendRoom; }
    bool IsAddressFarPastAllowance(const ConnKey&) override { return farPastAllowance; }
    std::size_t UnsentBytes(const ConnKey&) override { return unsent; }

    bool HasUploadLimit(const InfoHash&) override { return limited; }
    bool HasDownloadLimit(const InfoHash&) override { return limited; }
    void PushUpload(const InfoHash&, const DataPoolRecord& request) override {
        queuedUploads.push_back(ToBytes(request.data));
    }
    bool PushDownload(const InfoHash&, const DataPoolRecord& request) override {
        queuedDownloads.push_back(ToBytes(request.data));
        return true;
    }
    void WakeNetworkData() override {}

    void CountDownloaded(const InfoHash&, const ConnKey&, std::int32_t bytes) override {
        downloaded_ += bytes;
    }
    void CountUploaded(const InfoHash&, const ConnKey&, std::int32_t bytes) override { uploaded_ += bytes; }
    std::uint32_t GetDownloadSpeed() const override { return 0; }
    std::uint32_t GetUploadSpeed() const override { return 0; }
    std::uint64_t GetTotalDownloaded() const override { return downloaded_; }
    std::uint64_t GetTotalUploaded() const override { return uploaded_; }
    std::uint32_t GetDownloadLimit() const override { return 0; }
    std::uint32_t GetUploadLimit() const override { return 0; }
    void SetDownloadBlockSize(std::uint32_t) override {}
    void SetUploadBlockSize(std::uint32_t) override {}

    bool limited = false;
    bool backlogged = false;
    std::int64_t sendRoom = std::numeric_limits<std::int64_t>::max();
    std::size_t unsent = 0;
    bool farPastAllowance = false;

    std::map<ConnKey, InfoHash> connections;
    std::map<ConnKey, std::vector<Bytes>> sent;
    std::set<ConnKey> closed;
    std::vector<InfoHash> closedTasks;
    std::vector<InfoHash> announced;
    std::vector<InfoHash> channelSources;
    std::vector<Bytes> queuedUploads;
    std::vector<Bytes> queuedDownloads;

private:
    HubLinks links_;
    std::uint64_t downloaded_ = 0;
    std::uint64_t uploaded_ = 0;
};

}  // namespace vantrel::test
