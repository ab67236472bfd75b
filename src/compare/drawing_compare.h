// Compares an old and a new revision of a drawing by what their elements draw, not by the order
// of their records: each element of either side is unchanged, added, removed or changed, and the
// differences are grouped into change sets of nearby differences.
//
// Two elements are the same when their figures agree within the tolerance (every point within
// it in x and y, see compared_figure.h) and they lie on the same layer number with the same pen
// and line style. Elements left over on both sides that draw the same kind of figure near each
// other are taken as one element changed (moved, re-pened, re-layered, its text edited). An
// element that draws nothing (see figures.h) is left out on both sides.
//
// Elements that keep their place in the record order, as most edits leave them, are matched in
// one walk over both sides. What is left is found through a hash of each figure's key point
// quantised to cells of twice the tolerance; a point is looked up in its own cell and in the
// neighbouring ones on the sides it lies nearer to, so that two points within the tolerance
// always meet however the cell boundaries fall. Besides a status byte per element of each side,
// the only memory taken per element is 12 bytes of table for each new element left by the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawing_model.h"

namespace planora {

struct CompareOptions {
    // Elements whose figures agree within this many drawing units are equal. The default is
    // the print resolution at the drawing's scale: 0.1 mm on paper, one drawing unit being
    // one centimetre on paper.
    double tolerance = 0.01;
    bool ignoreText = false;  // text bytes alone do not make a difference
    bool ignorePens = false;  // the pen (colour) alone does not make a difference
    // Leftover elements of the same figure kind whose key points lie within this distance are
    // one element changed rather than one removed and one added.
    double pairDistance = 2.0;
    // Differences whose boxes come within about this distance of each other form one change set.
    double groupGap = 2.0;
};

enum class ElementChange : std::uint8_t { Unchanged, Added, Removed, Changed };

enum class ChangeKind { Added, Removed, Changed };

struct ChangeSet {
    ChangeKind kind = ChangeKind::Changed;  // all added, all removed, or anything else
    std::vector<int> layers;                // the layer numbers involved, ascending
    GeometryBox box;                        // around the old and new figures involved
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t changed = 0;  // pairs of an old and a new element
};

struct CompareResult {
    // One status per element of each side, in store order (Added only on the new side,
    // Removed only on the old).
    std::vector<ElementChange> oldStatus;
    std::vector<ElementChange> newStatus;
    std::size_t unchanged = 0;       // pairs of equal elements
    std::vector<ChangeSet> changes;  // ordered by the bottom, then the left of their boxes
    std::vector<int> layersOnlyInOld;
    std::vector<int> layersOnlyInNew;
    // Whether the boxes around the two drawings overlap (false also when one side is empty).
    bool commonArea = false;

    bool equal() const {
        return changes.empty() && layersOnlyInOld.empty() && layersOnlyInNew.empty();
    }
};

CompareResult compareDrawings(const DrawingModel& oldDrawing, const DrawingModel& newDrawing,
                              const CompareOptions& options = {});

// ---- Used by compareDrawings; open for its tests ----

// One difference to be grouped: an element added or removed, or an old and new pair changed.
struct Difference {
    GeometryBox box;
    int layerA = 0;
    int layerB = 0;  // the new layer of a changed pair; layerA otherwise
    ElementChange change = ElementChange::Changed;
};

// Groups differences whose boxes come within the gap of each other. The differences are found
// through a grid of cells of about the usual box's size; more than 64 differences in one cell
// form one set whole, and a box too large for 64 cells is checked against every difference.
std::vector<ChangeSet> groupDifferences(const std::vector<Difference>& differences, double gap);

}  // namespace planora
