#include "platform/library.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace vantrel::platform {

Library::~Library() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
    }
}

Library Library::Load(std::string_view path) {
    Library library;
    library.handle_ = LoadLibraryW((ToWide(path) + L".dll").c_str());
    return library;
}

void* Library::FindExport(const char* name) const {
    return handle_ != nullptr ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name))
                              : nullptr;
}

}  // namespace vantrel::platform
