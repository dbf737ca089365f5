#include "server/admin/web_server.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>
#include <utility>

#include "common/bytes.h"
#include "server/admin/web_request.h"
#include "server/util/log.h"

namespace vantrel {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSendStall{6000};
constexpr int kSendBufferSize = 65536;

// What has arrived when the request is whole, the buffer is full or the time is up.
std::string ReceiveRequest(const platform::Socket& socket, milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    std::array<std::byte, kMaxWebRequestSize> buffer;
    std::string received;
    while (received.size() < buffer.size() && !IsWebRequestComplete(received)) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
        const MutableByteSpan room = std::span(buffer).subspan(received.size());
        const auto transfer = socket.ReceiveWithin(room, std::max(left, milliseconds(0)));
        if (!transfer.Ok()) {
            break;
        }
        received += AsText(room.first(transfer.count));
    }
    return received;
}

}  // namespace

bool WebAdminServer::Start(std::uint16_t port) {
    if (listener_.Open({Ipv4Address(), port}) != platform::BindResult::Ok) {
        LogMessage(LOG_ERROR, "Port %d is taken.\n", port);
        return false;
    }
    if (!loop_.Start([this] { WebAdminListenPass(); }, makeThread_)) {
        listener_.Close();
        return false;
    }
    return true;
}

void WebAdminServer::Stop() {
    loop_.Stop();
    listener_.Close();
    for (const Request& request : requests_) {
        request.client.socket.Shutdown();
    }
    requests_.clear();
}

void WebAdminServer::WebAdminListenPass() {
    requests_.remove_if([](const Request& request) { return request.done.load(); });
    std::array items{listener_.Item(requests_.size() < kMaxRequests)};
    if (!loop_.Wait(items, kIdleWait)) {
        return;
    }
    listener_.AcceptReady(items[0], kMaxRequests - requests_.size(),
                          [this](AcceptedClient client) { Admit(std::move(client)); });
}

void WebAdminServer::Admit(AcceptedClient client) {
    const auto held = std::ranges::count(requests_, client.remote.address, [](const Request& request) {
        return request.client.remote.address;
    });
    if (std::cmp_greater_equal(held, kMaxRequestsPerAddress)) {
        return;
    }
    Request& request = requests_.emplace_back();
    request.client = std::move(client);
    try {
        request.thread = makeThread_([this, &request] { WebAdminConnThread(request); });
    } catch (const std::system_error& error) {
        LogThreadRefused(refusals_, "A browser request's", "the request is refused", error);
        requests_.pop_back();
    }
}

void WebAdminServer::WebAdminConnThread(Request& request) {
    const platform::Socket& socket = request.client.socket;
    socket.SetSendBufferSize(kSendBufferSize);
    const std::string reply =
        site_.HandleWebRequest(ReceiveRequest(socket, receiveTime_), request.client.remote.address);
    socket.SendAllWithin(AsBytes(reply), kSendStall);
    request.done = true;
    loop_.Wake();
}

}  // namespace vantrel
