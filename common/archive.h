// The archive stream in which skins and the console's store are kept: little-endian fields without
// tags or alignment, and texts with their length in front.
#pragma once

#include <string>
#include <string_view>

#include "common/wire.h"

namespace vantrel {

// The length takes one byte below 255; else 255 and a u16 below 65534; else 255, 65535 and a u32.
std::string ReadArchiveText(WireReader& in);
void WriteArchiveText(ByteBuffer& out, std::string_view text);

}  // namespace vantrel
