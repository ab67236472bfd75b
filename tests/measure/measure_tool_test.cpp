// The measuring tools: angles, areas of picked points and of regions (added and taken off),
// lengths along paths, labels and their clipboard text.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace planora
