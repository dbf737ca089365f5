// The texts that a host shows for the library's results. Any thread may ask.
#pragma once

namespace vantrel::netlib {

// In GBK, and valid for as long as the library is loaded. The sign of `code` is ignored.
const char* ErrorText(int code);

}  // namespace vantrel::netlib
