// The input is what a client sends to the admin port. It arrives in small pieces, and every command runs.
#include <cstdlib>

#include "common/text.h"
#include "server/admin/admin_commands.h"
#include "tests/fuzz/admin_server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    WireReader in(std::as_bytes(std::span(data, size)));

    // Commands delete files, and drive Z: is the whole of the host.
    const std::string_view text = AsText(WireReader(in).TakeRest());
    if (text.find("Z:") != kNotFound || text.find("z:") != kNotFound) {
        return 0;
    }

    test::AdminServer server;
    AdminCmdRegistry registry;
    RegisterAdminCmdHandlers(registry, server.services);
    RecvBuffer buffer;
    while (in.Remaining() > 0 && !buffer.IsBroken()) {
        buffer.Append(in.Take(std::min<std::size_t>(in.Remaining(), 13)));
        while (const auto frame = buffer.NextFrame()) {
            const Bytes reply = ProcessAdminRequest(registry, *frame);
            if (WireReader(reply).U32() != reply.size()) {
                std::abort();
            }
        }
    }
    return 0;
}
