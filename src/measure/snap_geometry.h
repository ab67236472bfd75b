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

// The kinds a hovering cursor looks for, as bits: snapBit(SnapKind::MidPoint) | ...
using SnapKinds = unsigned;
constexpr SnapKinds snapBit(SnapKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

// The point a hovering cursor snaps to among the kinds asked for: the nearest end point,
// midpoint, centre or intersection within `radius`; the nearest point on a figure only when none
// of those lies within it, so that a corner is not lost to the line running into it. One pass
// over the listed elements' figures for all kinds.
std::optional<SnapResult> snapNearAny(const ElementStore& store,
                                      std::span<const std::uint32_t> elements,
                                      GeometryPoint cursor, double radius, SnapKinds kinds);

// A straight piece of a figure: a line, or one side of an outline, polyline or area.
struct StraightPiece {
    GeometryPoint a, b;
    std::size_t element = 0;
};
// The straight piece nearest to `cursor` within `radius` among the listed visible elements;
// none when only arcs and circles (or nothing) lie there.
std::optional<StraightPiece> straightPieceNear(const ElementStore& store,
                                               std::span<const std::uint32_t> elements,
                                               GeometryPoint cursor, double radius);

// The angle in degrees, in [0, 180], between the lines a1-a2 and b1-b2; none when one of them has
// no length.
std::optional<double> angleBetweenLines(GeometryPoint a1, GeometryPoint a2, GeometryPoint b1,
                                        GeometryPoint b2);
// Where the endless lines through a1-a2 and b1-b2 meet; none when they are parallel.
std::optional<GeometryPoint> lineCrossing(GeometryPoint a1, GeometryPoint a2, GeometryPoint b1,
                                          GeometryPoint b2);
// The angle in degrees, in [0, 180], at `vertex` between the rays to p and to q.
std::optional<double> angleAtVertex(GeometryPoint p, GeometryPoint vertex, GeometryPoint q);

}  // namespace planora
