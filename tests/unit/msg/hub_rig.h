// A message hub and a task manager without threads or sockets: whoever holds the rig hands in each
// message and looks at what was sent. The peer wire's fuzz target uses it too.
#pragma once

#include <cstdlib>
#include <deque>
#include <map>

#include "platform/file.h"
#include "server/msg/msg_pool.h"
#include "server/util/paths.h"

namespace vantrel::test {

// Stands in for the sockets with a map: a connection is open as long as it has an entry in `open`,
// and what is sent to it piles up there until a test takes it. Closing it erases the entry
// together with everything not yet taken.
class FakeDispatch final : public CDispatchMgrInterface {
public:
    struct Link {
        TransportKind transport = TRANSPORT_TCP;
        DispatcherKind kind = DISPATCH_NONE;
        bool admitted = false;
        std::vector<Bytes> sent;
    };

    bool Start() override { return true; }
    void Stop() override {}
    std::optional<ConnKey> OpenSocket(TransportKind transport, Endpoint remote) override {
        const ConnKey key{remote, NewConnId()};
        open[key].transport = transport;
        opened.push_back(key);
        return key;
    }
    bool ConnectTcp(DispatcherKind kind, const ConnKey& key) override {
        // Indexing creates an entry for an unknown key, and the kind is noted even when the
        // connect is made to fail. The UDP and TUDP variants come through here as well.
        open[key].kind = kind;
        return connectWorks;
    }
    bool ConnectUdp(DispatcherKind kind, const ConnKey& key) override { return ConnectTcp(kind, key); }
    bool ConnectTudp(DispatcherKind kind, const ConnKey& key, std::uint8_t, const InfoHash&,
                     INatTracker&) override {
        return ConnectTcp(kind, key);
    }
    // Counts every socket opened so far, since `opened` is never shortened by a connect or a
    // close.
    int PendingConnectCount() const override { return static_cast<int>(opened.size()); }
    void AdmitConnection(const ConnKey& key) override {
        // Looked up without indexing, so admitting a connection that has been closed does not
        // bring it back.
        if (const auto link = open.find(key); link != open.end()) {
            link->second.admitted = true;
        }
    }
    std::uint32_t SilentFor(const ConnKey& key) override {
        const auto found = silence.find(key);
        return found == silence.end() ? 0 : found->second;
    }
    bool CloseConnection(const ConnKey& key) override { return open.erase(key) != 0; }
    bool Send(const ConnKey& key, ByteSpan head, ByteSpan body) override {
        if (open.contains(key)) {
            // Head and body are joined, so a test compares whole messages however the hub split
            // them.
            open[key].sent.push_back(ByteBuffer().Append(head).Append(body).Release());
        }
        return open.contains(key);
    }
    bool SendBatch(const ConnKey& key, std::span<const OutgoingMessage> messages) override {
        // Stops at the first message that fails; an empty batch succeeds.
        return std::ranges::all_of(
            messages, [&](const auto& message) { return Send(key, message.head, message.body); });
    }
    std::size_t UnsentBytes(const ConnKey& key) override {
        const auto found = unsentOf.find(key);
        return found == unsentOf.end() ? unsent : found->second;
    }
    platform::Event& WakeEvent() override { return wake_; }
    // Delivers nothing, since messages enter through HubRig::Receive.
    void Poll(const MessageHandler&) override {}

    std::map<ConnKey, Link> open;
    // By the hub, in order.
    std::vector<ConnKey> opened;
    bool connectWorks = true;
    std::size_t unsent = 0;
    // What UnsentBytes gives for these connections, in place of `unsent`.
    std::map<ConnKey, std::size_t> unsentOf;
    // What SilentFor gives, by connection.
    std::map<ConnKey, std::uint32_t> silence;

private:
    platform::Event wake_;
};

// A tracker that is always logged in, never has a message and notes the types of the requests
// posted to it.
class FakeTracker final : public CTrackerInterface {
public:
    void SetMasterServer(const HostAndPort&) override {}
    void SetStunServer(const HostAndPort&) override {}
    bool Start() override { return true; }
    void Stop() override {}
    bool IsLoggedIn() const override { return true; }
    void SendStunRequest(Endpoint, const InfoHash&) override {}
    void PostResourceRequest(const InfoHash& hash, TrackerMsgType type, bool) override {
        posted.push_back(type);
        last_ = hash;
    }
    std::optional<AnnouncedResource> FindResource(const ResourceId& id) const override {
        // Only the hash posted last is known, so a request for another resource makes the earlier
        // one unknown again.
        return id == ResourceIdOf(last_) ? std::optional(AnnouncedResource{last_}) : std::nullopt;
    }
    platform::Event& GetMsgEvent() override { return event_; }
    std::optional<Bytes> PopMsg() override { return std::nullopt; }
    PeerId GetClientId() const override { return MakeClientId(0, {}); }
    Ipv4Address GetPublicIp() const override { return {8, 8, 4, 4}; }
    bool IsRedirectFlagSet() const override { return false; }

    std::vector<TrackerMsgType> posted;

private:
    InfoHash last_;
    platform::Event event_;
};

// Carries each request out as it is posted.
class InlineDisk final : public IIoInterface {
public:
    // Must come before the first Post, which uses the storage unchecked; HubRig does it in its
    // constructor.
    void Start(ITaskStorage& storage) override { storage_ = &storage; }
    bool Post(IoRequest& request, char) override {
        // A refused request is neither counted nor moved from, so the caller still has it whole.
        if (full) {
            return false;
        }
        ++posted;
        request.data.resize(request.length);
        // A read counts as done only at its full length. A failure shows in the result alone, as
        // Post has accepted the request by then.
        const bool done =
            request.op == IO_OP_WRITE
                ? storage_->WriteTaskData(request.hash, request.offset, request.data)
                : storage_->ReadTaskData(request.hash, request.offset, request.data) == request.length;
        request.result = done ? IO_DONE : IO_FAILED;
        // The work is done, but the hub learns of it only when it pops the completion, so answers
        // wait until TakeSent drains the queue. The caller's request is moved from.
        PushCompleted(std::move(request));
        return true;
    }
    bool PostIdle(IoRequest, char) override { return false; }
    std::optional<IoRequest> PopCompleted() override {
        if (completed_.empty()) {
            return std::nullopt;
        }
        IoRequest oldest = std::move(completed_.front());
        completed_.pop_front();
        return oldest;
    }
    platform::Event& GetCompletionEvent() override { return event_; }
    void Stop() override {}
    void PushCompleted(IoRequest request) override { completed_.push_back(std::move(request)); }

    bool full = false;
    int posted = 0;

private:
    ITaskStorage* storage_ = nullptr;
    std::deque<IoRequest> completed_;
    platform::Event event_;
};

// The members refer to one another, so their order matters: the task manager needs database, disk
// and ids, and the hub needs nearly all the rest. The hub stands last, so it is built last and
// destroyed first.
struct HubRig {
    // `scratch` is an empty folder.
    explicit HubRig(std::string scratch) : folder(std::move(scratch)) {
        SetProgramDir(folder);
        platform::MakeFolders(SeedDir());
        // Tasks are listed only once their rows are stored, so a rig without its database is no rig.
        if (!database.Open(folder + "fileList.dat")) {
            std::abort();
        }
        disk.Start(tasks);
    }

    InfoHash Publish(ByteSpan content) {
        // The task count in front keeps the names apart: the first file is 0published.mp4, the
        // next 1published.mp4.
        const std::string path = folder + std::to_string(tasks.GetTaskCount()) + "published.mp4";
        platform::WriteWholeFile(path, content, platform::Durability::SurviveKill);
        const InfoHash hash = tasks.AddUploadTask(path).hash;
        tasks.SetTaskLimits(hash, {}, "");
        return hash;
    }

    // Adds a task that knows only its hash. The result is the metafile that a peer would give it.
    CMetaInfo AddDownloadOf(ByteSpan content) {
        const InfoHash hash = Publish(content);
        // Copied before the task that owns it is deleted. Publishing first is how the metafile
        // gets made at all.
        const CMetaInfo metainfo = *tasks.FindTask(hash)->Metainfo();
        tasks.SetTaskState(hash, TaskStateOp::Delete);
        tasks.AddShareTask(hash, folder + "download.mp4");
        return metainfo;
    }

    // A new connection from a peer that greets with `handshake`.
    ConnKey Accept(const Handshake& handshake, Ipv4Address from = {10, 0, 0, 9}) {
        // Address and port may repeat, so the new connection id is what tells two connections of
        // one address apart.
        const ConnKey conn{{from, 4000}, NewConnId()};
        // The entry must exist before the greeting is handled, or the replies would go to a
        // connection that counts as closed. The key is returned even if the hub then closes it, so
        // callers check `open`.
        dispatch.open[conn];
        Receive(conn, MakeHandshake(handshake));
        return conn;
    }

    void Receive(const ConnKey& conn, ByteSpan message) { hub.RouteMessage({.key = conn, .data = message}); }

    // What the connection was sent since the last call, once the disk has done its work.
    std::vector<Bytes> TakeSent(const ConnKey& conn) {
        // Runs until nothing is left, so completions that follow from earlier ones are handled
        // too.
        while (hub.TakeCompletedIo()) {
        }
        // The check comes first because indexing would open a closed connection again. For a
        // closed one the result is empty, whatever it had been sent.
        return dispatch.open.contains(conn) ? std::exchange(dispatch.open[conn].sent, {})
                                            : std::vector<Bytes>();
    }

    const std::string folder;
    CDbTaskConfig database;
    CHash2ID ids;
    InlineDisk disk;
    CTaskMgr tasks{database, disk, ids};
    FakeDispatch dispatch;
    FakeTracker tracker;
    // Takes only hosts written as addresses, so no name is looked up.
    CDNSCache dns{[](std::string_view host) { return Ipv4Address::Parse(host); }};
    SendBudget sendBudget;
    CMsgPool hub{dispatch, tracker, tasks, disk, dns, sendBudget};
};

}  // namespace vantrel::test
