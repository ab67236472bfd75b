// The measuring tools: angles, areas of picked points and of regions (added and taken off),
// lengths along paths, labels and their clipboard text.
#include <gtest/gtest.h>

#include <cmath>

#include "measure_tool.h"

namespace planora {
namespace {

TEST(MeasureTool, RoomLessItsShaftIsAddedAndTakenOffInOneTotal) {
    ElementStore s;
    s.createElementStore(8);
    s.addRectangle(5, 5, 10, 10, 0, 0, 1, 0);
    s.addRectangle(2, 2, 2, 2, 0, 0, 1, 0);  // a shaft standing in the room
    MeasureTool tool;
    tool.setUnits(100, LengthUnit::Metre, 2);
    tool.setKind(MeasureToolKind::AreaByClick);
    EXPECT_EQ(tool.click(s, {8, 8}), "Fläche: 96,00 m², Umfang: 40,00 m");
    // The shaft was already left out; adding it back gives the whole square.
    EXPECT_EQ(tool.click(s, {2, 2}), "Fläche: 100,00 m² (2 Bereiche)");
    tool.finish();
    tool.click(s, {8, 8});
    tool.setSubtracting(true);
    EXPECT_EQ(tool.click(s, {2, 2}), "Fläche: 92,00 m² (2 Bereiche)");
    tool.finish();
    ASSERT_EQ(tool.labels().size(), 2u);
    EXPECT_EQ(tool.clipboardText(),
              "Fläche: 100,00 m² (2 Bereiche)\nFläche: 92,00 m² (2 Bereiche)\n");
    // A click on empty paper measures nothing and says why.
    EXPECT_EQ(tool.click(s, {50, 50}), "Hier ist nichts gezeichnet.");
    EXPECT_EQ(tool.labels().size(), 2u);
    tool.clear();
    EXPECT_TRUE(tool.labels().empty());
}

TEST(MeasureTool, PickedPointsAnglesAndPathsInTheChosenUnit) {
    ElementStore s;
    MeasureTool tool;
    tool.setUnits(50, LengthUnit::Centimetre, 1);  // a unit is 50 cm
    tool.setKind(MeasureToolKind::AreaByPoints);
    tool.click(s, {0, 0});
    tool.click(s, {4, 0});
    tool.click(s, {4, 3});
    EXPECT_EQ(tool.finish(), "Fläche: 15000,0 cm², Umfang: 600,0 cm");
    tool.click(s, {0, 0});
    tool.click(s, {1, 0});
    EXPECT_EQ(tool.finish(), "Für eine Fläche sind mindestens drei Punkte nötig.");
    tool.setKind(MeasureToolKind::Angle);
    tool.click(s, {2, 0});
    tool.click(s, {0, 0});
    EXPECT_EQ(tool.click(s, {1, 1}), "Winkel: 45,0°");
    tool.setKind(MeasureToolKind::Length);
    tool.click(s, {0, 0});
    tool.click(s, {3, 4});
    tool.click(s, {3, 6});
    EXPECT_EQ(tool.finish(), "Länge: 350,0 cm");
    EXPECT_EQ(tool.labels().size(), 3u);
}

TEST(MeasureTool, AngleOfTwoPickedLinesWrongOrRefusedWhenParallel) {
    ElementStore s;
    s.createElementStore(8);
    s.addLine(0, 0, 10, 0, 0, 1, 0);  // along the x axis
    // Rising at 30 degrees on a ray from the origin, away from the first line.
    const double c = std::cos(30.0 * 3.141592653589793 / 180.0), n = 0.5;
    s.addLine(20 * c, 20 * n, 30 * c, 30 * n, 0, 1, 0);
    s.addLine(0, 3, 10, 3, 0, 1, 0);  // parallel to the first
    s.addCircle(40, 40, 2, 0, 1, 0);
    MeasureTool tool;
    tool.setUnits(100, LengthUnit::Metre, 2);
    tool.setKind(MeasureToolKind::AngleOfLines);
    tool.setPickReach(0.2);
    EXPECT_EQ(tool.click(s, {40, 42.05}), "Hier liegt keine gerade Linie.");
    EXPECT_EQ(tool.click(s, {5, 0.1}), "Zweite Linie klicken.");
    EXPECT_EQ(tool.click(s, {6, 0.05}), "Das ist dieselbe Linie; bitte eine zweite Linie klicken.");
    // The parallel line is refused and the first line stays picked.
    EXPECT_NE(tool.click(s, {5, 2.9}).find("parallel"), std::string::npos);
    EXPECT_TRUE(tool.labels().empty());
    // The lines need not touch: the angle is where their extensions meet, at the origin.
    const std::string text = tool.click(s, {25 * c, 25 * n + 0.05});
    EXPECT_EQ(text, "Winkel: 30,00°, Nebenwinkel: 150,00°");
    ASSERT_EQ(tool.labels().size(), 1u);
    EXPECT_NEAR(tool.labels()[0].at.x, 0.0, 1e-9);
    EXPECT_NEAR(tool.labels()[0].at.y, 0.0, 1e-9);
    EXPECT_EQ(tool.clipboardText(), text + "\n");
    EXPECT_TRUE(tool.pendingPoints().empty());
}

}  // namespace
}  // namespace planora
