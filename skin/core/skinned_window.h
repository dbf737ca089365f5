// The base of every skinned window class. The registry creates, attaches, detaches and deletes these
// objects; none deletes itself, and each outlives its window. GUI thread only; nothing is locked.
#pragma once

#include <windows.h>

#include <memory>

#include "skin/model/skin_manager.h"
#include "ui/window.h"

namespace vantrel::skin {

enum class AttachTime {
    AtCreation,  // WM_CREATE is the next message that the object sees
    Later,       // the window existed before
};

class SkinnedWindow : public ui::Window {
public:
    bool Attach(HWND window, AttachTime time);
    // Gives the window back as it was. Does nothing when the object has no window.
    void Detach();

    virtual WindowKind Kind() const = 0;
    // Switches to the skin's extra element with this id. False when there is none of the window's kind.
    // A binding by control id is applied before the object has its window.
    virtual bool BindElement(int resourceId);

protected:
    // Handle() is set in both.
    virtual void OnAttach(AttachTime /*time*/) {}
    virtual void OnDetach() {}

    const SkinElement* BoundElement() const { return bound_.get(); }

private:
    std::shared_ptr<const SkinElement> bound_;
};

// A skinned window of one kind. Elements are looked up when they are needed, so a new skin reaches every
// class without being announced. The host can load one in any notification: keep no reference across it.
template <class ElementClass, WindowKind kKind, class Base = SkinnedWindow>
class Skinned : public Base {
public:
    static constexpr WindowKind kWindowKind = kKind;

    WindowKind Kind() const override { return kKind; }

protected:
    static const ElementClass& DefaultElement() { return GetSkinManager().GetElement<ElementClass>(kKind); }
    const ElementClass& Element() const {
        const SkinElement* bound = this->BoundElement();
        return bound != nullptr ? static_cast<const ElementClass&>(*bound) : DefaultElement();
    }
};

// Whether a control id that the host has bound to an extra element applies to the kind.
enum class Binding { Ignored, Applied };

// A row of the registry's creator table.
struct Creator {
    WindowKind kind;
    Binding binding;
    std::unique_ptr<SkinnedWindow> (*create)();
};

template <class WindowClass>
constexpr Creator CreatorOf(Binding binding, WindowKind kind = WindowClass::kWindowKind) {
    return {kind, binding,
            []() -> std::unique_ptr<SkinnedWindow> { return std::make_unique<WindowClass>(); }};
}

// Whether the window's styles give it a border of any kind.
bool HasBorderStyle(HWND window);

}  // namespace vantrel::skin
