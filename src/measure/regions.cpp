/*
 * Finds the closed faces that the visible linework of a drawing encloses, using GEOS, and measures
 * their area and perimeter. Elements are turned into Linework: polylines, arcs and text points. A
 * BoxGrid finds which linework lies near each arc, so the true crossing angles can be noted on the
 * arc before it is flattened into 5° steps. All pieces are then unioned on a fine snap grid and
 * polygonized. regionAround repeats this in a square window that doubles until the face stays
 * clear of its edges. findRooms polygonizes everything once and gives each face holding a name
 * text one Room.
 */
#include "regions.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "element_intake.h"
#include "figures.h"

namespace planora {

namespace {

// Arcs are split into steps of at most this many degrees (a full circle gives 72). arcOfEdge uses
// the same bound to tell an arc's chord from a straight edge.
constexpr double kStepDegrees = 5.0;  // the flattening of arcs and circles
// The number of elements regionAround's first window aims to hold.
constexpr double kFirstLookElements = 256.0;

// ---- Linework -------------------------------------------------------------------------------

// An arc with a positive radius, counter-clockwise from `start` over `span` degrees.
struct ArcPiece {
    double cx = 0, cy = 0, r = 0;
    double start = 0, span = 0;
    // Offsets from `start` in degrees, each strictly between 0 and `span`; flatten turns them into
    // vertices of their own.
    std::vector<double> extra;  // angles where other linework meets the arc
    // The box of the whole circle, not just of the arc, so grid queries may return linework the
    // arc itself never reaches.
    GeometryBox box;
};

struct TextPoint {
    std::size_t element = 0;
    GeometryPoint base;
    double height = 0;
    int layer = 0;
    // 0.4 × byte count × height²; for example, 5 bytes at height 2 give 0.4 × 5 × 4 = 8.
    // leaveFrames compares face areas with it.
    double boxArea = 0;  // of the text's estimated box
    bool numeric = false;  // only digits, separators and units: a measure, not a name
};

// Whether a text is a number or a measure ("10,00", "23,94 m²", "ø30") rather than a name.
bool isMeasureText(std::string_view cp1252) {
    // Set once any digit is seen, so an empty text or one of separators only ("-", ":") is not a
    // measure.
    bool digit = false;
    for (const char ch : cp1252) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (!(c == ',' || c == '.' || c == ' ' || c == 'm' || c == 0xB2 || c == 0xF8 ||
                     c == 0xD8 || c == '-' || c == '+' || c == '/' || c == ':')) {
            return false;
        }
    }
    return digit;
}

struct Linework {
    std::vector<Ring> lines;  // open or closed polylines
    std::vector<ArcPiece> arcs;
    std::vector<TextPoint> texts;
    // Sizes the crossing grid and is checked against kMostRoomSegments before any GEOS work.
    std::size_t pieces = 0;  // straight pieces, flattened arcs counted by their steps

    // Texts alone count as empty: they cannot bound a face.
    bool empty() const { return lines.empty() && arcs.empty(); }
};

// Needs at least one point, because the box starts at r[0].
GeometryBox boxOf(const Ring& r) {
    GeometryBox b{r[0].x, r[0].y, r[0].x, r[0].y};
    for (const GeometryPoint& p : r) {
        b.xmin = std::min(b.xmin, p.x);
        b.ymin = std::min(b.ymin, p.y);
        b.xmax = std::max(b.xmax, p.x);
        b.ymax = std::max(b.ymax, p.y);
    }
    return b;
}

bool meets(const GeometryBox& a, const GeometryBox& b) {
    // Closed boxes: boxes that only touch at an edge or corner still meet.
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

std::size_t arcSteps(double span) {
    // For example, span 90 gives 18 steps, span 7 gives ceil(1.4) = 2, and any span up to 5 gives
    // 1.
    return static_cast<std::size_t>(std::max(1.0, std::ceil(span / kStepDegrees)));
}

// Collects the figures of one element as linework.
struct LineworkSink {
    // `work` is shared by every sink of one collection; `index` is the element's array index, kept
    // in texts for naming rooms later.
    Linework& work;
    const Element* element = nullptr;
    std::size_t index = 0;

    void line(double x1, double y1, double x2, double y2) {
        // An open two-point ring counts as one piece.
        work.lines.push_back({{x1, y1}, {x2, y2}});
        work.pieces += 1;
    }
    void outline(const OutlineFigure& o) {
        Ring ring;
        o.forEachCorner([&](double x, double y) { ring.push_back({x, y}); });
        closeAndKeep(std::move(ring));
    }
    void circle(const CircleFigure& c) { addArc(c.centreX, c.centreY, c.radius, 0.0, 360.0); }
    void arc(const ArcFigure& a) {
        // Arcs whose span is zero or less add nothing.
        const double span = arcSpan(a.startAngle, a.endAngle);
        if (span > 0.0) {
            addArc(a.centreX, a.centreY, a.radius, a.startAngle, span);
        }
    }
    void text(const TextFigure& t) {
        // The font height may be negative; only its size is used for ranking and the box estimate.
        const double h = std::abs(t.fontHeight);
        work.texts.push_back({index, textBasePoint(t), h, element->layer(),
                              0.4 * static_cast<double>(t.bytes.size()) * h * h,
                              isMeasureText(t.bytes)});
    }
    void area(const AreaFigure& a) {
        Ring ring;
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            ring.push_back({a.points.x[i], a.points.y[i]});
        }
        closeAndKeep(std::move(ring));
    }

  private:
    // Rings of fewer than two corners are dropped. Otherwise the first point is appended to close
    // the ring: 4 corners become 5 points and 4 pieces.
    void closeAndKeep(Ring ring) {
        if (ring.size() < 2) {
            return;
        }
        ring.push_back(ring.front());
        work.pieces += ring.size() - 1;
        work.lines.push_back(std::move(ring));
    }
    void addArc(double cx, double cy, double r, double start, double span) {
        // A zero-radius arc is a point and bounds nothing.
        if (r == 0.0) {
            return;
        }
        if (r < 0.0) {  // the same points as the positive radius half a turn further
            r = -r;
            start += 180.0;
        }
        // Brings the start into [0, 360): -90 becomes 270 and 450 becomes 90. offsetInArc and
        // arcOfEdge expect this range. For example, r = -3 with start 30 becomes r = 3 with start
        // 210.
        start = std::fmod(start, 360.0);
        if (start < 0.0) {
            start += 360.0;
        }
        work.arcs.push_back({cx, cy, r, start, span, {}, {cx - r, cy - r, cx + r, cy + r}});
        work.pieces += arcSteps(span);
    }
};

// The linework of every visible element.
Linework collectLinework(const ElementStore& store) {
    // Texts keep element index `i`, so roomsOfFaces can read the element back from the store.
    Linework work;
    const ElementArray& elements = store.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        if (e.visible()) {
            LineworkSink sink{work, &e, i};
            emitFigures(store, e, sink);
        }
    }
    return work;
}

// The linework of the listed elements that are visible and whose boxes meet `window`.
Linework collectLinework(const ElementStore& store, const std::vector<std::uint32_t>& listed,
                         const GeometryBox& window) {
    // An element whose culling box meets the window is taken whole, so the linework may reach
    // beyond the window. Invisible elements, and elements without a box, are skipped.
    Linework work;
    const ElementArray& elements = store.elements();
    for (std::uint32_t i : listed) {
        const Element& e = elements[i];
        const std::optional<GeometryBox> box = e.visible() ? cullingBox(store, e) : std::nullopt;
        if (box && meets(*box, window)) {
            LineworkSink sink{work, &e, i};
            emitFigures(store, e, sink);
        }
    }
    return work;
}

// Every visible element's box, worked out once, then filtered for each window asked about.
class BoxListLocator final : public ElementLocator {
  public:
    // Built once per regionAround call when the caller gives no locator. Each window that call
    // tries then scans stored boxes instead of working out culling boxes again.
    explicit BoxListLocator(const ElementStore& store) {
        const ElementArray& elements = store.elements();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (!elements[i].visible()) {
                continue;
            }
            if (const std::optional<GeometryBox> box = cullingBox(store, elements[i])) {
                boxes_.push_back({static_cast<std::uint32_t>(i), *box});
            }
        }
    }
    // Appends to `out` without clearing it, in array order.
    void elementsIn(const GeometryBox& window, std::vector<std::uint32_t>& out) const override {
        for (const auto& [index, box] : boxes_) {
            if (meets(box, window)) {
                out.push_back(index);
            }
        }
    }

  private:
    std::vector<std::pair<std::uint32_t, GeometryBox>> boxes_;
};

// ---- A grid of boxes, for finding what lies near something ------------------------------------

class BoxGrid {
  public:
    // Aims for about `count` square cells of side sqrt(w·h/count). For example, w = 100, h = 50
    // and count = 200 give side 5, so 20 × 10 cells. Each axis is clamped to 1..2048, and zero
    // extents fall back to 1e-9 to avoid dividing by zero.
    BoxGrid(const GeometryBox& all, std::size_t count) : all_(all) {
        const double w = std::max(all.xmax - all.xmin, 1e-9);
        const double h = std::max(all.ymax - all.ymin, 1e-9);
        const double cells = std::clamp(static_cast<double>(count), 1.0, 1e6);
        const double side = std::sqrt(w * h / cells);
        nx_ = static_cast<int>(std::clamp(std::ceil(w / side), 1.0, 2048.0));
        ny_ = static_cast<int>(std::clamp(std::ceil(h / side), 1.0, 2048.0));
        cells_.resize(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_));
    }

    void add(std::size_t id, const GeometryBox& b) {
        // A large box is entered in every cell it covers, which is why query can repeat ids.
        forCells(b, [&](std::vector<std::size_t>& cell) { cell.push_back(id); });
    }

    // Every id whose cells meet the box (an id may come more than once).
    template <typename F>
    void query(const GeometryBox& b, F&& f) const {
        forCells(b, [&](const std::vector<std::size_t>& cell) {
            for (std::size_t id : cell) {
                f(id);
            }
        });
    }

  private:
    int cellX(double x) const {
        // Coordinates outside the grid's box clamp to the border cells, so boxes beyond the box
        // are still found. For example, x in 0..100 with nx = 20 puts 37 at 7.4, which is cell 7.
        const double t = (x - all_.xmin) / std::max(all_.xmax - all_.xmin, 1e-9) * nx_;
        return std::clamp(static_cast<int>(std::floor(t)), 0, nx_ - 1);
    }
    int cellY(double y) const {
        const double t = (y - all_.ymin) / std::max(all_.ymax - all_.ymin, 1e-9) * ny_;
        return std::clamp(static_cast<int>(std::floor(t)), 0, ny_ - 1);
    }
    template <typename F>
    void forCells(const GeometryBox& b, F&& f) const {
        const int x0 = cellX(b.xmin), x1 = cellX(b.xmax), y0 = cellY(b.ymin), y1 = cellY(b.ymax);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                f(cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(nx_) +
                         static_cast<std::size_t>(x)]);
            }
        }
    }
    template <typename F>
    void forCells(const GeometryBox& b, F&& f) {
        // Goes through the const traversal and casts constness back for the callback, so both
        // overloads share one loop.
        static_cast<const BoxGrid*>(this)->forCells(b, [&](const std::vector<std::size_t>& c) {
            f(const_cast<std::vector<std::size_t>&>(c));
        });
    }

    GeometryBox all_;
    int nx_ = 1, ny_ = 1;
    std::vector<std::vector<std::size_t>> cells_;
};

GeometryBox unionBox(const Linework& work) {
    // Starts inverted, so the first box widened in sets it; with no linework the box stays
    // inverted.
    GeometryBox b{1e300, 1e300, -1e300, -1e300};
    auto widen = [&](const GeometryBox& o) {
        b = {std::min(b.xmin, o.xmin), std::min(b.ymin, o.ymin), std::max(b.xmax, o.xmax),
             std::max(b.ymax, o.ymax)};
    };
    for (const Ring& r : work.lines) {
        widen(boxOf(r));
    }
    for (const ArcPiece& a : work.arcs) {
        widen(a.box);
    }
    return b;
}

// ---- Where other linework meets an arc --------------------------------------------------------

double angleOf(const ArcPiece& a, double x, double y) {
    // Degrees in [0, 360), measured about the arc's centre.
    double deg = std::atan2(y - a.cy, x - a.cx) * 180.0 / kFigurePi;
    return deg < 0.0 ? deg + 360.0 : deg;
}

// The angle's offset from the arc's start, in [0, 360).
double offsetInArc(const ArcPiece& a, double angle) {
    // For example, start 350 and angle 10 give fmod(-340, 360) = -340, which becomes 20.
    double d = std::fmod(angle - a.start, 360.0);
    return d < 0.0 ? d + 360.0 : d;
}

void noteCrossing(ArcPiece& a, double x, double y) {
    const double off = offsetInArc(a, angleOf(a, x, y));
    // Only interior points are noted; points at the ends are already vertices of the flattened
    // arc.
    if (off > 0.0 && off < a.span) {
        a.extra.push_back(off);
    }
}

// Solves |p + t(q−p) − c|² = r², that is A·t² + B·t + C = 0; roots with t in [0, 1] lie on the
// segment. For example, the unit circle at the origin and the segment (-2,0)–(2,0) give A = 16, B
// = -16, C = 3 and root 8. So t = 0.25 and 0.75, the points (±1, 0). A tangent gives the same
// point twice.
void crossSegment(ArcPiece& a, const GeometryPoint& p, const GeometryPoint& q) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double fx = p.x - a.cx, fy = p.y - a.cy;
    const double A = dx * dx + dy * dy;
    if (A == 0.0) {
        return;
    }
    const double B = 2.0 * (fx * dx + fy * dy);
    const double C = fx * fx + fy * fy - a.r * a.r;
    const double disc = B * B - 4.0 * A * C;
    if (disc < 0.0) {
        return;
    }
    const double root = std::sqrt(disc);
    for (double t : {(-B - root) / (2.0 * A), (-B + root) / (2.0 * A)}) {
        if (t >= 0.0 && t <= 1.0) {
            noteCrossing(a, p.x + t * dx, p.y + t * dy);
        }
    }
}

void crossArcs(ArcPiece& a, ArcPiece& b) {
    const double dx = b.cx - a.cx, dy = b.cy - a.cy;
    const double d = std::hypot(dx, dy);
    // Concentric circles (d = 0), circles too far apart, and a circle inside another have no
    // crossing points to note.
    if (d == 0.0 || d > a.r + b.r || d < std::abs(a.r - b.r)) {
        return;
    }
    // `along` is the distance from a's centre to the chord's midpoint, and h is half the chord.
    // For example, a at (0,0) and b at (8,0), both r = 5: along = 64/16 = 4 and h = 3, so the
    // points are (4, ±3).
    const double along = (a.r * a.r - b.r * b.r + d * d) / (2.0 * d);
    const double h = std::sqrt(std::max(0.0, a.r * a.r - along * along));
    const double mx = a.cx + along * dx / d, my = a.cy + along * dy / d;
    for (double sgn : {-1.0, 1.0}) {
        const double x = mx + sgn * h * (-dy) / d, y = my + sgn * h * dx / d;
        noteCrossing(a, x, y);
        noteCrossing(b, x, y);
    }
}

// Only arcs need this. A flattened arc's chord would meet other linework slightly off the true
// crossing; with the crossing noted, the chord passes through that exact point.
void findCrossings(Linework& work) {
    if (work.arcs.empty()) {
        return;
    }
    struct Piece {
        std::size_t line, at;
    };
    std::vector<Piece> pieces;
    const GeometryBox all = unionBox(work);
    // The +1 keeps the cell count above zero.
    BoxGrid grid(all, work.pieces + 1);
    for (std::size_t l = 0; l < work.lines.size(); ++l) {
        for (std::size_t k = 0; k + 1 < work.lines[l].size(); ++k) {
            grid.add(pieces.size(), boxOf({work.lines[l][k], work.lines[l][k + 1]}));
            pieces.push_back({l, k});
        }
    }
    // Segment ids come first; arc i gets id arcBase + i.
    const std::size_t arcBase = pieces.size();
    for (std::size_t i = 0; i < work.arcs.size(); ++i) {
        grid.add(arcBase + i, work.arcs[i].box);
    }
    for (std::size_t i = 0; i < work.arcs.size(); ++i) {
        std::vector<std::size_t> near;
        grid.query(work.arcs[i].box, [&](std::size_t id) { near.push_back(id); });
        std::sort(near.begin(), near.end());
        // An id stored in several cells comes back once per cell, so duplicates are removed before
        // crossing.
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (std::size_t id : near) {
            if (id < arcBase) {
                const Ring& r = work.lines[pieces[id].line];
                crossSegment(work.arcs[i], r[pieces[id].at], r[pieces[id].at + 1]);
            } else if (id - arcBase > i) {
                crossArcs(work.arcs[i], work.arcs[id - arcBase]);
            }
        }
    }
}

// The flattened arc: its steps with every crossing as a point of its own.
Ring flatten(ArcPiece& a) {
    // For example, span 90 gives 19 evenly spaced offsets 0, 5, …, 90; a crossing at 42.3 is
    // sorted in between 40 and 45. The crossings must be noted before this runs.
    std::vector<double> offsets;
    const std::size_t steps = arcSteps(a.span);
    for (std::size_t k = 0; k <= steps; ++k) {
        offsets.push_back(a.span * static_cast<double>(k) / static_cast<double>(steps));
    }
    offsets.insert(offsets.end(), a.extra.begin(), a.extra.end());
    std::sort(offsets.begin(), offsets.end());
    Ring ring;
    for (double off : offsets) {
        const double rad = figureRadians(a.start + off);
        ring.push_back({a.cx + a.r * std::cos(rad), a.cy + a.r * std::sin(rad)});
    }
    if (a.span >= 360.0) {
        // cos and sin at 360° may differ from 0° in the last bits; copying the first point makes
        // the ring close exactly.
        ring.back() = ring.front();  // a whole circle closes exactly
    }
    return ring;
}

// ---- GEOS -------------------------------------------------------------------------------------

struct GeosContext {
    // One GEOS handle per call, finished when it goes out of scope. Copying is deleted so the
    // handle cannot be finished twice.
    GEOSContextHandle_t h = GEOS_init_r();
    ~GeosContext() { GEOS_finish_r(h); }
    GeosContext() = default;
    GeosContext(const GeosContext&) = delete;
    GeosContext& operator=(const GeosContext&) = delete;
};

struct GeomDeleter {
    GEOSContextHandle_t h;
    void operator()(GEOSGeometry* g) const {
        if (g) {
            GEOSGeom_destroy_r(h, g);
        }
    }
};
using Geom = std::unique_ptr<GEOSGeometry, GeomDeleter>;

GEOSGeometry* lineString(GEOSContextHandle_t h, const Ring& r) {
    // The line string takes ownership of the coordinate sequence, so the sequence is not destroyed
    // here.
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size()), 2);
    for (std::size_t i = 0; i < r.size(); ++i) {
        GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), r[i].x, r[i].y);
    }
    return GEOSGeom_createLineString_r(h, seq);
}

// The grid the linework is noded on: a power of two near a hundred-billionth of its size, so
// that ends meant to meet but apart by the rounding of their computation (an arc's end worked
// out with a cosine) meet, while coordinates given in whole or halved units stay as they are.
double snapGrid(const Linework& work) {
    // For example, size 1000 gives 1e-8, whose log2 is about -26.6. The floor, -27, gives 2^-27 ≈
    // 7.5e-9. The 1e-300 keeps log2 away from zero.
    const GeometryBox b = unionBox(work);
    const double size = std::max({std::abs(b.xmin), std::abs(b.xmax), std::abs(b.ymin),
                                  std::abs(b.ymax), b.xmax - b.xmin, b.ymax - b.ymin, 1e-300});
    return std::exp2(std::floor(std::log2(size * 1e-11)));
}

// The faces of the noded linework; null when GEOS failed or was interrupted.
Geom polygonize(GEOSContextHandle_t h, Linework& work) {
    // Must run before flatten below, which reads the noted crossings.
    findCrossings(work);
    std::vector<GEOSGeometry*> parts;
    for (const Ring& r : work.lines) {
        if (r.size() >= 2) {
            parts.push_back(lineString(h, r));
        }
    }
    for (ArcPiece& a : work.arcs) {
        parts.push_back(lineString(h, flatten(a)));
    }
    // The collection takes ownership of every part, so only `all` is destroyed later.
    Geom all(GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, parts.data(),
                                         static_cast<unsigned>(parts.size())),
             GeomDeleter{h});
    if (!all) {
        return Geom(nullptr, GeomDeleter{h});
    }
    // The precision union nodes all linework where it crosses and snaps it onto the grid;
    // polygonize then builds faces from the closed cycles. GEOS returns null on failure or
    // interruption.
    Geom noded(GEOSUnaryUnionPrec_r(h, all.get(), snapGrid(work)), GeomDeleter{h});
    if (!noded) {
        return Geom(nullptr, GeomDeleter{h});
    }
    const GEOSGeometry* input = noded.get();
    return Geom(GEOSPolygonize_r(h, &input, 1), GeomDeleter{h});
}

Ring ringPoints(GEOSContextHandle_t h, const GEOSGeometry* ring) {
    // GEOS rings repeat the first point at the end, which measureRing's edge loop relies on.
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, ring);
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(h, seq, &n);
    Ring out(n);
    for (unsigned i = 0; i < n; ++i) {
        GEOSCoordSeq_getXY_r(h, seq, i, &out[i].x, &out[i].y);
    }
    return out;
}

// ---- Exact measures of a ring -----------------------------------------------------------------

struct RingMeasure {
    // Positive for counter-clockwise rings, by the shoelace sum.
    double signedArea = 0.0;
    double length = 0.0;
};

// The arc a ring edge p-q is a piece of (both ends on it, at most one flattening step apart),
// with the angle it spans; none when the edge is straight.
std::optional<std::pair<const ArcPiece*, double>> arcOfEdge(const Linework& work,
                                                           const BoxGrid& arcs,
                                                           const GeometryPoint& p,
                                                           const GeometryPoint& q) {
    // The first arc that passes every test wins. Both ends must lie on the circle within a
    // tolerance relative to the coordinates. The ends may be at most one step apart. Both offsets
    // must fall within the span, allowing for wrap near 360.
    std::optional<std::pair<const ArcPiece*, double>> found;
    arcs.query(boxOf({p, q}), [&](std::size_t id) {
        const ArcPiece& a = work.arcs[id];
        if (found) {
            return;
        }
        const double eps = 1e-9 * (a.r + std::abs(a.cx) + std::abs(a.cy));
        if (std::abs(std::hypot(p.x - a.cx, p.y - a.cy) - a.r) > eps ||
            std::abs(std::hypot(q.x - a.cx, q.y - a.cy) - a.r) > eps) {
            return;
        }
        const double ux = p.x - a.cx, uy = p.y - a.cy, vx = q.x - a.cx, vy = q.y - a.cy;
        // atan2(cross, dot) gives the smaller angle between the ends, in [0, π]. For example, ends
        // 5° apart give θ ≈ 0.0873.
        const double theta = std::abs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy));
        if (theta > figureRadians(kStepDegrees) * (1.0 + 1e-6)) {
            return;
        }
        const double tol = 1e-7;
        const double op = offsetInArc(a, angleOf(a, p.x, p.y));
        const double oq = offsetInArc(a, angleOf(a, q.x, q.y));
        auto inside = [&](double o) { return o <= a.span + tol || o >= 360.0 - tol; };
        if (inside(op) && inside(oq)) {
            found = std::make_pair(&a, theta);
        }
    });
    return found;
}

RingMeasure measureRing(const Linework& work, const BoxGrid& arcs, const Ring& ring) {
    RingMeasure m;
    // The shoelace term measures the chord polygon; edges lying on an arc then add or remove the
    // circular segment between chord and arc. For example, r = 2 and θ = 5° give a segment of 0.5
    // × 4 × (0.08727 − 0.08716) ≈ 0.00022.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const GeometryPoint& p = ring[i];
        const GeometryPoint& q = ring[i + 1];
        m.signedArea += 0.5 * (p.x * q.y - q.x * p.y);
        const auto arc = arcOfEdge(work, arcs, p, q);
        if (!arc) {
            m.length += std::hypot(q.x - p.x, q.y - p.y);
            continue;
        }
        const ArcPiece& a = *arc->first;
        const double theta = arc->second;
        // The true arc bulges away from its centre: outwards when the centre lies to the left
        // of the edge (inside a counter-clockwise ring), inwards when to the right.
        const double segment = 0.5 * a.r * a.r * (theta - std::sin(theta));
        // The cross product of p→q with p→centre; a positive value means the centre lies to the
        // left of the edge.
        const double side = (q.x - p.x) * (a.cy - p.y) - (q.y - p.y) * (a.cx - p.x);
        m.signedArea += side > 0.0 ? segment : -segment;
        // The arc length replaces the chord's length.
        m.length += a.r * theta;
    }
    return m;
}

Region regionOfFace(GEOSContextHandle_t h, const GEOSGeometry* face, const Linework& work,
                    const BoxGrid& arcs) {
    Region region;
    // The area is the outer ring's area less each hole's area. The perimeter counts the outer ring
    // only, and the box is the outer ring's box.
    region.outer = ringPoints(h, GEOSGetExteriorRing_r(h, face));
    const RingMeasure outer = measureRing(work, arcs, region.outer);
    region.area = std::abs(outer.signedArea);
    region.perimeter = outer.length;
    region.box = boxOf(region.outer);
    const int holes = GEOSGetNumInteriorRings_r(h, face);
    for (int k = 0; k < holes; ++k) {
        region.holes.push_back(ringPoints(h, GEOSGetInteriorRingN_r(h, face, k)));
        region.area -= std::abs(measureRing(work, arcs, region.holes.back()).signedArea);
    }
    return region;
}

BoxGrid arcGrid(const Linework& work) {
    // Ids are arc indices, as arcOfEdge expects.
    BoxGrid grid(unionBox(work), work.arcs.size() + 1);
    for (std::size_t i = 0; i < work.arcs.size(); ++i) {
        grid.add(i, work.arcs[i].box);
    }
    return grid;
}

Geom pointGeom(GEOSContextHandle_t h, GeometryPoint at) {
    return Geom(GEOSGeom_createPointFromXY_r(h, at.x, at.y), GeomDeleter{h});
}

// The face of `faces` that holds the point; null for none.
const GEOSGeometry* faceAround(GEOSContextHandle_t h, const GEOSGeometry* faces,
                               GeometryPoint at) {
    const Geom point = pointGeom(h, at);
    const int n = GEOSGetNumGeometries_r(h, faces);
    for (int i = 0; i < n; ++i) {
        const GEOSGeometry* face = GEOSGetGeometryN_r(h, faces, i);
        if (GEOSContains_r(h, face, point.get()) == 1) {
            return face;
        }
    }
    return nullptr;
}

// A box that touches the outer edge does not count as inside.
bool strictlyInside(const GeometryBox& inner, const GeometryBox& outer) {
    return inner.xmin > outer.xmin && inner.ymin > outer.ymin && inner.xmax < outer.xmax &&
           inner.ymax < outer.ymax;
}

// One try of regionAround with the linework that meets `window`.
RegionResult regionInWindow(GEOSContextHandle_t h, const ElementStore& store, GeometryPoint at,
                            const std::optional<GeometryBox>& window,
                            const ElementLocator& locator) {
    Linework work;
    if (window) {
        std::vector<std::uint32_t> listed;
        locator.elementsIn(*window, listed);
        // Listed indices are sorted and deduplicated, so each element is collected once, in array
        // order.
        std::sort(listed.begin(), listed.end());
        listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        work = collectLinework(store, listed, *window);
    } else {
        work = collectLinework(store);
    }
    if (work.empty()) {
        return {std::nullopt, RegionProblem::NoLinework};
    }
    const Geom faces = polygonize(h, work);
    if (!faces) {
        return {std::nullopt, RegionProblem::GeometryFailed};
    }
    const GEOSGeometry* face = faceAround(h, faces.get(), at);
    if (!face) {
        return {std::nullopt, RegionProblem::NotClosed};
    }
    const BoxGrid arcs = arcGrid(work);
    return {regionOfFace(h, face, work, arcs), RegionProblem::None};
}

// ---- Rooms ------------------------------------------------------------------------------------

// Asks the caller's keepGoing from inside GEOS's long operations.
thread_local const std::function<bool()>* activeKeepGoing = nullptr;

void askToKeepGoing() {
    // An empty or absent predicate never interrupts.
    if (activeKeepGoing && *activeKeepGoing && !(*activeKeepGoing)()) {
        GEOS_interruptRequest();
    }
}

// Registers the callback once per process and sets this thread's predicate for the scope's life.
// On exit it clears the predicate and cancels any pending request, so the next GEOS call runs
// undisturbed.
class InterruptScope {
  public:
    explicit InterruptScope(const std::function<bool()>& keepGoing) {
        static const bool registered = [] {
            GEOS_interruptRegisterCallback(&askToKeepGoing);
            return true;
        }();
        (void)registered;
        activeKeepGoing = &keepGoing;
    }
    ~InterruptScope() {
        activeKeepGoing = nullptr;
        GEOS_interruptCancel();
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};

// Finds the face that holds a point, through a grid of the faces' boxes.
class FaceLocator {
  public:
    // Builds the grid of face boxes at construction time.
    FaceLocator(GEOSContextHandle_t h, const GEOSGeometry* faces)
        : h_(h), faces_(faces), grid_(makeGrid()) {}

    int faceAt(GeometryPoint at) const {
        // The point's box lies in a single cell, where ids were added in face order. So the
        // lowest-numbered face that contains the point wins. The box test runs before the costlier
        // GEOS test.
        int found = -1;
        const Geom point = pointGeom(h_, at);
        grid_.query({at.x, at.y, at.x, at.y}, [&](std::size_t id) {
            const GeometryBox& b = boxes_[id];
            if (found < 0 && at.x >= b.xmin && at.x <= b.xmax && at.y >= b.ymin &&
                at.y <= b.ymax && GEOSContains_r(h_, face(static_cast<int>(id)), point.get()) == 1) {
                found = static_cast<int>(id);
            }
        });
        return found;
    }
    const GEOSGeometry* face(int i) const { return GEOSGetGeometryN_r(h_, faces_, i); }
    const GeometryBox& box(int i) const { return boxes_[static_cast<std::size_t>(i)]; }
    // GEOS's area of the flattened face, without arc segments; only compared between faces and
    // with text boxes.
    double area(int i) const {
        double a = 0;
        GEOSArea_r(h_, face(i), &a);
        return a;
    }

  private:
    BoxGrid makeGrid() {
        const int n = GEOSGetNumGeometries_r(h_, faces_);
        GeometryBox all{1e300, 1e300, -1e300, -1e300};
        for (int i = 0; i < n; ++i) {
            const GeometryBox b = boxOf(ringPoints(h_, GEOSGetExteriorRing_r(h_, face(i))));
            boxes_.push_back(b);
            all = {std::min(all.xmin, b.xmin), std::min(all.ymin, b.ymin),
                   std::max(all.xmax, b.xmax), std::max(all.ymax, b.ymax)};
        }
        BoxGrid grid(all, static_cast<std::size_t>(n) + 1);
        for (int i = 0; i < n; ++i) {
            grid.add(static_cast<std::size_t>(i), boxes_[static_cast<std::size_t>(i)]);
        }
        return grid;
    }

    GEOSContextHandle_t h_;
    const GEOSGeometry* faces_;
    std::vector<GeometryBox> boxes_;
    BoxGrid grid_;
};

// The face of every text, as an index into the faces (-1 for none).
std::vector<int> facesOfTexts(const FaceLocator& faces, const Linework& work,
                              const std::function<bool()>& keepGoing, bool& stopped) {
    // Asks keepGoing at t = 0, 1024, 2048, … On a stop it sets `stopped` and returns the faces
    // found so far.
    std::vector<int> out(work.texts.size(), -1);
    for (std::size_t t = 0; t < work.texts.size(); ++t) {
        if (t % 1024 == 0 && keepGoing && !keepGoing()) {
            stopped = true;
            return out;
        }
        out[t] = faces.faceAt(work.texts[t].base);
    }
    return out;
}

// A face no larger than a few times the text box inside it is the text's frame (a circle or box
// drawn round a room's name), not the room: the text then belongs to the larger face just outside
// the frame (looked for beyond each side of the frame's box), or to none when the frame stands
// free.
constexpr double kFrameAreaRatio = 12.0;

// For example, 4 bytes at height 0.5 give a box area of 0.4. Any face of area 4.8 or less holding
// that text is then its frame. The text is first set to no face. Probes then go one thousandth of
// the frame's larger side beyond each side's middle, and the first larger face found that is not
// the frame is taken.
void leaveFrames(const FaceLocator& faces, const Linework& work, std::vector<int>& faceOfText) {
    for (std::size_t t = 0; t < work.texts.size(); ++t) {
        const int frame = faceOfText[t];
        if (frame < 0 || faces.area(frame) > kFrameAreaRatio * work.texts[t].boxArea) {
            continue;
        }
        const GeometryBox& b = faces.box(frame);
        const double step = 1e-3 * std::max(b.xmax - b.xmin, b.ymax - b.ymin);
        const double mx = (b.xmin + b.xmax) / 2, my = (b.ymin + b.ymax) / 2;
        faceOfText[t] = -1;
        for (const GeometryPoint p : {GeometryPoint{b.xmin - step, my}, {b.xmax + step, my},
                                      {mx, b.ymin - step}, {mx, b.ymax + step}}) {
            const int outside = faces.faceAt(p);
            if (outside >= 0 && outside != frame && faces.area(outside) > faces.area(frame)) {
                faceOfText[t] = outside;
                break;
            }
        }
    }
}

// The rooms of the faces that hold texts, in the order of their name texts.
std::vector<Room> roomsOfFaces(GEOSContextHandle_t h, const GEOSGeometry* faces,
                               const Linework& work, const ElementStore& store,
                               const std::vector<int>& faceOfText) {
    // Faces map to rooms; nameHeight keeps the best rank seen for each face.
    std::unordered_map<int, Room> byFace;
    std::unordered_map<int, double> nameHeight;
    for (std::size_t t = 0; t < work.texts.size(); ++t) {
        const int face = faceOfText[t];
        if (face < 0) {
            continue;
        }
        const TextPoint& text = work.texts[t];
        Room& room = byFace[face];
        // Every text in the face is listed, measures included.
        room.textElements.push_back(text.element);
        // Names before measures, then the tallest.
        const double rank = text.numeric ? -1.0 / (1.0 + text.height) : text.height;
        auto [height, fresh] = nameHeight.try_emplace(face, rank);
        if (fresh || rank > height->second) {
            height->second = rank;
            room.nameElement = text.element;
            room.layer = text.layer;
        }
    }
    const BoxGrid arcs = arcGrid(work);
    std::vector<Room> rooms;
    for (auto& [face, room] : byFace) {
        if (nameHeight[face] < 0.0) {
            continue;  // only numbers and measures inside: a dimension's box, not a room
        }
        room.region = regionOfFace(h, GEOSGetGeometryN_r(h, faces, face), work, arcs);
        room.name = std::string(store.text(store.elements()[room.nameElement]));
        rooms.push_back(std::move(room));
    }
    // Orders the rooms by name element, so the result does not depend on the map's order.
    std::sort(rooms.begin(), rooms.end(),
              [](const Room& a, const Room& b) { return a.nameElement < b.nameElement; });
    return rooms;
}

}  // namespace

// Checks the piece limit before any GEOS work. No linework or no texts gives an empty result with
// no problem. The interrupt scope covers polygonizing and locating the texts.
RoomsResult findRooms(const ElementStore& store, const std::function<bool()>& keepGoing) {
    RoomsResult result;
    Linework work = collectLinework(store);
    if (work.pieces > kMostRoomSegments) {
        result.problem = RegionProblem::TooMuchWork;
        return result;
    }
    if (work.empty() || work.texts.empty()) {
        return result;
    }
    GeosContext geos;
    InterruptScope interrupt(keepGoing);
    const Geom faces = polygonize(geos.h, work);
    if (!faces) {
        // GEOS gives null both on failure and on interruption, so keepGoing is asked again to tell
        // them apart.
        result.problem = keepGoing && !keepGoing() ? RegionProblem::Interrupted
                                                   : RegionProblem::GeometryFailed;
        return result;
    }
    bool stopped = false;
    const FaceLocator locator(geos.h, faces.get());
    std::vector<int> faceOfText = facesOfTexts(locator, work, keepGoing, stopped);
    if (stopped) {
        result.problem = RegionProblem::Interrupted;
        return result;
    }
    // Must come after facesOfTexts: it moves texts that sit in frames to the face outside.
    leaveFrames(locator, work, faceOfText);
    result.rooms = roomsOfFaces(geos.h, faces.get(), work, store, faceOfText);
    return result;
}

// German user messages; None gives an empty text. The final return covers values outside the enum.
std::string regionProblemText(RegionProblem problem) {
    switch (problem) {
        case RegionProblem::None:
            return {};
        case RegionProblem::NoLinework:
            return "Hier ist nichts gezeichnet.";
        case RegionProblem::NotClosed:
            return "Um diesen Punkt liegt keine geschlossene Umrandung.";
        case RegionProblem::TooMuchWork:
            return "Die Zeichnung hat zu viele Linien, um ihre Flächen zu bestimmen.";
        case RegionProblem::Interrupted:
            return "Die Flächenbestimmung wurde abgebrochen.";
        case RegionProblem::GeometryFailed:
            return "Die Flächen dieser Zeichnung lassen sich nicht bestimmen.";
    }
    return {};
}

RegionResult regionAround(const ElementStore& store, GeometryPoint at,
                          const ElementLocator* locator) {
    // When the caller gives no locator, one is built here and kept for every window the loop
    // tries.
    GeosContext geos;
    const std::optional<GeometryBox> extents = drawingExtentsOf(store);
    std::optional<BoxListLocator> ownLocator;
    if (!locator) {
        locator = &ownLocator.emplace(store);
    }
    // A store without extents is worked in one piece, with no window.
    if (!extents) {
        return regionInWindow(geos.h, store, at, std::nullopt, *locator);
    }
    // The first look takes in about kFirstLookElements elements where they are spread evenly,
    // and at most a fiftieth of the drawing's size.
    const double w = extents->xmax - extents->xmin, hgt = extents->ymax - extents->ymin;
    const double size = std::max(w, hgt);
    const double perElement = std::max(w, size * 1e-3) * std::max(hgt, size * 1e-3) /
                              static_cast<double>(std::max<std::size_t>(store.elementCount(), 1));
    // For example, extents 100 × 50 with 1000 elements: perElement = 100 × 50 / 1000 = 5, and 0.5
    // × sqrt(256 × 5) ≈ 17.9. That is capped at 100 × 0.02 = 2, so the first window is 4 × 4. The
    // 1e-9 keeps the doubling from starting at zero.
    double half = std::max(std::min(size * 0.02, 0.5 * std::sqrt(kFirstLookElements * perElement)),
                           1e-9);
    // The half side doubles each try, so a window finally covers the extents and sets
    // `everything`, which always returns.
    for (;;) {
        const GeometryBox window{at.x - half, at.y - half, at.x + half, at.y + half};
        const bool everything = window.xmin <= extents->xmin && window.ymin <= extents->ymin &&
                                window.xmax >= extents->xmax && window.ymax >= extents->ymax;
        RegionResult r = regionInWindow(geos.h, store, at,
                                        everything ? std::nullopt : std::optional(window),
                                        *locator);
        // A region that stays clear of the window's edges is bounded by what the window holds:
        // whatever could cut it has linework inside it, and so inside the window.
        if (everything || (r.region && strictlyInside(r.region->box, window))) {
            const bool offTheDrawing = at.x < extents->xmin || at.x > extents->xmax ||
                                       at.y < extents->ymin || at.y > extents->ymax;
            // NotClosed is reported only for a point inside the extents.
            if (r.problem == RegionProblem::NotClosed && offTheDrawing) {
                r.problem = RegionProblem::NoLinework;  // a click beside the drawing
            }
            return r;
        }
        half *= 2.0;
    }
}

std::optional<Region> regionOfPoints(const std::vector<GeometryPoint>& points) {
    // Fewer than three points enclose nothing.
    if (points.size() < 3) {
        return std::nullopt;
    }
    Region region;
    region.outer = points;
    region.outer.push_back(points.front());
    // Twice the signed area by the shoelace sum. For example, (0,0), (4,0), (4,3) give 12, so area
    // 6 and perimeter 4 + 3 + 5 = 12. The absolute value accepts either winding.
    double twice = 0.0;
    for (std::size_t i = 0; i + 1 < region.outer.size(); ++i) {
        const GeometryPoint& p = region.outer[i];
        const GeometryPoint& q = region.outer[i + 1];
        twice += p.x * q.y - q.x * p.y;
        region.perimeter += std::hypot(q.x - p.x, q.y - p.y);
    }
    region.area = std::abs(0.5 * twice);
    region.box = boxOf(region.outer);
    return region;
}

}  // namespace planora
