/*
 * Measures and hit-tests drawing elements. emitFigures feeds an element's figures to a sink:
 * MeasureSink fills an ElementMeasures with kind, reference point, box and the sizes that fit the
 * figure, and DistanceSink computes how far a point lies from it. pickElements filters elements by
 * visibility and by a culling box grown by the radius before asking for that distance, then sorts
 * what is near. The remaining functions convert drawing units to real lengths and format numbers
 * the German way.
 */
#include "element_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "figures.h"
#include "regions.h"

namespace planora {

namespace {

double segmentDistance(GeometryPoint p, GeometryPoint a, GeometryPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // p is projected onto the segment and clamped to its ends, so a zero-length segment measures
    // to a. For example, p (1, 1) against a (0, 0) to b (2, 0) gives t 0.5, foot (1, 0) and
    // distance 1.
    double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Whether the point lies inside the closed figure through the points (even-odd, as areas fill).
template <typename Points>
bool insidePoints(const Points& pts, GeometryPoint p) {
    bool inside = false;
    const std::size_t n = pts.size();
    // A ray is cast to the right of p and the result flips at each edge it crosses; j trails i, so
    // the first edge closes the figure from the last point. The straddle test runs first, so the
    // division never sees b.y equal to a.y.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const GeometryPoint& a = pts[i];
        const GeometryPoint& b = pts[j];
        if ((a.y > p.y) != (b.y > p.y) &&
            p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

double closedDistance(const std::vector<GeometryPoint>& pts, GeometryPoint p, bool filled) {
    // A filled figure counts a point inside it as distance 0; an open outline measures only to its
    // edges, including the closing edge from the last point to the first.
    if (filled && pts.size() >= 3 && insidePoints(pts, p)) {
        return 0.0;
    }
    // With no points the result stays infinite, so no pick radius accepts it.
    double best = INFINITY;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        best = std::min(best, segmentDistance(p, pts[i], pts[(i + 1) % pts.size()]));
    }
    return best;
}

std::vector<GeometryPoint> cornersOf(const OutlineFigure& o) {
    std::vector<GeometryPoint> pts;
    o.forEachCorner([&](double x, double y) { pts.push_back({x, y}); });
    return pts;
}

std::vector<GeometryPoint> textCorners(const TextFigure& t) {
    const TextGeometry g{t.anchorX, t.anchorY, t.angle, t.fontHeight, t.widthFactor};
    const auto c = textOutlineCorners(g, t.bytes.size());
    // Anchor, end of line, below the end, below the anchor: round the box.
    return {c[0], c[1], c[3], c[2]};
}

double polygonArea(const std::vector<GeometryPoint>& pts) {
    double twice = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const GeometryPoint& a = pts[i];
        const GeometryPoint& b = pts[(i + 1) % pts.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    // Uses the shoelace sum, with abs making the winding direction irrelevant. For example, the
    // square (0,0), (1,0), (1,1), (0,1) sums to 2, giving area 1.
    return std::abs(0.5 * twice);
}

double polygonPerimeter(const std::vector<GeometryPoint>& pts) {
    double sum = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const GeometryPoint& a = pts[i];
        const GeometryPoint& b = pts[(i + 1) % pts.size()];
        // The closing edge is included, so two points count their distance twice.
        sum += std::hypot(b.x - a.x, b.y - a.y);
    }
    return sum;
}

GeometryBox boxOfPoints(const std::vector<GeometryPoint>& pts) {
    GeometryBox b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const GeometryPoint& p : pts) {
        b = {std::min(b.xmin, p.x), std::min(b.ymin, p.y), std::max(b.xmax, p.x),
             std::max(b.ymax, p.y)};
    }
    return b;
}

// Whether the direction of (x, y) from the arc's centre lies within the arc.
bool withinArc(const ArcFigure& a, double x, double y) {
    double deg = std::atan2(y - a.centreY, x - a.centreX) * 180.0 / kFigurePi;
    // A negative radius turns the direction by half a turn before comparing.
    if (a.radius < 0.0) {
        deg += 180.0;
    }
    // The offset from the start angle is brought into [0, 360). For example, start 350 and a point
    // at 10 degrees give -340, then 20, which lies inside any span of at least 20.
    double off = std::fmod(deg - a.startAngle, 360.0);
    if (off < 0.0) {
        off += 360.0;
    }
    return off <= arcSpan(a.startAngle, a.endAngle);
}

struct MeasureSink {
    ElementMeasures m;
    bool any = false;

    void line(double x1, double y1, double x2, double y2) {
        set("Linie", "line", {x1, y1}, boxOfPoints({{x1, y1}, {x2, y2}}));
        m.length = std::hypot(x2 - x1, y2 - y1);
    }
    void outline(const OutlineFigure& o) {
        const std::vector<GeometryPoint> pts = cornersOf(o);
        set(o.isRectangle() ? "Rechteck" : "Regelmäßiges Vieleck",
            o.isRectangle() ? "rectangle" : "regular_polygon", pts[0], boxOfPoints(pts));
        // For a regular polygon the reference point becomes the box centre and the radius becomes
        // half the box width.
        if (!o.isRectangle()) {
            const GeometryBox b = o.box();
            m.reference = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
            m.radius = (b.xmax - b.xmin) / 2;
        }
        m.corners = o.cornerCount();
        m.perimeter = pts.size() > 1 ? polygonPerimeter(pts) : 0.0;
        m.area = polygonArea(pts);
    }
    void circle(const CircleFigure& c) {
        const double r = std::abs(c.radius);
        set("Kreis", "circle", {c.centreX, c.centreY},
            {c.centreX - r, c.centreY - r, c.centreX + r, c.centreY + r});
        m.radius = r;
        m.circumference = 2.0 * kFigurePi * r;
        m.area = kFigurePi * r * r;
    }
    void arc(const ArcFigure& a) {
        const double r = std::abs(a.radius);
        set("Bogen", "arc", {a.centreX, a.centreY},
            {a.centreX - r, a.centreY - r, a.centreX + r, a.centreY + r});
        m.radius = r;
        m.startAngle = a.startAngle;
        m.endAngle = a.endAngle;
        m.arcLength = r * figureRadians(arcSpan(a.startAngle, a.endAngle));
    }
    void text(const TextFigure& t) {
        set("Text", "text", textBasePoint(t), boxOfPoints(textCorners(t)));
        m.textHeight = std::abs(t.fontHeight) * 0.75;
        m.textAngle = t.angle;
        m.text = std::string(t.bytes);
    }
    void area(const AreaFigure& a) {
        std::vector<GeometryPoint> pts;
        // The area's points are copied as GeometryPoints; pts[0] and boxOfPoints below need at
        // least one.
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            pts.push_back({a.points.x[i], a.points.y[i]});
        }
        set("Fläche", "area", pts[0], boxOfPoints(pts));
        m.corners = static_cast<int>(pts.size());
        m.perimeter = pts.size() > 1 ? polygonPerimeter(pts) : 0.0;
        m.area = polygonArea(pts);
    }

  private:
    // Every figure method goes through here, so `any` shows whether a figure arrived; a later
    // figure overwrites kind, reference and box.
    void set(const char* label, const char* key, GeometryPoint ref, GeometryBox box) {
        any = true;
        m.kindLabel = label;
        m.kindKey = key;
        m.reference = ref;
        m.box = box;
    }
};

struct DistanceSink {
    GeometryPoint p;
    std::optional<double> d;

    void line(double x1, double y1, double x2, double y2) {
        d = segmentDistance(p, {x1, y1}, {x2, y2});
    }
    void outline(const OutlineFigure& o) { d = closedDistance(cornersOf(o), p, false); }
    void circle(const CircleFigure& c) {
        // This is the distance to the circumference, so the centre of a circle of radius 5 is 5
        // away; the disc does not count as filled.
        d = std::abs(std::hypot(p.x - c.centreX, p.y - c.centreY) - std::abs(c.radius));
    }
    void arc(const ArcFigure& a) {
        // Inside the arc's sweep the distance is to the curve; outside it, the distance is to the
        // nearer end point.
        if (withinArc(a, p.x, p.y)) {
            d = std::abs(std::hypot(p.x - a.centreX, p.y - a.centreY) - std::abs(a.radius));
            return;
        }
        const GeometryPoint s = arcStartPoint(a), e = arcEndPoint(a);
        d = std::min(std::hypot(p.x - s.x, p.y - s.y), std::hypot(p.x - e.x, p.y - e.y));
    }
    void text(const TextFigure& t) { d = closedDistance(textCorners(t), p, true); }
    void area(const AreaFigure& a) {
        std::vector<GeometryPoint> pts;
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            pts.push_back({a.points.x[i], a.points.y[i]});
        }
        d = closedDistance(pts, p, true);
    }
};

}  // namespace

std::optional<ElementMeasures> measureElement(const ElementStore& store, const Element& e) {
    MeasureSink sink;
    emitFigures(store, e, sink);
    // No figure reached the sink, so there is nothing to measure.
    if (!sink.any) {
        return std::nullopt;
    }
    return sink.m;
}

std::optional<double> distanceToElement(const ElementStore& store, const Element& e,
                                        GeometryPoint at) {
    DistanceSink sink{at, std::nullopt};
    emitFigures(store, e, sink);
    return sink.d;
}

std::vector<PickedElement> pickElements(const ElementStore& store, GeometryPoint at,
                                        double radius, const ElementLocator* locator) {
    std::vector<PickedElement> picked;
    const ElementArray& elements = store.elements();
    auto consider = [&](std::size_t i) {
        const Element& e = elements[i];
        if (!e.visible()) {
            return;
        }
        const std::optional<GeometryBox> box = cullingBox(store, e);
        // A cheap test against the culling box grown by the radius runs before the exact distance.
        if (!box || at.x < box->xmin - radius || at.x > box->xmax + radius ||
            at.y < box->ymin - radius || at.y > box->ymax + radius) {
            return;
        }
        const std::optional<double> d = distanceToElement(store, e, at);
        if (d && *d <= radius) {
            picked.push_back({i, *d});
        }
    };
    if (locator) {
        std::vector<std::uint32_t> near;
        locator->elementsIn({at.x - radius, at.y - radius, at.x + radius, at.y + radius}, near);
        // Sorting and dropping repeats means each listed element is considered once, in index
        // order.
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (std::uint32_t i : near) {
            consider(i);
        }
    } else {
        for (std::size_t i = 0; i < elements.size(); ++i) {
            consider(i);
        }
    }
    std::stable_sort(picked.begin(), picked.end(), [](const PickedElement& a, const PickedElement& b) {
        // Nearest comes first; at equal distance the higher element index comes first.
        return a.distance != b.distance ? a.distance < b.distance : a.element > b.element;
    });
    return picked;
}

double unitsPerDrawingUnit(LengthUnit unit, double denominator) {
    // This is one drawing unit in metres at this scale, then scaled by 100 for centimetres or 1000
    // for millimetres.
    const double metres = realLengthMetres(1.0, denominator);
    switch (unit) {
        case LengthUnit::Centimetre:
            return metres * 100.0;
        case LengthUnit::Millimetre:
            return metres * 1000.0;
        case LengthUnit::Metre:
            break;
    }
    return metres;
}

const char* unitName(LengthUnit unit) {
    switch (unit) {
        case LengthUnit::Centimetre:
            return "cm";
        case LengthUnit::Millimetre:
            return "mm";
        case LengthUnit::Metre:
            break;
    }
    return "m";
}

int defaultScaleDenominator(const DrawingModel& model) {
    for (const ScaleStatistics::Entry& e : model.scales.entries()) {
        // The first entry with a positive denominator wins; with none, 1:100 is assumed.
        if (e.denominator > 0) {
            return e.denominator;
        }
    }
    return 100;
}

std::string germanNumber(double value, int decimals) {
    char buffer[64];
    // Decimals are clamped to 0–9, the point becomes a comma, and no thousands separator is added.
    // For example, -0.001 with 2 decimals prints -0.00, becomes -0,00 and then 0,00.
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 9), value);
    std::string out(buffer);
    std::replace(out.begin(), out.end(), '.', ',');
    if (out[0] == '-' && out.find_first_not_of("-0,") == std::string::npos) {
        out.erase(0, 1);  // a value that rounds to nothing shows no sign: "0,00", not "-0,00"
    }
    return out;
}

}  // namespace planora
