// The input is a "set.db". Whatever was read from it must survive saving, and every walk must end.
#include <cstdlib>

#include "console/model/local_store.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    console::CLocalStore store("");
    store.Decode(std::as_bytes(std::span(data, size)));

    const Bytes saved = store.Encode();
    console::CLocalStore again("");
    if (!again.Decode(saved) || again.Encode() != saved) {
        std::abort();
    }

    while (!store.dirs.All().empty()) {
        const std::string path = store.dirs.All().back().path;
        store.dirs.MarkDirTree(path, true, "now");
        store.dirs.RemoveDirTree(path);
    }
    return 0;
}
