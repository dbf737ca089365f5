#include "skin/frames/creators.h"

#include "skin/frames/dialog.h"
#include "skin/frames/frame_window.h"
#include "skin/frames/mini_frame.h"
#include "skin/frames/popup_menu.h"

namespace vantrel::skin {

std::vector<Creator> FrameCreators() {
    return {
        CreatorOf<COrvaneDialog>(Binding::Applied),       CreatorOf<COrvaneFrameWnd>(Binding::Ignored),
        CreatorOf<COrvaneMiniFrameWnd>(Binding::Ignored), CreatorOf<COrvanePopupMenuWnd>(Binding::Ignored),
        CreatorOf<COrvaneShadowWnd>(Binding::Ignored),
    };
}

}  // namespace vantrel::skin
