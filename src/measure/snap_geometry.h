// The points the measuring tools snap to beyond end points and centres: midpoints, real
// intersections and the nearest point on a figure, worked out for the few elements near the
// cursor (the caller finds them, e.g. in the element cache's grid), so that hovering costs the
// same at any zoom. Also the angles the angle tool shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drawing_model.h"
#include "element_geometry.h"

namespace planora {

enum class SnapKind { EndPoint, MidPoint, Centre, Intersection, Nearest };

struct SnapResult {
    GeometryPoint at;
    SnapKind kind = SnapKind::EndPoint;
    std::size_t element = 0;  // the (first) element the point belongs to
};

// The point of the given kind nearest to `cursor` within `radius` (drawing units), among the
// elements listed (indices into the store's element array; hidden ones are passed over). At most
// kMostSnapPieces pieces (sides, arcs) are looked at, the nearest first.
inline constexpr std::size_t kMostSnapPieces = 4096;
std::optional<SnapResult> snapNear(const ElementStore& store,
                                   std::span<const std::uint32_t> elements, GeometryPoint cursor,
                                   double radius, SnapKind kind);

// The angle in degrees, in [0, 180], between the lines a1-a2 and b1-b2; none when one of them has
// no length.
std::optional<double> angleBetweenLines(GeometryPoint a1, GeometryPoint a2, GeometryPoint b1,
                                        GeometryPoint b2);
// The angle in degrees, in [0, 180], at `vertex` between the rays to p and to q.
std::optional<double> angleAtVertex(GeometryPoint p, GeometryPoint vertex, GeometryPoint q);

}  // namespace planora
