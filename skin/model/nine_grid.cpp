/*
 * Cuts the target and the image with the same function, so that equal indices give matching
 * pieces, and keeps the pairs that can be drawn. The nine places are fixed, even for a centre that
 * is not wanted.
 */
#include "skin/model/nine_grid.h"

#include <array>

namespace vantrel::skin {
namespace {

std::array<Box, 9> Cut(const NineGrid& grid, const Box& box) {
    const auto [left, top, right, bottom] = grid.margins;
    const int x2 = box.x + box.width;
    const int y2 = box.y + box.height;
    // Negative when the box is smaller than its margins; such a piece counts as empty and Pieces
    // drops it.
    const int innerWidth = box.width - left - right;
    const int innerHeight = box.height - top - bottom;
    // The top row is cut by the corner widths, the others by the margins: in a box 30 wide with
    // corners of 10 and margins of 4, the top middle is 10 wide and the bottom middle 22.
    return {{
        {box.x, box.y, grid.topLeftWidth, top},
        {x2 - grid.topRightWidth, box.y, grid.topRightWidth, top},
        {box.x + grid.topLeftWidth, box.y, box.width - grid.topLeftWidth - grid.topRightWidth, top},
        {box.x, box.y + top, left, innerHeight},
        {box.x, y2 - bottom, left, bottom},
        {box.x + left, y2 - bottom, innerWidth, bottom},
        {x2 - right, y2 - bottom, right, bottom},
        {x2 - right, box.y + top, right, innerHeight},
        grid.withCentre ? Box{box.x + left, box.y + top, innerWidth, innerHeight} : Box{},
    }};
}

}  // namespace

std::vector<GridPiece> NineGrid::Pieces(int imageWidth, int imageHeight, const Box& target) const {
    std::vector<GridPiece> pieces;
    if (target.IsEmpty()) {
        return pieces;
    }
    const auto to = Cut(*this, target);
    const auto from = Cut(*this, {0, 0, imageWidth, imageHeight});
    for (size_t i = 0; i < to.size(); ++i) {
        const Box& source = from[i];
        // Margins wider than the image put pieces outside it: a right corner of 12 in an image 10
        // wide starts at -2.
        const bool inImage = source.x >= 0 && source.y >= 0 && source.x + source.width <= imageWidth &&
                             source.y + source.height <= imageHeight;
        if (inImage && !source.IsEmpty() && !to[i].IsEmpty()) {
            pieces.push_back({to[i], source});
        }
    }
    return pieces;
}

}  // namespace vantrel::skin
