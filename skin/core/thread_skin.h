// Puts a skin on the calling thread and takes it off: the windows that exist are visited, and a hook
// catches the ones that are created later. There is one of these; GUI thread only, nothing is locked.
#pragma once

#include <windows.h>

#include <string_view>

#include "skin/core/window_registry.h"

namespace vantrel::skin {

class ThreadSkin {
public:
    explicit ThreadSkin(WindowRegistry& registry) : registry_(registry) {}
    ThreadSkin(const ThreadSkin&) = delete;
    ThreadSkin& operator=(const ThreadSkin&) = delete;
    // Runs when the process ends, so it sends nothing to the host's windows.
    ~ThreadSkin() { RemoveHook(); }

    bool Load(std::wstring_view path);
    void Unload();

private:
    static LRESULT CALLBACK SkinHookProc(int code, WPARAM wParam, LPARAM lParam);

    void RemoveHook();
    void RefuseAfterAlphaDialog() const;

    static inline ThreadSkin* hooked_ = nullptr;

    WindowRegistry& registry_;
    HHOOK hook_ = nullptr;
};

}  // namespace vantrel::skin
