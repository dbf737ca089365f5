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
        CreatorOf<COrvaneButton>(kApplied),        CreatorOf<COrvaneEdit>(kApplied),
        CreatorOf<COrvaneComboBox>(kApplied),      CreatorOf<COrvaneScrollBar>(kIgnored),
        CreatorOf<COrvaneListBox>(kApplied),       CreatorOf<COrvaneStatic>(kApplied),
        CreatorOf<COrvaneRadioButton>(kIgnored),   CreatorOf<COrvaneCheckBox>(kApplied),
        CreatorOf<COrvaneProgressCtrl>(kApplied),  CreatorOf<COrvaneSpinButtonCtrl>(kApplied),
        CreatorOf<COrvaneSlider>(kApplied),        CreatorOf<COrvaneGroupBox>(kApplied),
        CreatorOf<COrvaneTreeCtrl>(kApplied),      CreatorOf<COrvaneListCtrl>(kApplied),
        CreatorOf<COrvaneToolTipCtrl>(kIgnored),   CreatorOf<COrvaneHeaderCtrl>(kApplied),
        CreatorOf<COrvaneIPAddressCtrl>(kApplied), CreatorOf<COrvaneHotKeyCtrl>(kApplied),
        CreatorOf<COrvaneAnimateCtrl>(kIgnored),   CreatorOf<COrvaneTabCtrl>(kIgnored),
        CreatorOf<COrvaneMonthCalCtrl>(kIgnored),  CreatorOf<COrvaneDateTimeCtrl>(kIgnored),
        CreatorOf<COrvaneStatusBarCtrl>(kIgnored), CreatorOf<COrvaneToolBar>(kIgnored),
        CreatorOf<COrvaneReBarCtrl>(kIgnored),     CreatorOf<COrvaneControlBar>(kIgnored),
    };
}

}  // namespace vantrel::skin
