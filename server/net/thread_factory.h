// Where the server gets every thread that it makes on demand: socket workers, the name resolver, the
// drive threads and the loops of its ports. The system may have none left to give; the factory then
// throws std::system_error, as std::thread does, and the one piece of work that needed the thread is
// refused and logged. Whoever faces the demand keeps a throttle for those lines, since a stranger
// who keeps asking would otherwise write one for each refusal.
//
// Any thread may call these.
#pragma once

#include <functional>
#include <system_error>
#include <thread>

#include "server/util/log_throttle.h"

namespace vantrel {

using ThreadFactory = std::function<std::thread(std::function<void()> body)>;

// A thread of the system's.
inline std::thread SystemThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

// One ERROR line, "`whose` thread could not be made (why); `outcome`.", when `throttle` lets it
// through, with the number refused since the last one.
void LogThreadRefused(LogThrottle& throttle, const char* whose, const char* outcome,
                      const std::system_error& error);

}  // namespace vantrel
