// Starting and ending the server that is installed beside the library. Any thread may call these.
#pragma once

namespace vantrel::netlib {

// Does not wait, and does not tell how it went: the next connect does.
void LaunchServerIfAbsent();

// False when there is no server, or it could not be ended.
bool StopServer();

}  // namespace vantrel::netlib
