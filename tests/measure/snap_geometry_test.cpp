// Midpoints, real intersections, nearest points and angles of the measuring tools.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "snap_geometry.h"

namespace planora {
namespace {

std::vector<std::uint32_t> all(const ElementStore& s) {
    std::vector<std::uint32_t> v(s.elementCount());
    std::iota(v.begin(), v.end(), 0u);
    return v;
}

void expectAt(const std::optional<SnapResult>& r, double x, double y, SnapKind kind) {
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->at.x, x, 1e-12);
    EXPECT_NEAR(r->at.y, y, 1e-12);
    EXPECT_EQ(r->kind, kind);
}

TEST(SnapGeometry, EachKindSnapsToItsOwnPointsNotToTheEndPoints) {
    ElementStore s;
    s.createElementStore(8);
    s.addLine(0, 0, 4, 4, 0, 1, 0);
    s.addLine(0, 4, 6, -2, 0, 1, 0);  // crosses the first at (2, 2)
    s.addCircle(10, 0, 2, 0, 1, 0);
    s.addLine(7, 1, 13, 1, 0, 1, 0);  // cuts the circle at x = 10 +- sqrt(3)
    const auto v = all(s);
    expectAt(snapNear(s, v, {1.9, 2.3}, 1.0, SnapKind::Intersection), 2, 2,
             SnapKind::Intersection);
    expectAt(snapNear(s, v, {1.4, 1.2}, 1.0, SnapKind::MidPoint), 2, 2, SnapKind::MidPoint);
    expectAt(snapNear(s, v, {11.6, 1.2}, 1.0, SnapKind::Intersection), 10 + std::sqrt(3.0), 1,
             SnapKind::Intersection);
    expectAt(snapNear(s, v, {3, 2.5}, 2.0, SnapKind::Nearest), 2.75, 2.75, SnapKind::Nearest);
    expectAt(snapNear(s, v, {10.5, 0.2}, 1.0, SnapKind::Centre), 10, 0, SnapKind::Centre);
    expectAt(snapNear(s, v, {3.8, 4.1}, 1.0, SnapKind::EndPoint), 4, 4, SnapKind::EndPoint);
    // Nothing of the kind within the radius: no snap.
    EXPECT_FALSE(snapNear(s, v, {3.8, 4.1}, 1.0, SnapKind::Intersection));
    EXPECT_FALSE(snapNear(s, v, {30, 30}, 1.0, SnapKind::Nearest));
}

TEST(SnapGeometry, ArcsOnlyCrossWhereTheyAreDrawn) {
    ElementStore s;
    s.createElementStore(4);
    s.addArc(0, 0, 2, 0, 90, 0, 1, 0);  // the upper right quarter
    s.addLine(-3, 1, 3, 1, 0, 1, 0);    // meets the circle at x = +-sqrt(3), the arc only at +
    const auto v = all(s);
    expectAt(snapNear(s, v, {1.6, 1.1}, 0.5, SnapKind::Intersection), std::sqrt(3.0), 1,
             SnapKind::Intersection);
    EXPECT_FALSE(snapNear(s, v, {-1.6, 1.1}, 0.5, SnapKind::Intersection));
    expectAt(snapNear(s, v, {1.5, 1.5}, 0.5, SnapKind::MidPoint), std::sqrt(2.0), std::sqrt(2.0),
             SnapKind::MidPoint);
}

TEST(SnapGeometry, AnglesAtKnownSlopes) {
    EXPECT_NEAR(*angleBetweenLines({0, 0}, {1, 0}, {0, 0}, {1, 1}), 45.0, 1e-12);
    EXPECT_NEAR(*angleBetweenLines({0, 0}, {1, 0}, {0, 0}, {std::sqrt(3.0), 1}), 30.0, 1e-12);
    EXPECT_NEAR(*angleAtVertex({1, 0}, {0, 0}, {-1, 0}), 180.0, 1e-12);
    EXPECT_NEAR(*angleAtVertex({0, 1}, {0, 0}, {1, 0}), 90.0, 1e-12);
    EXPECT_FALSE(angleBetweenLines({0, 0}, {0, 0}, {0, 0}, {1, 1}));
}

TEST(SnapGeometry, HoverLosesCornersToTheNearestPointOrMixesUpTheKinds) {
    ElementStore s;
    s.createElementStore(8);
    s.addLine(0, 0, 10, 0, 0, 1, 0);
    s.addLine(10, 0, 10, 10, 0, 1, 0);
    s.addLine(2, -3, 2, 5, 0, 1, 0);  // crosses the first at (2, 0)
    const auto v = all(s);
    const SnapKinds every = snapBit(SnapKind::EndPoint) | snapBit(SnapKind::MidPoint) |
                            snapBit(SnapKind::Centre) | snapBit(SnapKind::Intersection) |
                            snapBit(SnapKind::Nearest);
    // Right on the line near the corner: the corner (an end point before a crossing), though the
    // line lies nearer.
    expectAt(snapNearAny(s, v, {9.7, 0.01}, 0.5, every), 10, 0, SnapKind::EndPoint);
    // The nearest of the points of their own: the crossing beats the midpoint farther off.
    expectAt(snapNearAny(s, v, {2.3, 0.1}, 0.5, every), 2, 0, SnapKind::Intersection);
    expectAt(snapNearAny(s, v, {4.8, 0.1}, 0.5, every), 5, 0, SnapKind::MidPoint);
    // Away from every point: the nearest point on the line.
    expectAt(snapNearAny(s, v, {7.0, 0.2}, 0.5, every), 7, 0, SnapKind::Nearest);
    // Kinds switched off are not offered.
    expectAt(snapNearAny(s, v, {4.8, 0.1}, 0.5, snapBit(SnapKind::Nearest)), 4.8, 0,
             SnapKind::Nearest);
    EXPECT_FALSE(snapNearAny(s, v, {2.3, 0.1}, 0.5, snapBit(SnapKind::MidPoint)));
    EXPECT_FALSE(snapNearAny(s, v, {7.0, 0.2}, 0.5, 0));
}

}  // namespace
}  // namespace planora
