// What the inspect panel shows of an element, and which element a click picks.
#include <gtest/gtest.h>

#include <cmath>

#include "element_measures.h"

namespace planora {
namespace {

constexpr double kPi = 3.141592653589793;

// Each expected value follows from the arguments: the 3-by-4 line is 5 long; the circle of radius
// 2 has circumference 2π·2 = 4π and area π·2² = 4π; the arc from 90 to 180 is a quarter turn of
// radius 2, so it is π long.
TEST(ElementMeasures, EachKindReportsItsOwnMeasures) {
    ElementStore s;
    s.createElementStore(8);
    s.addLine(0, 0, 3, 4, 0, 1, 0);
    s.addCircle(0, 0, -2, 0, 1, 0);  // a negative radius is the same circle
    s.addArc(0, 0, 2, 90, 180, 0, 1, 0);
    s.addRectangle(0, 0, 4, 3, 30, 0, 1, 0);
    s.addRegularPolygon(0, 0, 1, 0, 6, 0, 1, 0);
    s.addText(1, 2, "Küche", 45, 0.5, 1, 0, 1, 0);
    const auto& e = s.elements();
    EXPECT_DOUBLE_EQ(*measureElement(s, e[0])->length, 5.0);
    const auto circle = *measureElement(s, e[1]);
    EXPECT_EQ(circle.kindLabel, "Kreis");
    EXPECT_DOUBLE_EQ(*circle.radius, 2.0);
    EXPECT_DOUBLE_EQ(*circle.circumference, 4 * kPi);
    EXPECT_DOUBLE_EQ(*circle.area, 4 * kPi);
    EXPECT_DOUBLE_EQ(*measureElement(s, e[2])->arcLength, kPi);
    const auto rect = *measureElement(s, e[3]);
    EXPECT_EQ(rect.kindKey, "rectangle");
    // The 4 by 3 rectangle keeps area 12 and perimeter 2·(4 + 3) = 14 even with the 30 it was
    // given after its sides.
    EXPECT_NEAR(*rect.area, 12.0, 1e-12);
    EXPECT_NEAR(*rect.perimeter, 14.0, 1e-12);
    const auto hex = *measureElement(s, e[4]);
    EXPECT_EQ(*hex.corners, 6);
    // Six equilateral triangles of side 1 give area 6·√3/4 = 1.5√3 and perimeter 6.
    EXPECT_NEAR(*hex.area, 1.5 * std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(*hex.perimeter, 6.0, 1e-12);
    const auto text = *measureElement(s, e[5]);
    EXPECT_NEAR(*text.textHeight, 0.5, 1e-12);
    EXPECT_EQ(*text.textAngle, 45.0);
    EXPECT_NEAR(text.reference.x, 1.0, 1e-12);
    EXPECT_NEAR(text.reference.y, 2.0, 1e-12);
}

// Distances from (5, 0.2) are 0.2 to both lines and 3 − 0.2 − 2 = 0.8 to the circle. The arc's
// ends are (25, 0) and (20, 5), so from (15, 0.1), outside its quarter, the nearer end gives
// hypot(5, 4.9).
TEST(ElementMeasures, NearestFirstAndOnTiesTheOneDrawnOnTop) {
    ElementStore s;
    s.createElementStore(8);
    s.addLine(0, 0, 10, 0, 0, 1, 0);    // 0: under
    s.addLine(0, 0, 10, 0, 0, 2, 0);    // 1: the same line drawn over it
    s.addCircle(5, 3, 2, 0, 1, 0);      // 2: 0.8 from the pick
    s.addArc(20, 0, 5, 0, 90, 0, 1, 0);  // 3: far, and the pick lies outside its span
    const auto picked = pickElements(s, {5, 0.2}, 1.0);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0].element, 1u);
    EXPECT_EQ(picked[1].element, 0u);
    EXPECT_EQ(picked[2].element, 2u);
    EXPECT_NEAR(picked[2].distance, 0.8, 1e-12);
    // At equal distances too the later element comes first.
    const auto tie = pickElements(s, {5, 0.5}, 1.0);
    // From (5, 0.5) the two lines and the circle are all 0.5 away, and the circle, added last,
    // comes first.
    ASSERT_EQ(tie.size(), 3u);
    EXPECT_EQ(tie[0].element, 2u);
    // Outside an arc's span the distance is to its nearer end, not to its circle.
    EXPECT_NEAR(*distanceToElement(s, s.elements()[3], {15, 0.1}), std::hypot(5.0, 4.9),
                1e-9);
    EXPECT_TRUE(pickElements(s, {50, 50}, 1.0).empty());
}

TEST(ElementMeasures, TextsAndAreasArePickedAnywhereInside) {
    ElementStore s;
    s.createElementStore(8);
    s.addText(0, 0, "Wohnzimmer", 0, 1.0, 1, 0, 1, 0);
    // Begin, then one Point step for each of the four corners, then Finish build element 1, the
    // square from (20, 0) to (30, 10).
    s.polygonBuilder(ElementStore::PolygonStep::Begin, 4, 0, 0, 1, 0);
    for (auto [x, y] : {std::pair{20.0, 0.0}, {30.0, 0.0}, {30.0, 10.0}, {20.0, 10.0}}) {
        s.polygonBuilder(ElementStore::PolygonStep::Point, x, y, 0, 1, 0);
    }
    s.polygonBuilder(ElementStore::PolygonStep::Finish, 0, 0, 0, 1, 0);
    EXPECT_EQ(*distanceToElement(s, s.elements()[0], {2, 0.5}), 0.0);
    EXPECT_EQ(*distanceToElement(s, s.elements()[1], {25, 5}), 0.0);
    // (35, 5) is 5 from the square's side at x = 30.
    EXPECT_GT(*distanceToElement(s, s.elements()[1], {35, 5}), 4.9);
}

TEST(ElementMeasures, GermanNumbersHaveACommaAndNoNegativeZero) {
    EXPECT_EQ(germanNumber(12.5, 2), "12,50");
    EXPECT_EQ(germanNumber(-0.001, 2), "0,00");
    EXPECT_EQ(germanNumber(-1.5, 1), "-1,5");
    // Real metres are units × scale / 100, so 10 units at 100 give 10 m and at 50 give 5 m. Areas
    // take the square: 4 × (200/100)² = 16 m².
    EXPECT_DOUBLE_EQ(realLengthMetres(10, 100), 10.0);
    EXPECT_DOUBLE_EQ(realLengthMetres(10, 50), 5.0);
    EXPECT_DOUBLE_EQ(realAreaSquareMetres(4, 200), 16.0);
}

}  // namespace
}  // namespace planora
