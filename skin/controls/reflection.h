// Controls put some questions to their parent: which colours to use, how to draw a part. A small subclass
// on the parent hands those back to the control's skin object. GUI thread only; nothing is locked.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>

#include "skin/controls/control.h"

namespace vantrel::skin {

// A skinned control that wants its own notifications.
class ReflectingControl : public SkinnedControl {
protected:
    void OnAttach(AttachTime time) override;
    void OnDetach() override { reflector_.reset(); }
    void OnWindowGone() override { reflector_.reset(); }

    // Sees the control's WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC, WM_COMMAND and WM_NOTIFY before the parent
    // does. A result consumes the message.
    virtual std::optional<LRESULT> OnReflected(const Message& message) = 0;

private:
    class Reflector;

    std::shared_ptr<Reflector> reflector_;  // shared by the controls of one parent; leaves with the last
};

// Null for any message but a custom-draw notification.
const NMCUSTOMDRAW* AsCustomDraw(const Message& message);

}  // namespace vantrel::skin
