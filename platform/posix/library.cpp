#include "platform/library.h"

#include <dlfcn.h>

#include "platform/file.h"

namespace vantrel::platform {

Library::~Library() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

Library Library::Load(std::string_view path) {
    Library library;
    library.handle_ = dlopen((NativePath(path) + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    return library;
}

void* Library::FindExport(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace vantrel::platform
