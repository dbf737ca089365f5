#include "bench/bare_stream.h"

#include "common/piece_layout.h"
#include "platform/file.h"
#include "platform/poller.h"

namespace vantrel::bench {
namespace {

using platform::File;
using platform::Socket;

void ReadAndSend(const File& file, std::uint64_t size, const Socket& socket) {
    Bytes block(kBlockSize);
    std::uint64_t offset = 0;
    while (file.ReadAt(offset, block) == block.size() && socket.SendAllWithin(block, kPatience)) {
        offset = (offset + block.size()) % size;
    }
}

}  // namespace

BareStream::BareStream(std::string_view path) {
    File file = File::Open(path, File::Mode::Read);
    const std::uint64_t size = file ? file.Size().value_or(0) : 0;
    Require(size > 0, "the file cannot be read");

    const Socket listener = Socket::TcpListener({platform::kLoopback, 0});
    Require(socket_.ConnectWithin(listener.LocalEndpoint(), kPatience) &&
                platform::WaitForSocket({.socket = &listener}, kPatience),
            "there is no loopback connection");
    Endpoint remote;
    sender_ = std::jthread(ReadAndSend, std::move(file), size, listener.Accept(remote));
}

}  // namespace vantrel::bench
