#include "skin/frames/creators.h"

#include "skin/frames/dialog.h"
#include "skin/frames/frame_window.h"
#include "skin/frames/mini_frame.h"
#include "skin/frames/popup_menu.h"

namespace vantrel::skin {

std::vector<Creator> FrameCreators() {
    return {
        CreatorOf<COrvaneDialog>(Binding::kApplied),       CreatorOf<COrvaneFrameWnd>(Binding::kIgnored),
        CreatorOf<COrvaneMiniFrameWnd>(Binding::kIgnored), CreatorOf<COrvanePopupMenuWnd>(Binding::kIgnored),
        CreatorOf<COrvaneShadowWnd>(Binding::kIgnored),
    };
}

}  // namespace vantrel::skin
