/*
 * Snaps a cursor to points of the visible linework near it, and measures crossings and angles of
 * picked lines. The snappable points are end points, midpoints, centres, nearest points on pieces
 * and crossings between pieces of different elements. piecesNear turns each listed element's
 * figures into straight pieces and arcs through PieceSink, collecting the centres of circles, arcs
 * and outlines along the way. It then sorts the pieces by distance to the cursor, keeping at most
 * kMostSnapPieces. The snap functions offer candidate points to a Best, which keeps the closest
 * one within the radius; snapNearAny tries nearest points only when no other enabled kind found
 * one.
 */
#include "snap_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "figures.h"

namespace planora {

namespace {

// A straight piece or an arc (positive radius, counter-clockwise from `start` over `span`).
struct Piece {
    bool isArc = false;
    GeometryPoint a, b;             // segment ends
    // Centre and radius of an arc; start and span are in degrees, and a circle has span 360.
    double cx = 0, cy = 0, r = 0;  // arc
    double start = 0, span = 0;
    std::size_t element = 0;
    // Set by piecesNear and used as the sort key, so the loops that walk the pieces can stop at
    // the first one beyond the radius.
    double distance = 0;  // from the cursor
};

double dist(GeometryPoint p, GeometryPoint q) {
    return std::hypot(p.x - q.x, p.y - q.y);
}

GeometryPoint arcPoint(const Piece& p, double degrees) {
    const double rad = figureRadians(degrees);
    return {p.cx + p.r * std::cos(rad), p.cy + p.r * std::sin(rad)};
}

// Measures the point's angle from the start, wraps it into [0, 360) and accepts it within the span
// plus a small tolerance; a span of 360 takes every angle. For start 350 and span 20, a point at 5
// degrees gives -345, wrapped to 15, so it is on the arc.
bool onArc(const Piece& p, GeometryPoint q) {
    if (p.span >= 360.0) {
        return true;
    }
    double off = std::fmod(std::atan2(q.y - p.cy, q.x - p.cx) * 180.0 / kFigurePi - p.start, 360.0);
    if (off < 0.0) {
        off += 360.0;
    }
    return off <= p.span + 1e-9;
}

// Projects c onto the line through a and b and clamps the parameter to [0, 1]; a zero-length
// segment returns a.
GeometryPoint nearestOnSegment(GeometryPoint c, GeometryPoint a, GeometryPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((c.x - a.x) * dx + (c.y - a.y) * dy) / len2, 0.0, 1.0)
                              : 0.0;
    return {a.x + t * dx, a.y + t * dy};
}

// For an arc, the radial projection of c onto the circle when that lies within the span;
// otherwise, or when c sits on the centre, the nearer of the two arc ends.
GeometryPoint nearestOnPiece(const Piece& p, GeometryPoint c) {
    if (!p.isArc) {
        return nearestOnSegment(c, p.a, p.b);
    }
    const double d = std::hypot(c.x - p.cx, c.y - p.cy);
    if (d > 0) {
        const GeometryPoint q{p.cx + (c.x - p.cx) * p.r / d, p.cy + (c.y - p.cy) * p.r / d};
        if (onArc(p, q)) {
            return q;
        }
    }
    const GeometryPoint s = arcPoint(p, p.start), e = arcPoint(p, p.start + p.span);
    return dist(c, s) <= dist(c, e) ? s : e;
}

// Receives the figures of one element from emitFigures, appends their pieces tagged with that
// element, and adds the centres of circles, arcs and outline boxes; texts add nothing.
struct PieceSink {
    std::vector<Piece>& out;
    std::size_t element;
    std::vector<GeometryPoint>& centres;

    void segment(GeometryPoint a, GeometryPoint b) { out.push_back({false, a, b, 0, 0, 0, 0, 0, element, 0}); }
    void addArc(double cx, double cy, double r, double start, double span) {
        // A negative radius is made positive with the start turned by 180 degrees, which traces
        // the same points.
        if (r < 0) {
            r = -r;
            start += 180.0;
        }
        out.push_back({true, {}, {}, cx, cy, r, start, span, element, 0});
        centres.push_back({cx, cy});
    }
    void line(double x1, double y1, double x2, double y2) { segment({x1, y1}, {x2, y2}); }
    void outline(const OutlineFigure& o) {
        o.forEachSide([&](double x1, double y1, double x2, double y2) {
            segment({x1, y1}, {x2, y2});
        });
        const GeometryBox b = o.box();
        centres.push_back({(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2});
    }
    void circle(const CircleFigure& c) { addArc(c.centreX, c.centreY, c.radius, 0, 360); }
    void arc(const ArcFigure& a) {
        const double span = arcSpan(a.startAngle, a.endAngle);
        // Arcs whose span comes out zero or less add neither a piece nor a centre.
        if (span > 0) {
            addArc(a.centreX, a.centreY, a.radius, a.startAngle, span);
        }
    }
    void text(const TextFigure&) {}
    void area(const AreaFigure& a) {
        const std::size_t n = a.points.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The modulo joins the last point back to the first, closing the polygon.
            const std::size_t j = (i + 1) % n;
            segment({a.points.x[i], a.points.y[i]}, {a.points.x[j], a.points.y[j]});
        }
    }
};

// Where two pieces meet (at most two points).
std::vector<GeometryPoint> crossings(const Piece& p, const Piece& q) {
    std::vector<GeometryPoint> out;
    if (!p.isArc && !q.isArc) {
        const double rx = p.b.x - p.a.x, ry = p.b.y - p.a.y;
        const double sx = q.b.x - q.a.x, sy = q.b.y - q.a.y;
        // The cross product of the two directions is zero for parallel or collinear pieces, which
        // yield no crossing even where they overlap.
        const double den = rx * sy - ry * sx;
        if (den == 0.0) {
            return out;
        }
        const double t = ((q.a.x - p.a.x) * sy - (q.a.y - p.a.y) * sx) / den;
        const double u = ((q.a.x - p.a.x) * ry - (q.a.y - p.a.y) * rx) / den;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) {
            out.push_back({p.a.x + t * rx, p.a.y + t * ry});
        }
        return out;
    }
    if (!p.isArc) {
        // Swaps so that p is the arc whenever exactly one piece is a segment.
        return crossings(q, p);
    }
    std::vector<GeometryPoint> candidates;
    if (!q.isArc) {
        // Puts the segment point q.a + t·d into the circle equation, giving A t² + B t + C = 0.
        // For a unit circle at the origin and a segment from (-2,0) to (2,0), A 16, B -16 and C 3
        // give t 0.25 and 0.75, the points (-1,0) and (1,0).
        const double dx = q.b.x - q.a.x, dy = q.b.y - q.a.y;
        const double fx = q.a.x - p.cx, fy = q.a.y - p.cy;
        const double A = dx * dx + dy * dy, B = 2 * (fx * dx + fy * dy),
                     C = fx * fx + fy * fy - p.r * p.r;
        const double disc = B * B - 4 * A * C;
        if (A == 0 || disc < 0) {
            return out;
        }
        for (double t : {(-B - std::sqrt(disc)) / (2 * A), (-B + std::sqrt(disc)) / (2 * A)}) {
            if (t >= 0 && t <= 1) {
                candidates.push_back({q.a.x + t * dx, q.a.y + t * dy});
            }
        }
    } else {
        const double dx = q.cx - p.cx, dy = q.cy - p.cy, d = std::hypot(dx, dy);
        // Concentric circles, circles too far apart and circles lying one inside the other meet
        // nowhere.
        if (d == 0 || d > p.r + q.r || d < std::abs(p.r - q.r)) {
            return out;
        }
        // along is the distance from p's centre to the foot of the common chord, and h is half
        // that chord. For radius 5 at (0,0) and radius 5 at (8,0), along is 4 and h is 3, giving
        // (4,3) and (4,-3); touching circles give h 0 and the same point twice.
        const double along = (p.r * p.r - q.r * q.r + d * d) / (2 * d);
        const double h = std::sqrt(std::max(0.0, p.r * p.r - along * along));
        const double mx = p.cx + along * dx / d, my = p.cy + along * dy / d;
        candidates.push_back({mx - h * dy / d, my + h * dx / d});
        candidates.push_back({mx + h * dy / d, my - h * dx / d});
    }
    // Each candidate must also lie within the span of every arc involved.
    for (const GeometryPoint& c : candidates) {
        if (onArc(p, c) && (!q.isArc || onArc(q, c))) {
            out.push_back(c);
        }
    }
    return out;
}

// The pieces of the listed visible elements, nearest to the cursor first, at most
// kMostSnapPieces; also the centres of their circles, arcs and outlines.
std::vector<Piece> piecesNear(const ElementStore& store, std::span<const std::uint32_t> elements,
                              GeometryPoint cursor, std::vector<GeometryPoint>& centres,
                              std::vector<std::size_t>& centreElements) {
    std::vector<Piece> pieces;
    for (std::uint32_t i : elements) {
        if (i >= store.elementCount() || !store.elements()[i].visible()) {
            continue;
        }
        PieceSink sink{pieces, i, centres};
        emitFigures(store, store.elements()[i], sink);
        // Grows centreElements to match centres after each element, so centres[k] pairs with the
        // element that added it.
        centreElements.resize(centres.size(), i);
    }
    for (Piece& p : pieces) {
        p.distance = dist(cursor, nearestOnPiece(p, cursor));
    }
    const std::size_t kept = std::min(pieces.size(), kMostSnapPieces);
    // Only the first kept pieces are ordered; everything after them is cut off.
    std::partial_sort(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(kept),
                      pieces.end(),
                      [](const Piece& a, const Piece& b) { return a.distance < b.distance; });
    pieces.resize(kept);
    return pieces;
}

// Keeps the candidate closest to the cursor among those within the radius; the strict comparison
// lets the earlier offer stay on equal distance.
struct Best {
    std::optional<SnapResult> result;
    double distance = INFINITY;
    void offer(GeometryPoint at, SnapKind kind, std::size_t element, GeometryPoint cursor,
               double radius) {
        const double d = dist(at, cursor);
        if (d <= radius && d < distance) {
            distance = d;
            result = SnapResult{at, kind, element};
        }
    }
};

// Offers only for Nearest, EndPoint and MidPoint; any other kind yields nothing. An arc's ends are
// at start and start + span, and its midpoint is at start + span/2.
void offerPieces(Best& best, const std::vector<Piece>& pieces, GeometryPoint cursor,
                 double radius, SnapKind kind) {
    for (const Piece& p : pieces) {
        if (p.distance > radius) {
            break;  // sorted: the rest lie farther
        }
        if (kind == SnapKind::Nearest) {
            best.offer(nearestOnPiece(p, cursor), kind, p.element, cursor, radius);
        } else if (kind == SnapKind::EndPoint) {
            best.offer(p.isArc ? arcPoint(p, p.start) : p.a, kind, p.element, cursor, radius);
            best.offer(p.isArc ? arcPoint(p, p.start + p.span) : p.b, kind, p.element, cursor,
                       radius);
        } else if (kind == SnapKind::MidPoint) {
            best.offer(p.isArc ? arcPoint(p, p.start + p.span / 2)
                               : GeometryPoint{(p.a.x + p.b.x) / 2, (p.a.y + p.b.y) / 2},
                       kind, p.element, cursor, radius);
        }
    }
}

// Crossings are looked for among this many of the nearest pieces at most (pairs grow with its
// square; a hovering cursor has a frame's time).
constexpr std::size_t kMostCrossingPieces = 512;

void offerCrossings(Best& best, const std::vector<Piece>& pieces, GeometryPoint cursor,
                    double radius) {
    // Counts the leading pieces within the radius, capped at kMostCrossingPieces, and tests every
    // pair among them; 512 pieces make 130816 pairs.
    std::size_t near = 0;
    while (near < pieces.size() && near < kMostCrossingPieces && pieces[near].distance <= radius) {
        ++near;
    }
    for (std::size_t i = 0; i < near; ++i) {
        for (std::size_t j = i + 1; j < near; ++j) {
            if (pieces[i].element == pieces[j].element) {
                continue;  // the corners of one figure are its end points
            }
            for (const GeometryPoint& c : crossings(pieces[i], pieces[j])) {
                // The crossing is credited to the element of the nearer piece of the pair.
                best.offer(c, SnapKind::Intersection, pieces[i].element, cursor, radius);
            }
        }
    }
}

// atan2 of the cross and dot products gives the signed angle between the directions, and its
// absolute value lies in [0, 180]. For example, (1,0) with (0,1) gives 90 and (1,0) with (-1,0)
// gives 180.
double angleOfRays(double ux, double uy, double vx, double vy) {
    return std::abs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy)) * 180.0 / kFigurePi;
}

}  // namespace

// Builds the pieces once and offers only the kind asked for; returns none when nothing of that
// kind lies within the radius.
std::optional<SnapResult> snapNear(const ElementStore& store,
                                   std::span<const std::uint32_t> elements, GeometryPoint cursor,
                                   double radius, SnapKind kind) {
    std::vector<GeometryPoint> centres;
    std::vector<std::size_t> centreElements;
    const std::vector<Piece> pieces = piecesNear(store, elements, cursor, centres, centreElements);
    Best best;
    if (kind == SnapKind::Centre) {
        for (std::size_t k = 0; k < centres.size(); ++k) {
            best.offer(centres[k], kind, centreElements[k], cursor, radius);
        }
    } else if (kind == SnapKind::Intersection) {
        offerCrossings(best, pieces, cursor, radius);
    } else {
        offerPieces(best, pieces, cursor, radius, kind);
    }
    return best.result;
}

std::optional<SnapResult> snapNearAny(const ElementStore& store,
                                      std::span<const std::uint32_t> elements,
                                      GeometryPoint cursor, double radius, SnapKinds kinds) {
    if (kinds == 0) {
        return std::nullopt;
    }
    std::vector<GeometryPoint> centres;
    std::vector<std::size_t> centreElements;
    const std::vector<Piece> pieces = piecesNear(store, elements, cursor, centres, centreElements);
    // On a tie the kind offered first stays: where two lines meet at their ends, an end point.
    Best points;
    for (SnapKind kind : {SnapKind::EndPoint, SnapKind::MidPoint}) {
        if (kinds & snapBit(kind)) {
            offerPieces(points, pieces, cursor, radius, kind);
        }
    }
    if (kinds & snapBit(SnapKind::Centre)) {
        for (std::size_t k = 0; k < centres.size(); ++k) {
            points.offer(centres[k], SnapKind::Centre, centreElements[k], cursor, radius);
        }
    }
    if (kinds & snapBit(SnapKind::Intersection)) {
        offerCrossings(points, pieces, cursor, radius);
    }
    // Nearest is tried apart and last, so any end point, midpoint, centre or crossing within the
    // radius wins even when a point on a line lies closer.
    if (points.result || !(kinds & snapBit(SnapKind::Nearest))) {
        return points.result;
    }
    Best nearest;
    offerPieces(nearest, pieces, cursor, radius, SnapKind::Nearest);
    return nearest.result;
}

// Returns the nearest straight piece of nonzero length within the radius, passing over arcs and
// zero-length segments to the next nearest.
std::optional<StraightPiece> straightPieceNear(const ElementStore& store,
                                               std::span<const std::uint32_t> elements,
                                               GeometryPoint cursor, double radius) {
    std::vector<GeometryPoint> centres;
    std::vector<std::size_t> centreElements;
    for (const Piece& p : piecesNear(store, elements, cursor, centres, centreElements)) {
        if (p.distance > radius) {
            break;
        }
        if (!p.isArc && (p.a.x != p.b.x || p.a.y != p.b.y)) {
            return StraightPiece{p.a, p.b, p.element};
        }
    }
    return std::nullopt;
}

// Crossing of the unbounded lines through each pair, unlike crossings, which keeps to the
// segments. Parallel or coincident lines, or a pair whose two points are equal, make den zero and
// give none.
std::optional<GeometryPoint> lineCrossing(GeometryPoint a1, GeometryPoint a2, GeometryPoint b1,
                                          GeometryPoint b2) {
    const double rx = a2.x - a1.x, ry = a2.y - a1.y, sx = b2.x - b1.x, sy = b2.y - b1.y;
    const double den = rx * sy - ry * sx;
    if (den == 0.0) {
        return std::nullopt;
    }
    const double t = ((b1.x - a1.x) * sy - (b1.y - a1.y) * sx) / den;
    return GeometryPoint{a1.x + t * rx, a1.y + t * ry};
}

// Angle between the two direction vectors in [0, 180], so reversing one pair's points turns 30
// into 150; a pair with equal points gives none.
std::optional<double> angleBetweenLines(GeometryPoint a1, GeometryPoint a2, GeometryPoint b1,
                                        GeometryPoint b2) {
    const double ux = a2.x - a1.x, uy = a2.y - a1.y, vx = b2.x - b1.x, vy = b2.y - b1.y;
    if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0)) {
        return std::nullopt;
    }
    return angleOfRays(ux, uy, vx, vy);
}

// The angle at vertex between the rays to p and q. For p (1,0), vertex (0,0) and q (0,1) it is 90.
std::optional<double> angleAtVertex(GeometryPoint p, GeometryPoint vertex, GeometryPoint q) {
    return angleBetweenLines(vertex, p, vertex, q);
}

}  // namespace planora
