// Decides whether and how a window is skinned, and owns the objects that do it. An object stays until the
// library ends, because its window can be destroyed, or the skin unloaded, from within one of its handlers.
// GUI thread only; nothing is locked.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "skin/core/skinned_window.h"
#include "skin/model/skin_rules.h"

namespace vantrel::skin {

using SkinnedWindows = std::vector<std::unique_ptr<SkinnedWindow>>;

class WindowRegistry {
public:
    // Builds the windows that stand in for a dialog's frame under an alpha skin.
    using AlphaCreator = SkinnedWindows (*)(HWND dialog, AttachTime time);

    WindowRegistry(std::vector<Creator> creators, AlphaCreator alphaCreator)
        : creators_(std::move(creators)), alphaCreator_(alphaCreator) {}

    SkinRules& Rules() { return rules_; }
    // Once true it stays so: a dialog cannot be taken out of its layered windows again.
    bool AlphaAttached() const { return alphaAttached_; }

    // Attaching or detaching a window a second time changes nothing.
    void Attach(HWND window, AttachTime time);
    static void Detach(HWND window);
    // Retires every object, and detaches those that still have a window.
    void ReleaseAll();

    // False when the window is no skinned dialog.
    static bool BindDialog(HWND window, int resourceId);

private:
    void Create(WindowKind kind, HWND window, AttachTime time);
    void CreateAlphaDialog(HWND window, AttachTime time);

    std::vector<Creator> creators_;
    AlphaCreator alphaCreator_;
    SkinRules rules_;
    SkinnedWindows live_;
    SkinnedWindows retired_;
    bool alphaAttached_ = false;
};

}  // namespace vantrel::skin
