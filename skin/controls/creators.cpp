#include "skin/controls/creators.h"

namespace vantrel::skin {

std::vector<Creator> ControlCreators() {
    return {};
}

}  // namespace vantrel::skin
