#include "server/util/ref_counted.h"

namespace vantrel {

void RefCountedObject::ReleaseRefPtr(const RefCountedObject* object) {
    if (object != nullptr && object->count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete object;
    }
}

}  // namespace vantrel
