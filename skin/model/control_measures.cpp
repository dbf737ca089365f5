#include "skin/model/control_measures.h"

#include <algorithm>
#include <limits>

namespace vantrel::skin {
namespace {

using Wide = std::int64_t;

Wide UnitCount(const ScrollRange& range) {
    return Wide{range.maximum} - range.minimum + 1;
}

int Narrow(Wide value) {
    return static_cast<int>(
        std::clamp<Wide>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

ScrollGeometry::ScrollGeometry(int length, int arrowLength, const ScrollRange& range)
    : range_(range),
      span_(UnitCount(range) - range.page),
      length_(std::max(length, 0)),
      arrow_(std::clamp(arrowLength, 0, length_ / 2)),
      track_(Wide{arrowLength} * 2 < length_ ? length_ - 2 * arrow_ : 0) {
    if (UnitCount(range) > 0 && span_ >= 0 && track_ >= kSmallestThumb) {
        thumb_ = std::max(Narrow(Wide{range.page} * track_ / UnitCount(range)), kSmallestThumb);
    }
    const int travel = track_ - thumb_;
    const Wide offset =
        span_ > 0 ? std::clamp<Wide>(Wide{range.position} - range.minimum, 0, span_) * travel / span_
                  : travel / 2;
    thumbStart_ = arrow_ + Narrow(offset);
}

Extent ScrollGeometry::PartExtent(ScrollPart part) const {
    const int thumbEnd = thumbStart_ + (span_ > 0 ? thumb_ : 0);
    switch (part) {
        case ScrollPart::LineUp:
            return {0, arrow_};
        case ScrollPart::PageUp:
            return {arrow_, thumbStart_};
        case ScrollPart::Thumb:
            return {thumbStart_, thumbEnd};
        case ScrollPart::PageDown:
            return {thumbEnd, length_ - arrow_};
        case ScrollPart::LineDown:
            return {length_ - arrow_, length_};
        case ScrollPart::None:
            break;
    }
    return {};
}

ScrollPart ScrollGeometry::HitTest(int coordinate) const {
    if (coordinate < 0) {
        return ScrollPart::None;
    }
    if (coordinate < arrow_) {
        return ScrollPart::LineUp;
    }
    if (coordinate < thumbStart_) {
        return ScrollPart::PageUp;
    }
    if (coordinate < thumbStart_ + thumb_) {
        return ScrollPart::Thumb;
    }
    return coordinate < length_ - arrow_ ? ScrollPart::PageDown : ScrollPart::LineDown;
}

int ScrollGeometry::DragPosition(int from, int distance) const {
    const int travel = track_ - thumb_;
    if (span_ <= 0 || travel == 0) {
        return from;
    }
    const Wide steps = span_ * std::clamp(distance, -track_, track_) / travel;
    return Narrow(std::clamp<Wide>(from + steps, range_.minimum, range_.minimum + span_));
}

int ScrollDistance(const ScrollRange& range, int target, int viewSize) {
    const Wide units = Wide{range.maximum} + 1;
    if (units <= 0) {
        return 0;
    }
    // The view shows one page, or without a page all of the content.
    return Narrow((Wide{target} - range.position) * viewSize / (range.page != 0 ? Wide{range.page} : units));
}

int ProgressShare(int lower, int upper, int position, int whole) {
    const Wide range = Wide{upper} - lower;
    if (range == 0 || whole <= 0) {
        return 0;
    }
    return Narrow(std::clamp<Wide>((Wide{position} - lower) * whole / range, 0, whole));
}

}  // namespace vantrel::skin
