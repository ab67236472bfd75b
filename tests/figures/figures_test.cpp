// The figures of each element kind: what every output draws, so a fault here shows everywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "figures.h"

namespace planora {
namespace {

// Records what an element gives, in the order given.
struct Recorder final : FigureSink {
    // All calls are logged here in the order they came. The corners of every outline go into a
    // single list, so a rectangle's four corners are followed by a hexagon's six.
    std::vector<std::string> kinds;
    std::vector<GeometryPoint> corners;
    std::vector<ArcFigure> arcs;
    std::vector<TextFigure> texts;
    // A line records only its kind, since these tests check lines only by count.
    void line(double, double, double, double) override { kinds.push_back("line"); }
    void outline(const OutlineFigure& o) override {
        kinds.push_back("outline");
        o.forEachCorner([&](double x, double y) { corners.push_back({x, y}); });
    }
    void circle(const CircleFigure&) override { kinds.push_back("circle"); }
    void arc(const ArcFigure& a) override {
        kinds.push_back("arc");
        arcs.push_back(a);
    }
    void text(const TextFigure& t) override {
        kinds.push_back("text");
        texts.push_back(t);
    }
    void area(const AreaFigure&) override { kinds.push_back("area"); }
};

// Runs emitFigures on each element, in store order, into one recorder, so the kinds list shows
// which elements gave figures and in what order.
Recorder figuresOf(const ElementStore& store) {
    Recorder r;
    for (const Element& e : store.elements()) {
        emitFigures(store, e, r);
    }
    return r;
}

// Every element but the last has a NaN or infinite value, or a corner count of 0 or kMostCorners +
// 1. Only the last should draw.
TEST(Figures, BrokenRecordsAndImpossibleCornerCountsGiveNoFigure) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ElementStore s;
    s.createElementStore(16);
    s.addLine(0, 0, nan, 1, 0, 1, 0);
    s.addCircle(inf, 0, 1, 0, 1, 0);
    s.addArc(0, 0, 1, nan, 90, 0, 1, 0);
    s.addText(0, 0, "x", nan, 1, 1, 0, 1, 0);
    s.addRegularPolygon(0, 0, 1, 0, 0, 0, 1, 0);
    s.addRegularPolygon(0, 0, 1, 0, kMostCorners + 1, 0, 1, 0);
    s.polygonBuilder(ElementStore::PolygonStep::Begin, 3, 0, 0, 1, 0);
    s.polygonBuilder(ElementStore::PolygonStep::Point, 0, 0, 0, 1, 0);
    // A single NaN point removes the whole polygon, not just that point.
    s.polygonBuilder(ElementStore::PolygonStep::Point, nan, 0, 0, 1, 0);
    s.polygonBuilder(ElementStore::PolygonStep::Point, 1, 1, 0, 1, 0);
    s.polygonBuilder(ElementStore::PolygonStep::Finish, 0, 0, 0, 1, 0);
    // The largest corner count still draws.
    s.addRegularPolygon(0, 0, 1, 0, kMostCorners, 0, 1, 0);
    // The one outline comes from the last regular polygon, so the corner list holds exactly
    // kMostCorners corners.
    const Recorder r = figuresOf(s);
    ASSERT_EQ(r.kinds, std::vector<std::string>{"outline"});
    EXPECT_EQ(r.corners.size(), static_cast<std::size_t>(kMostCorners));
}

TEST(Figures, OutlineCornersAreTheTrueCornersOfTurnedRectanglesAndRegularPolygons) {
    ElementStore s;
    s.createElementStore(4);
    // The rectangle's corners come first, at indices 0 to 3; the hexagon's follow at 4 to 9.
    s.addRectangle(10, 20, 6, 2, 30, 0, 1, 0);  // 6 wide, 2 high, turned by 30 degrees
    s.addRegularPolygon(-5, 5, 3, 90, 6, 0, 1, 0);
    const Recorder r = figuresOf(s);
    ASSERT_EQ(r.corners.size(), 10u);
    auto dist = [](GeometryPoint a, GeometryPoint b) { return std::hypot(a.x - b.x, a.y - b.y); };
    // Sides alternate 6 and 2; the centre is the mean; the first side runs along 30 degrees.
    EXPECT_NEAR(dist(r.corners[0], r.corners[1]), 6.0, 1e-12);
    EXPECT_NEAR(dist(r.corners[1], r.corners[2]), 2.0, 1e-12);
    // The diagonal of a 6 × 2 rectangle is √40 ≈ 6.325. This holds only if the corners form a true
    // rectangle and not a sheared one.
    EXPECT_NEAR(dist(r.corners[0], r.corners[2]), std::hypot(6.0, 2.0), 1e-12);
    EXPECT_NEAR((r.corners[0].x + r.corners[2].x) / 2, 10.0, 1e-12);
    EXPECT_NEAR((r.corners[1].y + r.corners[3].y) / 2, 20.0, 1e-12);
    EXPECT_NEAR(std::atan2(r.corners[1].y - r.corners[0].y, r.corners[1].x - r.corners[0].x),
                figureRadians(30), 1e-12);
    // The hexagon: every corner on the circle, the first straight above the centre, sides equal.
    for (int k = 4; k < 10; ++k) {
        EXPECT_NEAR(dist(r.corners[k], {-5, 5}), 3.0, 1e-12);
        // 4 + (k - 3) % 6 is the next corner round the hexagon: k = 4 gives 5, and k = 9 wraps
        // back to 4.
        EXPECT_NEAR(dist(r.corners[k], r.corners[4 + (k - 3) % 6]), 3.0, 1e-12);
    }
    // At 90 degrees the first corner lies a radius above the centre: (-5, 5 + 3) = (-5, 8).
    EXPECT_NEAR(r.corners[4].x, -5.0, 1e-12);
    EXPECT_NEAR(r.corners[4].y, 8.0, 1e-12);
}

TEST(Figures, ArcEndsAndTextBaseFollowTheAngles) {
    ElementStore s;
    s.createElementStore(4);
    // Centre (1, 2) with radius 2: the arc starts at 90 degrees at (1, 4) and ends at 180 degrees
    // at (-1, 2).
    s.addArc(1, 2, 2, 90, 180, 0, 1, 0);
    s.addText(3, 4, "Küche", 90, 1.5, 1, 0, 1, 0);  // base point (3, 4), letter height 1.5
    const Recorder r = figuresOf(s);
    ASSERT_EQ(r.arcs.size(), 1u);
    EXPECT_NEAR(arcStartPoint(r.arcs[0]).x, 1.0, 1e-12);
    EXPECT_NEAR(arcStartPoint(r.arcs[0]).y, 4.0, 1e-12);
    EXPECT_NEAR(arcEndPoint(r.arcs[0]).x, -1.0, 1e-12);
    EXPECT_NEAR(arcEndPoint(r.arcs[0]).y, 2.0, 1e-12);
    EXPECT_EQ(arcSpan(90, 180), 90.0);
    // The span is measured counter-clockwise from start to end, so 180 to 90 wraps round to 270. A
    // span beyond a full turn, such as 0 to 720, is capped at 360.
    EXPECT_EQ(arcSpan(180, 90), 270.0);
    EXPECT_EQ(arcSpan(0, 720), 360.0);
    ASSERT_EQ(r.texts.size(), 1u);
    // addText stores an anchor moved above the base point, and textBasePoint takes that move back
    // to give (3, 4).
    const GeometryPoint base = textBasePoint(r.texts[0]);
    EXPECT_NEAR(base.x, 3.0, 1e-12);
    EXPECT_NEAR(base.y, 4.0, 1e-12);
    EXPECT_EQ(r.texts[0].bytes, "Küche");
}

}  // namespace
}  // namespace planora
