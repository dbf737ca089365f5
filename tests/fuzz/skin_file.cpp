#include <cstdint>

#include "skin/model/gzip_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    vantrel::skin::UnpackSkinFile(std::as_bytes(std::span(data, size)));
    return 0;
}
