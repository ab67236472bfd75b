// One element as the comparison sees it: the figure it draws, reduced to what two revisions are
// compared by, with a point that moves no further than the figure does (the key of the lookup).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "figures.h"

namespace planora {

struct ComparedFigure {
    CapturedFigure figure;
    // Moves by at most the largest move of any of the figure's points: a line's midpoint, the
    // centre of an outline, circle or arc, a text's anchor, the centre of an area's box.
    double keyX = 0, keyY = 0;
    GeometryBox box;  // area and outline: their box
};

// The figure of `e`; type None for an element that draws nothing.
ComparedFigure comparedFigure(const ElementStore& store, const Element& e);

struct FigureTolerance {
    double distance = 0.01;  // drawing units
    bool ignoreText = false;
};

// Whether two figures draw the same within the tolerance: every point within `distance` in x
// and in y, the same corner and point counts, and (unless ignored) the same text bytes.
bool sameFigure(const ComparedFigure& a, const ComparedFigure& b, const FigureTolerance& tol);

// The box a difference in this figure is shown by.
GeometryBox figureBox(const ComparedFigure& f);

}  // namespace planora
