// MD5 (RFC 1321), for the keys that players and browsers present.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class CMD5Checksum {
public:
    // 32 lower-case hexadecimal digits.
    static std::string GetMD5(std::string_view bytes);
};

}  // namespace vantrel
