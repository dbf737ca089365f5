// Where the server gets every thread that it makes on demand: socket workers, the name resolver, the
// drive threads and the loops of its ports. The system may have none left to give; the factory then
// throws std::system_error, as std::thread does, and the one piece of work that needed the thread is
// refused and logged.
//
// Any thread may call it.
#pragma once

#include <functional>
#include <thread>

namespace vantrel {

using ThreadFactory = std::function<std::thread(std::function<void()> body)>;

// A thread of the system's.
inline std::thread SystemThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

}  // namespace vantrel
