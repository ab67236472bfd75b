// Closed regions and their exact areas: rooms of separate walls, holes, circles and arcs.
#include <gtest/gtest.h>

#include <cmath>

#include "regions.h"

namespace planora {
namespace {

constexpr double kPi = 3.141592653589793;

// The tolerance is a billionth of the expected value, so the 800000 area and the small ones get
// the same relative check.
void expectRelative(double actual, double expected) {
    EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-9) << "expected " << expected;
}

TEST(Regions, RoomOfSeparateWallsThatCrossAndOverhangHasItsExactArea) {
    ElementStore s;
    s.createElementStore(16);
    // A 5 x 4 room whose walls run past the corners; one wall drawn twice, one in two pieces.
    s.addLine(-1, 0, 6, 0, 0, 1, 0);
    s.addLine(-1, 0, 6, 0, 0, 1, 0);
    s.addLine(5, -1, 5, 2, 0, 1, 0);
    s.addLine(5, 2, 5, 5, 0, 1, 0);
    s.addLine(6, 4, -1, 4, 0, 1, 0);
    s.addLine(0, 5, 0, -1, 0, 1, 0);
    // (2, 2) lies in the 5 by 4 box that the four wall lines cut out. The overhangs, the doubled
    // bottom wall and the split right wall must still leave area 20 and perimeter 2·(5 + 4) = 18.
    const RegionResult r = regionAround(s, {2, 2});
    ASSERT_TRUE(r.region) << regionProblemText(r.problem);
    expectRelative(r.region->area, 20.0);
    expectRelative(r.region->perimeter, 18.0);
}

TEST(Regions, CirclesAndArcsCountWithTheirTrueCurvesNotTheirFlattening) {
    ElementStore s;
    s.createElementStore(16);
    s.addCircle(10, 10, 3, 0, 1, 0);
    // A half disc: a diameter closing an arc of half a turn.
    s.addArc(30, 0, 2, 0, 180, 0, 1, 0);
    s.addLine(28, 0, 32, 0, 0, 1, 0);
    // A circle cut by a chord one unit above its centre.
    s.addCircle(60, 0, 2, 0, 1, 0);
    s.addLine(57, 1, 63, 1, 0, 1, 0);
    const RegionResult circle = regionAround(s, {10.5, 10});
    ASSERT_TRUE(circle.region);
    expectRelative(circle.region->area, kPi * 9.0);
    expectRelative(circle.region->perimeter, 2 * kPi * 3.0);
    const RegionResult half = regionAround(s, {30, 1});
    ASSERT_TRUE(half.region);
    // Half of a radius-2 disc has area π·4/2 = 2π. Its perimeter is the half circumference 2π plus
    // the diameter 4.
    expectRelative(half.region->area, 2 * kPi);
    expectRelative(half.region->perimeter, 2 * kPi + 4.0);
    const RegionResult cap = regionAround(s, {60, 1.5});
    ASSERT_TRUE(cap.region);
    // The cap above a chord at d = 1 in a circle of r = 2 has area r²·acos(d/r) − d·√(r² − d²) =
    // 4·acos(0.5) − √3.
    expectRelative(cap.region->area, 4 * std::acos(0.5) - std::sqrt(3.0));
    const RegionResult rest = regionAround(s, {60, -1});
    ASSERT_TRUE(rest.region);
    // (60, −1) lies below the chord, in the rest of the disc: 4π less the cap.
    expectRelative(rest.region->area, 4 * kPi - (4 * std::acos(0.5) - std::sqrt(3.0)));
}

TEST(Regions, IslandsAreHolesOfTheRoomAndRegionsOfTheirOwn) {
    ElementStore s;
    s.createElementStore(16);
    s.addRectangle(5, 5, 10, 10, 0, 0, 1, 0);   // the room
    s.addRectangle(3, 3, 1, 2, 0, 0, 1, 0);     // a shaft standing free in it
    s.addCircle(7, 7, 1, 0, 1, 0);              // a round column
    const RegionResult room = regionAround(s, {8, 2});
    ASSERT_TRUE(room.region);
    expectRelative(room.region->area, 100.0 - 2.0 - kPi);
    // The two holes come off the area, 100 − 1·2 − π·1², but their outlines do not add to the
    // perimeter, which stays 4 × 10.
    expectRelative(room.region->perimeter, 40.0);
    EXPECT_EQ(room.region->holes.size(), 2u);
    const RegionResult shaft = regionAround(s, {3, 3});
    ASSERT_TRUE(shaft.region);
    // A click inside the shaft gives the shaft itself, 1 × 2, not the room around it.
    expectRelative(shaft.region->area, 2.0);
}

TEST(Regions, PointsOutsideAnyClosedOutlineAreRefusedWithAReason) {
    ElementStore s;
    s.createElementStore(16);
    s.addLine(0, 0, 10, 0, 0, 1, 0);
    s.addLine(10, 0, 10, 10, 0, 1, 0);
    s.addLine(10, 10, 0, 10, 0, 1, 0);  // open on the left
    // The three lines leave the left side open, so nothing encloses (5, 5).
    const RegionResult open = regionAround(s, {5, 5});
    EXPECT_FALSE(open.region);
    EXPECT_EQ(open.problem, RegionProblem::NotClosed);
    EXPECT_FALSE(regionProblemText(open.problem).empty());
    ElementStore empty;
    empty.createElementStore(1);
    // A store with no elements gives NoLinework, a reason apart from NotClosed.
    EXPECT_EQ(regionAround(empty, {0, 0}).problem, RegionProblem::NoLinework);
}

TEST(Regions, HiddenLayersBoundNothing) {
    DrawingModel m;
    m.store.createElementStore(8);
    m.store.addRectangle(0, 0, 4, 4, 0, 0, 1, 0);
    m.store.addLine(0, -2, 0, 2, 5, 1, 0);  // splits the square, on layer 5
    m.setLayerVisible(5, false);
    // With layer 5 hidden the splitting line bounds nothing, so (1, 0) gets the whole 4 × 4
    // square, not a half of 8.
    const RegionResult r = regionAround(m.store, {1, 0});
    ASSERT_TRUE(r.region);
    expectRelative(r.region->area, 16.0);
}

TEST(Regions, LargeRoomsInLargeDrawingsAreFoundBeyondTheFirstLook) {
    ElementStore s;
    s.createElementStore(8);
    s.addRectangle(0, 0, 1000, 800, 0, 0, 1, 0);
    // Two tiny lines about 5000 out on each side make the drawing some 10000 units across, far
    // larger than the 1000 by 800 room, which must still be found.
    s.addLine(-5000, -5000, -4999, -4999, 0, 1, 0);
    s.addLine(5000, 5000, 4999, 4999, 0, 1, 0);
    const RegionResult r = regionAround(s, {1, 1});
    ASSERT_TRUE(r.region) << regionProblemText(r.problem);
    expectRelative(r.region->area, 800000.0);
}

TEST(Regions, RoomsAreNamedByTheLargestTextInsideAndTextsInHolesNameTheHole) {
    ElementStore s;
    s.createElementStore(16);
    s.addRectangle(5, 5, 10, 10, 0, 0, 1, 0);
    s.addLine(5, 0, 5, 10, 0, 1, 0);  // splits it into two rooms of 50
    s.addRectangle(2, 8, 1, 1, 0, 0, 1, 0);  // a shaft in the left room
    s.addText(1, 1, "Bad", 0, 0.3, 1, 2, 1, 0);
    s.addText(1, 3, "Kind", 0, 0.5, 1, 2, 1, 0);
    s.addText(7, 3, "Flur", 0, 0.5, 1, 3, 1, 0);
    s.addText(1.9, 7.9, "S", 0, 0.05, 1, 4, 1, 0);
    s.addText(40, 40, "outside", 0, 0.5, 1, 4, 1, 0);
    // The line at x = 5 halves the 10 by 10 square, and the left half holds the 1 by 1 shaft. The
    // text at (40, 40) lies in no outline and names nothing.
    const RoomsResult r = findRooms(s);
    ASSERT_EQ(r.problem, RegionProblem::None);
    ASSERT_EQ(r.rooms.size(), 3u);
    // Kind, 0.5 high, beats Bad, 0.3 high, as the name. Both texts stay with the room, which takes
    // layer 2 from them and measures 50 − 1 = 49.
    EXPECT_EQ(r.rooms[0].name, "Kind");
    EXPECT_EQ(r.rooms[0].textElements.size(), 2u);
    expectRelative(r.rooms[0].region.area, 49.0);
    EXPECT_EQ(r.rooms[0].layer, 2);
    EXPECT_EQ(r.rooms[1].name, "Flur");
    expectRelative(r.rooms[1].region.area, 50.0);
    // S stands inside the shaft, so it names the shaft, not the left room.
    EXPECT_EQ(r.rooms[2].name, "S");
    expectRelative(r.rooms[2].region.area, 1.0);
}

TEST(Regions, FramesRoundNamesAndBoxesOfMeasuresAreNotRooms) {
    ElementStore s;
    s.createElementStore(16);
    s.addRectangle(5, 5, 10, 10, 0, 0, 1, 0);
    s.addCircle(5, 5.1, 1.2, 0, 1, 0);             // the frame round the name
    s.addText(4, 5, "Wohnen", 0, 0.35, 1, 2, 1, 0);  // base point inside the frame
    s.addRectangle(30, 5, 3, 1, 0, 0, 1, 0);       // a dimension's box round its number
    s.addText(29, 4.8, "10,00", 0, 0.3, 1, 6, 1, 0);
    const RoomsResult r = findRooms(s);
    // Neither the circle nor the small box becomes a room. The one room is the square, named by
    // the text inside its circular hole.
    ASSERT_EQ(r.rooms.size(), 1u);
    EXPECT_EQ(r.rooms[0].name, "Wohnen");
    // The frame still counts as a hole: 100 − π·1.2² = 100 − 1.44π.
    expectRelative(r.rooms[0].region.area, 100.0 - kPi * 1.44);
}

TEST(Regions, RoomsOfTooMuchLineworkOrAStoppedRunAreRefused) {
    ElementStore s;
    s.createElementStore(kMostRoomSegments + 2);
    // kMostRoomSegments + 1 separate half-unit lines, 1000 to a row, together with a text to name
    // a room, must be refused as TooMuchWork.
    for (std::size_t i = 0; i <= kMostRoomSegments; ++i) {
        const double x = static_cast<double>(i % 1000), y = static_cast<double>(i / 1000);
        s.addLine(x, y, x + 0.5, y, 0, 1, 0);
    }
    s.addText(0.2, 0.2, "R", 0, 0.1, 1, 0, 1, 0);
    EXPECT_EQ(findRooms(s).problem, RegionProblem::TooMuchWork);
    ElementStore small;
    small.createElementStore(4);
    small.addRectangle(0, 0, 2, 2, 0, 0, 1, 0);
    small.addText(0, 0, "R", 0, 0.1, 1, 0, 1, 0);
    // A check that always answers false ends the run as Interrupted, even for this single 2 by 2
    // room.
    EXPECT_EQ(findRooms(small, [] { return false; }).problem, RegionProblem::Interrupted);
}

TEST(Regions, PickedPointsCloseOnTheFirst) {
    const auto r = regionOfPoints({{0, 0}, {4, 0}, {4, 3}});
    ASSERT_TRUE(r);
    expectRelative(r->area, 6.0);
    // The edge from (4, 3) back to the first point counts, giving 4 + 3 + 5 = 12, and the
    // triangle's area is 4·3/2 = 6.
    expectRelative(r->perimeter, 12.0);
    EXPECT_FALSE(regionOfPoints({{0, 0}, {1, 1}}));
}

}  // namespace
}  // namespace planora
