// Snapping while the mouse moves, with the snap points the "Werkzeuge" menu switches on (end
// points, midpoints, centres, real intersections, the nearest point on a figure): the elements
// near the cursor come from the element cache's grid, so that a mouse move costs the same on a
// drawing of any size and at any zoom.
#pragma once

#include <optional>
#include <string>

#include "drawing_model.h"
#include "snap_geometry.h"

namespace planora {

class ElementCache;

// How far from the mouse, in pixels, a snap point is taken.
inline constexpr int kHoverSnapPixels = 10;
// More elements than this near the cursor (a huge drawing shown a few pixels large) are not
// looked at: no snap rather than a pause at every mouse move.
inline constexpr std::size_t kMostHoverElements = 20000;

// The snap point within `radius` (drawing units) of `cursor` among the kinds switched on; see
// snapNearAny. Without a grid that answers (none kept, or it is being made) a drawing of up to
// kMostHoverElements elements is looked at whole, a larger one not at all.
std::optional<SnapResult> hoverSnap(const ElementStore& store, const ElementCache* cache,
                                    GeometryPoint cursor, double radius, SnapKinds kinds);

// The kinds switched on as kept in the settings ("Mittelpunkt,Schnittpunkt"), and back; unknown
// names are passed over.
std::string snapKindsText(SnapKinds kinds);
SnapKinds snapKindsFromText(const std::string& text);

}  // namespace planora
