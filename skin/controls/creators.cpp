#include "skin/controls/creators.h"

#include "skin/controls/bars.h"
#include "skin/controls/buttons.h"
#include "skin/controls/calendars.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/gauges.h"
#include "skin/controls/group_box.h"
#include "skin/controls/header.h"
#include "skin/controls/lists.h"
#include "skin/controls/scroll_bar.h"
#include "skin/controls/statics.h"
#include "skin/controls/tab.h"
#include "skin/controls/text_entry.h"
#include "skin/controls/tool_tip.h"
#include "skin/controls/toolbar.h"

namespace vantrel::skin {

std::vector<Creator> ControlCreators() {
    using enum Binding;
    return {
        CreatorOf<COrvaneButton>(Applied),        CreatorOf<COrvaneEdit>(Applied),
        CreatorOf<COrvaneComboBox>(Applied),      CreatorOf<COrvaneScrollBar>(Ignored),
        CreatorOf<COrvaneListBox>(Applied),       CreatorOf<COrvaneStatic>(Applied),
        CreatorOf<COrvaneRadioButton>(Ignored),   CreatorOf<COrvaneCheckBox>(Applied),
        CreatorOf<COrvaneProgressCtrl>(Applied),  CreatorOf<COrvaneSpinButtonCtrl>(Applied),
        CreatorOf<COrvaneSlider>(Applied),        CreatorOf<COrvaneGroupBox>(Applied),
        CreatorOf<COrvaneTreeCtrl>(Applied),      CreatorOf<COrvaneListCtrl>(Applied),
        CreatorOf<COrvaneToolTipCtrl>(Ignored),   CreatorOf<COrvaneHeaderCtrl>(Applied),
        CreatorOf<COrvaneIPAddressCtrl>(Applied), CreatorOf<COrvaneHotKeyCtrl>(Applied),
        CreatorOf<COrvaneAnimateCtrl>(Ignored),   CreatorOf<COrvaneTabCtrl>(Ignored),
        CreatorOf<COrvaneMonthCalCtrl>(Ignored),  CreatorOf<COrvaneDateTimeCtrl>(Ignored),
        CreatorOf<COrvaneStatusBarCtrl>(Ignored), CreatorOf<COrvaneToolBar>(Ignored),
        CreatorOf<COrvaneReBarCtrl>(Ignored),     CreatorOf<COrvaneControlBar>(Ignored),
    };
}

}  // namespace vantrel::skin
