// The input is a browser's request. It is answered without a session, and its query is put to every
// marker on behalf of a user with a folder. The same bytes also serve as a page.
#include "server/admin/web_request.h"

#include <cstdlib>

#include "server/admin/web_commands.h"
#include "tests/fuzz/admin_server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string_view text = AsText(std::as_bytes(std::span(data, size)));
    test::AdminServer server;
    static const bool prepared = platform::WriteWholeFile(ProgramDir() + "shareFolder.web",
                                                          AsBytes("files|0|C:\\fuzz\\user\\|user|\r\n"));
    server.adder.AddTaskByHash(InfoHash{{std::byte{1}}}, "C:\\fuzz\\user\\a.mp4");

    IsWebRequestComplete(text);
    WebSite([](const WebCommand&, WebPage&) { std::abort(); }).HandleWebRequest(text, {});

    const auto request = ParseWebRequest(text);
    const WebUser user{.folder = "C:\\fuzz\\user\\", .uploadFolder = "C:\\fuzz\\upload\\"};
    const auto run = [&](std::string_view command, WebPage& page) {
        ExpandWebCommand(server.services, {command, request ? request->query : std::nullopt, user}, page);
    };
    WebPage::Expand("%%%getpaths%s%%% %%%alllink%s%%% %%%ftpfiles%s%%%", run);
    WebPage::Expand(text, run);

    if (!prepared || (request && request->path.find("..") != std::string_view::npos)) {
        std::abort();
    }
    return 0;
}
