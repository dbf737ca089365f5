// How an image is cut up to cover a rectangle of another size: corners keep their size, edges stretch
// along their length and the centre stretches both ways.
#pragma once

#include <vector>

#include "skin/model/image.h"

namespace vantrel::skin {

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const Box&) const = default;
};

struct GridPiece {
    Box to;
    Box from;
};

struct NineGrid {
    Margins margins;
    // A frame's caption has corners that are wider than its sides.
    int topLeftWidth = margins.left;
    int topRightWidth = margins.right;
    bool withCentre = true;

    // In drawing order. Pieces without room in the target, or that do not lie in the image, are left out.
    std::vector<GridPiece> Pieces(int imageWidth, int imageHeight, const Box& target) const;
};

}  // namespace vantrel::skin
