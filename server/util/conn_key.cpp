/*
 * Numbers connections from one atomic counter, so concurrent callers get different ids.
 */
#include "server/util/conn_key.h"

#include <atomic>

namespace vantrel {

ConnId NewConnId() {
    static std::atomic<std::uint32_t> next = 65536;
    return ConnId{next++};
}

}  // namespace vantrel
