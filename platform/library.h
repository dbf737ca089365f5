// A shared library loaded at run time.
#pragma once

#include <string_view>
#include <utility>

// Marks a function that a shared library of ours exports.
#ifdef _WIN32
#define VANTREL_EXPORT extern "C" __declspec(dllexport)
#else
#define VANTREL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace vantrel::platform {

class Library {
public:
    Library() = default;
    Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Library& operator=(Library other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Library();

    // `path` lacks the ".dll" or ".so". The result tests false on failure.
    static Library Load(std::string_view path);
    explicit operator bool() const { return handle_ != nullptr; }

    // Sets `function` to the export of that name; false when there is none.
    template <typename Function>
    bool Find(const char* name, Function*& function) const {
        function = reinterpret_cast<Function*>(FindExport(name));
        return function != nullptr;
    }

private:
    void* FindExport(const char* name) const;
    void* handle_ = nullptr;
};

}  // namespace vantrel::platform
