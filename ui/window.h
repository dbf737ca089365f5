// The object that stands for a window: the base of dialogs, control wrappers and skinned windows.
//
// This library is linked into each module, so a program and the skinning library can each have an object
// of their own on the same window. Only the thread that owns the windows uses this; nothing is locked.
#pragma once

#include <windows.h>

#include "ui/message_link.h"

namespace vantrel::ui {

struct WindowPlan {
    const wchar_t* className = nullptr;
    const wchar_t* text = L"";
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    HWND parent = nullptr;
    int id = 0;  // of a child window
};

class Window : public MessageLink {
public:
    // This module's object for the window, or null. Plain message links do not count.
    static Window* FromHandle(HWND window) { return Find<Window>(window); }

    // Creates a window whose messages this object sees from the first on.
    bool Create(const WindowPlan& plan);
    // Destroys the window, if there is one.
    void Destroy();
};

// While it lives, the next window that the thread creates is subclassed with `object` before its first
// message. Put it around a call that creates the window for you, such as CreateDialogParam.
class CreationScope {
public:
    explicit CreationScope(Window& object);
    CreationScope(const CreationScope&) = delete;
    CreationScope& operator=(const CreationScope&) = delete;
    ~CreationScope();

private:
    static LRESULT CALLBACK OnEvent(int code, WPARAM wParam, LPARAM lParam);

    Window* object_;
    CreationScope* outer_;
    HHOOK hook_;
};

// The program or library that this code is linked into.
HINSTANCE ThisModule();

}  // namespace vantrel::ui
