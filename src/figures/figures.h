// What each element kind looks like, in drawing units: the one place that turns an element into
// figures. Every output (the raster view, thumbnails, printing, the clipboard copy, SVG, PDF, DXF,
// the extents, snapping, hit-testing, search, compare) takes an element's geometry from here and
// never from the element's fields.
//
// The figures:
//  - line     a straight segment from (x1, y1) to (x2, y2) (a line element);
//  - outline  a closed figure of straight sides (a rectangle, a regular polygon), whose corners
//             are worked out only when a consumer asks for them;
//  - circle   centre and radius, exact;
//  - arc      centre, radius and the start and end angles in degrees, counter-clockwise from
//             start to end, exact;
//  - text     one line of Windows-1252 bytes with its anchor, height and angle;
//  - area     a filled polygon (even-odd rule, no outline) through the points of a polygon
//             element.
//
// Radii are kept as the file holds them: a negative radius describes the same circle as its
// absolute value; for an arc it puts both ends on the opposite side of the centre (use
// arcStartPoint() and arcEndPoint() rather than working them out again).
//
// An element with a non-finite value in a field its kind uses, a polygon with a non-finite point
// and a regular polygon whose corner count is below 1 or above kMostCorners give no figure at
// all: one broken record must not take the rest of the drawing with it, and every output leaves
// out the same elements.
//
// Consumers receive figures through a sink. Hot paths (the raster view) pass their own class to
// the template emitFigures(), whose calls are inlined; everything else implements FigureSink.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drawing_model.h"
#include "element_geometry.h"

namespace planora {

// The most corners a regular polygon may have; one with more draws nothing in every output.
inline constexpr int kMostCorners = 65536;

inline constexpr double kFigurePi = 3.141592653589793;

inline double figureRadians(double degrees) {
    return degrees * kFigurePi / 180.0;
}

// The cosine and sine of an angle given in radians. Outlines ask for them through a functor of
// this shape, so that a consumer that meets the same angles again and again may keep them.
struct PlainTrig {
    void operator()(double radians, double& c, double& s) const {
        c = std::cos(radians);
        s = std::sin(radians);
    }
};

// A rectangle or a regular polygon. Its corners, and so its sides, are worked out only when asked
// for; its box is known without them.
class OutlineFigure {
  public:
    static OutlineFigure rectangle(double centreX, double centreY, double width, double height,
                                   double angleDegrees) {
        OutlineFigure o;
        o.rectangle_ = true;
        o.cx_ = centreX;
        o.cy_ = centreY;
        o.a_ = width;
        o.b_ = height;
        o.angle_ = angleDegrees;
        o.corners_ = 4;
        return o;
    }
    static OutlineFigure regularPolygon(double centreX, double centreY, double radius,
                                       double firstCornerDegrees, int corners) {
        OutlineFigure o;
        o.cx_ = centreX;
        o.cy_ = centreY;
        o.a_ = radius;
        o.angle_ = firstCornerDegrees;
        o.corners_ = corners;
        return o;
    }

    int cornerCount() const { return corners_; }
    bool isRectangle() const { return rectangle_; }

    // A box that holds every corner (a rectangle: half its width plus half its height around the
    // centre; a regular polygon: its radius around the centre). May be larger than the corners'
    // own box; the corners carry a rounding of a few units in the last place, which a consumer
    // comparing them with the box must allow for.
    GeometryBox box() const {
        const double r =
            rectangle_ ? 0.5 * (std::abs(a_) + std::abs(b_)) : std::abs(a_);
        return {cx_ - r, cy_ - r, cx_ + r, cy_ + r};
    }

    // Calls side(x1, y1, x2, y2) for every side, from the first corner round to the first again.
    template <typename Side, typename Trig = PlainTrig>
    void forEachSide(Side&& side, Trig&& trig = Trig{}) const {
        if (rectangle_) {
            double k[4][2];
            rectangleCorners(k, trig);
            for (int i = 0; i < 4; ++i) {
                const int j = (i + 1) % 4;
                side(k[i][0], k[i][1], k[j][0], k[j][1]);
            }
            return;
        }
        double x0, y0;
        regularCorner(angle_, x0, y0, trig);
        const double step = 360.0 / corners_;
        double a = angle_;
        double px = x0, py = y0;
        for (int i = 1; i < corners_; ++i) {
            a += step;
            if (a > 360.0) {
                a -= 360.0;
            }
            double qx, qy;
            regularCorner(a, qx, qy, trig);
            side(px, py, qx, qy);
            px = qx;
            py = qy;
        }
        side(px, py, x0, y0);
    }

    // Calls corner(x, y) for every corner, in order (the points the sides run through).
    template <typename Corner, typename Trig = PlainTrig>
    void forEachCorner(Corner&& corner, Trig&& trig = Trig{}) const {
        forEachSide([&](double x1, double y1, double, double) { corner(x1, y1); }, trig);
    }

  private:
    template <typename Trig>
    void rectangleCorners(double (&k)[4][2], Trig& trig) const {
        // An unturned rectangle, the usual case, needs no cosine and sine: they are 1 and (a zero
        // of the angle's sign) 0 exactly.
        const double angle = figureRadians(angle_);
        double c = 1.0, sn = angle;
        if (angle != 0.0) {
            trig(angle, c, sn);
        }
        const double hw = a_ / 2.0, hh = b_ / 2.0;
        const double ax = cx_ - hw * c, ay = cy_ - hw * sn;
        const double bx = cx_ + hw * c, by = cy_ + hw * sn;
        const double nx = -sn * hh, ny = c * hh;
        k[0][0] = ax + nx;
        k[0][1] = ay + ny;
        k[1][0] = bx + nx;
        k[1][1] = by + ny;
        k[2][0] = bx - nx;
        k[2][1] = by - ny;
        k[3][0] = ax - nx;
        k[3][1] = ay - ny;
    }

    template <typename Trig>
    void regularCorner(double degrees, double& x, double& y, Trig& trig) const {
        double c, s;
        trig(figureRadians(degrees), c, s);
        x = cx_ + a_ * c;
        y = cy_ + a_ * s;
    }

    bool rectangle_ = false;
    double cx_ = 0, cy_ = 0;
    double a_ = 0;  // rectangle: width; regular polygon: radius
    double b_ = 0;  // rectangle: height
    double angle_ = 0;
    int corners_ = 0;
};

struct CircleFigure {
    double centreX, centreY, radius;
};

struct ArcFigure {
    double centreX, centreY, radius;
    double startAngle, endAngle;  // degrees, counter-clockwise from start to end
};

// The counter-clockwise angle from start to end in degrees, in (0, 360]; 0 only when both are
// equal. A whole number of turns between them is a full turn.
inline double arcSpan(double start, double end) {
    const double d = end - start;
    if (d == 0.0) {
        return 0.0;
    }
    double m = std::fmod(d, 360.0);
    if (m < 0.0) {
        m += 360.0;
    }
    return m == 0.0 ? 360.0 : m;
}

inline GeometryPoint arcPointAt(const ArcFigure& a, double degrees) {
    const double r = figureRadians(degrees);
    return {a.centreX + a.radius * std::cos(r), a.centreY + a.radius * std::sin(r)};
}
inline GeometryPoint arcStartPoint(const ArcFigure& a) {
    return arcPointAt(a, a.startAngle);
}
inline GeometryPoint arcEndPoint(const ArcFigure& a) {
    return arcPointAt(a, a.endAngle);
}

struct TextFigure {
    // The top-left corner of the text cell before rotation; the cell turns about it.
    double anchorX, anchorY;
    double angle;       // degrees, counter-clockwise
    double fontHeight;  // the cell's height in drawing units (1.2 letter heights / 0.9)
    double widthFactor;
    std::string_view bytes;  // Windows-1252
};

// The base point of the text line: 0.9 font heights below the anchor, across the angle.
inline GeometryPoint textBasePoint(const TextFigure& t) {
    const double a = figureRadians(t.angle);
    const double lift = 0.9 * t.fontHeight;
    return {t.anchorX + std::sin(a) * lift, t.anchorY - std::cos(a) * lift};
}

struct AreaFigure {
    PolygonPoints points;  // every point finite, at least one
};

// The sink every non-time-critical consumer implements. Each element gives at most one figure.
class FigureSink {
  public:
    virtual ~FigureSink() = default;
    virtual void line(double x1, double y1, double x2, double y2) = 0;
    virtual void outline(const OutlineFigure& outline) = 0;
    virtual void circle(const CircleFigure& circle) = 0;
    virtual void arc(const ArcFigure& arc) = 0;
    virtual void text(const TextFigure& text) = 0;
    virtual void area(const AreaFigure& area) = 0;
};

namespace detail {

// Whether the first N of the values are finite numbers: x - x is 0 for every finite x and not a
// number otherwise, so one comparison tests them all (hasFiniteFields, without its loop). Summed
// in pairs, so that the additions do not wait on each other.
template <int N>
[[gnu::always_inline]] inline bool finiteFields(const double* g) {
    static_assert(N >= 3 && N <= 5);
    const double pairs = ((g[0] - g[0]) + (g[1] - g[1])) + (g[2] - g[2]);
    if constexpr (N == 3) {
        return pairs == 0.0;
    } else if constexpr (N == 4) {
        return pairs + (g[3] - g[3]) == 0.0;
    } else {
        return pairs + ((g[3] - g[3]) + (g[4] - g[4])) == 0.0;
    }
}

}  // namespace detail

// A sink whose line() itself draws nothing for ends that are not all finite numbers may say so
// with `static constexpr bool kChecksLineEnds = true`: emitFigures then leaves the test of a
// line's fields to it (the raster view, whose mapping rules such ends out in its common case).
template <typename Sink>
constexpr bool sinkChecksLineEnds() {
    if constexpr (requires { Sink::kChecksLineEnds; }) {
        return Sink::kChecksLineEnds;
    } else {
        return false;
    }
}

// A sink may also have `bool skipsText(double fontHeight)`, true for a text it draws nothing of
// at that height (one below a pixel, say): such a text is then passed over before its bytes are
// looked up in the store, which would cost a memory access per text for nothing.
template <typename Sink>
[[gnu::always_inline]] inline bool sinkSkipsText(Sink& sink, double fontHeight) {
    if constexpr (requires { sink.skipsText(fontHeight); }) {
        return sink.skipsText(fontHeight);
    } else {
        return false;
    }
}

// Gives the figure of one element to `sink`, which has the member functions of FigureSink (a
// FigureSink or any class with the same calls). Visibility is not looked at: the caller decides
// which elements it wants. Each kind tests the fields it uses (those of hasFiniteFields) itself,
// and the kinds are tested one after another by how common they are, which costs less than a
// jump through a table whose target changes from element to element.
template <typename Sink>
[[gnu::always_inline]] inline void emitFigures(const ElementStore& store, const Element& e,
                                               Sink& sink) {
    const double* g = e.g;
    const auto kind = static_cast<std::uint32_t>(e.kind);
    if (kind == static_cast<std::uint32_t>(ElementKind::Line)) [[likely]] {
        if (sinkChecksLineEnds<Sink>() || detail::finiteFields<4>(g)) {
            sink.line(g[0], g[1], g[2], g[3]);
        }
        return;
    }
    // The other kinds as bits: a chain of tests for equality would be made into a jump through a
    // table by the compiler.
    const std::uint32_t bit = kind < 32 ? 1u << kind : 0u;
    auto is = [bit](ElementKind k) { return (bit & (1u << static_cast<std::uint32_t>(k))) != 0; };
    if (is(ElementKind::Circle)) {
        if (detail::finiteFields<3>(g)) {
            sink.circle(CircleFigure{g[0], g[1], g[2]});
        }
    } else if (is(ElementKind::Text)) {
        if (detail::finiteFields<4>(g) && !sinkSkipsText(sink, g[3])) {
            sink.text(TextFigure{g[0], g[1], g[2], g[3], g[4], store.text(e)});
        }
    } else if (is(ElementKind::Arc)) {
        if (detail::finiteFields<5>(g)) {
            sink.arc(ArcFigure{g[0], g[1], g[2], g[3], g[4]});
        }
    } else if (is(ElementKind::Rectangle)) {
        if (detail::finiteFields<5>(g)) {
            sink.outline(OutlineFigure::rectangle(g[0], g[1], g[2], g[3], g[4]));
        }
    } else if (is(ElementKind::RegularPolygon)) {
        const double corners = std::trunc(g[4]);
        if (detail::finiteFields<5>(g) && corners >= 1.0 && corners <= kMostCorners) {
            sink.outline(
                OutlineFigure::regularPolygon(g[0], g[1], g[2], g[3], static_cast<int>(corners)));
        }
    } else if (is(ElementKind::Polygon)) {
        const PolygonPoints p = store.polygon(e);
        if (p.size() != 0 && hasFiniteGeometry(store, e)) {
            sink.area(AreaFigure{p});
        }
    }
    // Unknown kinds give no figure.
}

// The type of a figure, as CapturedFigure keeps it.
enum class FigureType : std::uint8_t { None, Line, Outline, Circle, Arc, Text, Area };

// A sink that keeps the one figure of an element, for consumers that look at it before they
// draw (plans, boxes, checks) rather than stream it.
struct CapturedFigure {
    FigureType type = FigureType::None;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // a line
    OutlineFigure outlineFigure;
    CircleFigure circleFigure{0, 0, 0};
    ArcFigure arcFigure{0, 0, 0, 0, 0};
    TextFigure textFigure{0, 0, 0, 0, 0, {}};
    AreaFigure areaFigure{};

    void line(double ax, double ay, double bx, double by) {
        type = FigureType::Line;
        x1 = ax;
        y1 = ay;
        x2 = bx;
        y2 = by;
    }
    void outline(const OutlineFigure& o) {
        type = FigureType::Outline;
        outlineFigure = o;
    }
    void circle(const CircleFigure& c) {
        type = FigureType::Circle;
        circleFigure = c;
    }
    void arc(const ArcFigure& a) {
        type = FigureType::Arc;
        arcFigure = a;
    }
    void text(const TextFigure& t) {
        type = FigureType::Text;
        textFigure = t;
    }
    void area(const AreaFigure& a) {
        type = FigureType::Area;
        areaFigure = a;
    }
};

inline CapturedFigure captureFigure(const ElementStore& store, const Element& e) {
    CapturedFigure figure;
    emitFigures(store, e, figure);
    return figure;
}

// What the model dump shows of a record as the file holds it, before any figure is made of it:
// whether it is an area (its points come from the store), whether it carries text bytes, and
// its five geometry fields.
inline bool isAreaRecord(const Element& e) {
    return e.kind == ElementKind::Polygon;
}
inline bool isTextRecord(const Element& e) {
    return e.kind == ElementKind::Text;
}
inline std::array<double, 5> recordFields(const Element& e) {
    return {e.g[0], e.g[1], e.g[2], e.g[3], e.g[4]};
}

// The type of figure an element's kind gives, told without working the figure out (an element
// with broken fields gives none all the same). For consumers that treat figures of one type
// together, say runs of straight segments.
inline FigureType figureTypeOf(const Element& e) {
    switch (e.kind) {
        case ElementKind::Line:
            return FigureType::Line;
        case ElementKind::Rectangle:
        case ElementKind::RegularPolygon:
            return FigureType::Outline;
        case ElementKind::Circle:
            return FigureType::Circle;
        case ElementKind::Arc:
            return FigureType::Arc;
        case ElementKind::Text:
            return FigureType::Text;
        case ElementKind::Polygon:
            return FigureType::Area;
    }
    return FigureType::None;
}

// The name of an element kind as reports and the model dump write it ("Line", "Circle", ...;
// "Unknown" for a kind this program does not know).
const char* elementKindName(ElementKind kind);

}  // namespace planora
