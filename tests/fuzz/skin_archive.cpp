#include <cstdint>

#include "skin/model/skin_manager.h"
#include "tests/unit/support/skin_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    vantrel::test::RecordingSkinBackend backend;
    vantrel::skin::SkinManager().Serialize(std::as_bytes(std::span(data, size)), backend);
    return 0;
}
