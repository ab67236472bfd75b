/*
 * Reduces an element to its captured figure and a key point, plus a box for outlines and areas.
 * sameFigure first rejects on type and key, then applies a shape test for each type. Lines match
 * in either direction. Outline and area rings match from any starting point in either direction.
 * Arcs compare their ends and sweep, and texts compare their placement, size, turn and, unless
 * ignored, their bytes. figureBox gives the box a difference is shown by, and reuses the box that
 * comparedFigure stored for outlines and areas.
 */
#include "compared_figure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace planora {

namespace {

// The bound is inclusive: a difference of exactly t still counts as near.
bool near(double a, double b, double t) {
    return std::abs(a - b) <= t;
}
bool near(GeometryPoint a, GeometryPoint b, double t) {
    return near(a.x, b.x, t) && near(a.y, b.y, t);
}

// Whether the closed rings a and b (n points each, given by index) run through the same points
// within t, starting anywhere and in either direction.
template <typename PointA, typename PointB>
bool sameRing(std::size_t n, PointA pa, PointB pb, double t) {
    const GeometryPoint first = pa(0);
    // Tries each point of b that matches a's first point as the start of the ring.
    for (std::size_t k = 0; k < n; ++k) {
        if (!near(first, pb(k), t)) {
            continue;
        }
        bool forward = true, backward = true;
        // Both directions are checked together, and the loop stops once both fail. Example: a =
        // (0,0),(1,0),(1,1) and b = (1,1),(0,0),(1,0) match forward from k = 1.
        for (std::size_t i = 1; i < n && (forward || backward); ++i) {
            const GeometryPoint p = pa(i);
            forward = forward && near(p, pb((k + i) % n), t);
            backward = backward && near(p, pb((k + n - i) % n), t);
        }
        if (forward || backward) {
            return true;
        }
    }
    return false;
}

// The corners of an outline; held on the stack for the usual few.
class Corners {
  public:
    // Up to 16 corners stay in the array; a larger cornerCount sends every corner to the vector.
    // operator[] chooses by whether the vector is empty.
    explicit Corners(const OutlineFigure& o) {
        const auto n = static_cast<std::size_t>(o.cornerCount());
        if (n > small_.size()) {
            large_.reserve(n);
        }
        o.forEachCorner([&](double x, double y) {
            if (n > small_.size()) {
                large_.push_back({x, y});
            } else if (size_ < small_.size()) {
                small_[size_] = {x, y};
            }
            ++size_;
        });
    }
    std::size_t size() const { return size_; }
    GeometryPoint operator[](std::size_t i) const { return large_.empty() ? small_[i] : large_[i]; }

  private:
    std::array<GeometryPoint, 16> small_{};
    std::vector<GeometryPoint> large_;
    std::size_t size_ = 0;
};

bool sameOutline(const OutlineFigure& a, const OutlineFigure& b, double t) {
    if (a.cornerCount() != b.cornerCount()) {
        return false;
    }
    const Corners ca(a), cb(b);
    // The number of corners actually delivered is compared as well as the counts reported.
    if (ca.size() != cb.size()) {
        return false;
    }
    return sameRing(
        ca.size(), [&](std::size_t i) { return ca[i]; }, [&](std::size_t i) { return cb[i]; }, t);
}

bool sameArea(const PolygonPoints& a, const PolygonPoints& b, double t) {
    if (a.size() != b.size()) {
        return false;
    }
    return sameRing(
        a.size(),
        [&](std::size_t i) {
            return GeometryPoint{a.x[i], a.y[i]};
        },
        [&](std::size_t i) {
            return GeometryPoint{b.x[i], b.y[i]};
        },
        t);
}

// The difference of two angles in degrees, folded into [0, 180].
double angleApart(double a, double b) {
    // Example: 350 and 10 differ by 340, which folds to 20.
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

bool sameArc(const ArcFigure& a, const ArcFigure& b, double t) {
    // Radii are compared by magnitude, so the sign of the radius makes no difference here.
    if (!near(a.centreX, b.centreX, t) || !near(a.centreY, b.centreY, t) ||
        !near(std::abs(a.radius), std::abs(b.radius), t)) {
        return false;
    }
    // The ends, and the length swept between them (a full turn and none share their ends).
    const double sweep =
        std::abs(arcSpan(a.startAngle, a.endAngle) - arcSpan(b.startAngle, b.endAngle));
    return near(arcStartPoint(a), arcStartPoint(b), t) && near(arcEndPoint(a), arcEndPoint(b), t) &&
           figureRadians(sweep) * std::abs(a.radius) <= t;
}

bool sameText(const TextFigure& a, const TextFigure& b, const FigureTolerance& tol) {
    const double t = tol.distance;
    if (!near(a.anchorX, b.anchorX, t) || !near(a.anchorY, b.anchorY, t) ||
        !near(a.fontHeight, b.fontHeight, t) ||
        !near(a.fontHeight * a.widthFactor, b.fontHeight * b.widthFactor, t)) {
        return false;
    }
    // With ignoreText set, only the text's placement, size and turn are compared.
    if (!tol.ignoreText && a.bytes != b.bytes) {
        return false;
    }
    // A turn moves the end of the line furthest: 0.4 font heights per byte from the anchor.
    const double reach = std::max(std::abs(a.fontHeight),
                                  0.4 * std::abs(a.fontHeight * a.widthFactor) * a.bytes.size());
    return figureRadians(angleApart(a.angle, b.angle)) * reach <= t;
}

// The box around the points of an area (at least one, every one finite).
GeometryBox pointsBox(const PolygonPoints& p) {
    const auto [xmin, xmax] = std::minmax_element(p.x.begin(), p.x.end());
    const auto [ymin, ymax] = std::minmax_element(p.y.begin(), p.y.end());
    return {*xmin, *ymin, *xmax, *ymax};
}

}  // namespace

ComparedFigure comparedFigure(const ElementStore& store, const Element& e) {
    ComparedFigure f{captureFigure(store, e)};
    const CapturedFigure& c = f.figure;
    // A figure of type None keeps the key (0, 0).
    GeometryPoint key{0, 0};
    switch (c.type) {
        case FigureType::None:
            break;
        case FigureType::Line:
            key = {0.5 * (c.x1 + c.x2), 0.5 * (c.y1 + c.y2)};
            break;
        case FigureType::Circle:
            key = {c.circleFigure.centreX, c.circleFigure.centreY};
            break;
        case FigureType::Arc:
            key = {c.arcFigure.centreX, c.arcFigure.centreY};
            break;
        case FigureType::Text:
            key = {c.textFigure.anchorX, c.textFigure.anchorY};
            break;
        case FigureType::Outline:
        case FigureType::Area:
            f.box = c.type == FigureType::Outline ? c.outlineFigure.box()
                                                  : pointsBox(c.areaFigure.points);
            key = {0.5 * (f.box.xmin + f.box.xmax), 0.5 * (f.box.ymin + f.box.ymax)};
            break;
    }
    f.keyX = key.x;
    f.keyY = key.y;
    return f;
}

bool sameFigure(const ComparedFigure& fa, const ComparedFigure& fb, const FigureTolerance& tol) {
    const double t = tol.distance;
    const CapturedFigure &a = fa.figure, &b = fb.figure;
    // A cheap rejection before the shape tests: figures within t of each other have keys within t.
    if (a.type != b.type || !near(fa.keyX, fb.keyX, t) || !near(fa.keyY, fb.keyY, t)) {
        return false;
    }
    switch (a.type) {
        case FigureType::None:
            return true;
        case FigureType::Line:
            // The same line with its two ends swapped also matches.
            return (near(a.x1, b.x1, t) && near(a.y1, b.y1, t) && near(a.x2, b.x2, t) &&
                    near(a.y2, b.y2, t)) ||
                   (near(a.x1, b.x2, t) && near(a.y1, b.y2, t) && near(a.x2, b.x1, t) &&
                    near(a.y2, b.y1, t));
        case FigureType::Outline:
            return sameOutline(a.outlineFigure, b.outlineFigure, t);
        case FigureType::Circle:
            // The centre was already checked through the key, so only the radius is left.
            return near(std::abs(a.circleFigure.radius), std::abs(b.circleFigure.radius), t);
        case FigureType::Arc:
            return sameArc(a.arcFigure, b.arcFigure, t);
        case FigureType::Text:
            return sameText(a.textFigure, b.textFigure, tol);
        case FigureType::Area:
            return sameArea(a.areaFigure.points, b.areaFigure.points, t);
    }
    // Reached only for a type value outside the listed ones.
    return false;
}

GeometryBox figureBox(const ComparedFigure& compared) {
    const CapturedFigure& f = compared.figure;
    switch (f.type) {
        case FigureType::Line:
            return lineExtentsBox(f.x1, f.y1, f.x2, f.y2);
        case FigureType::Circle:
            return roundExtentsBox(f.circleFigure.centreX, f.circleFigure.centreY,
                                   f.circleFigure.radius);
        case FigureType::Arc:
            return roundExtentsBox(f.arcFigure.centreX, f.arcFigure.centreY, f.arcFigure.radius);
        case FigureType::Text: {
            const TextFigure& t = f.textFigure;
            // The text's box encloses the four corners of its outline.
            const auto corners = textOutlineCorners(
                TextGeometry{t.anchorX, t.anchorY, t.angle, t.fontHeight, t.widthFactor},
                t.bytes.size());
            GeometryBox b{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
            for (const GeometryPoint& p : corners) {
                b = {std::min(b.xmin, p.x), std::min(b.ymin, p.y), std::max(b.xmax, p.x),
                     std::max(b.ymax, p.y)};
            }
            return b;
        }
        case FigureType::Outline:
        case FigureType::Area:
            return compared.box;
        case FigureType::None:
            break;
    }
    // A figure of type None gets an empty box at its key.
    return {compared.keyX, compared.keyY, compared.keyX, compared.keyY};
}

}  // namespace planora
