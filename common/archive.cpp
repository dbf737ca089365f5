#include "common/archive.h"

namespace vantrel {
namespace {

constexpr std::uint8_t kLongerThanByte = 0xFF;
constexpr std::uint16_t kLongerThanWord = 0xFFFF;

}  // namespace

std::string ReadArchiveText(WireReader& in) {
    std::uint32_t length = in.U8();
    if (length == kLongerThanByte) {
        length = in.U16Le();
    }
    if (length == kLongerThanWord) {
        length = in.U32Le();
    }
    return std::string(AsText(in.Take(length)));
}

void WriteArchiveText(ByteBuffer& out, std::string_view text) {
    if (text.size() < kLongerThanByte) {
        out.AppendU8(text.size());
    } else if (text.size() < kLongerThanWord - 1) {
        out.AppendU8(kLongerThanByte).AppendU16Le(text.size());
    } else {
        out.AppendU8(kLongerThanByte).AppendU16Le(kLongerThanWord).AppendU32Le(text.size());
    }
    out.AppendText(text);
}

}  // namespace vantrel
