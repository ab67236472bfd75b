// The properties panel shows each measure in the chosen unit at the drawing's scale.
#include <gtest/gtest.h>

#include "element_info_panel.h"
#include "text_encoding.h"

namespace planora {
namespace {

TEST(ElementInfoPanel, MeasuresFollowTheUnitAndTheScale) {
    DrawingModel m;
    m.store.createElementStore(4);
    m.store.addLine(0, 0, 3, 4, 2, 5, 1);
    m.store.addCircle(0, 0, 2, 2, 5, 0);
    m.layers = {{2, 1, toCp1252FromUtf8("Wände")}};
    ElementInfoPanel panel;
    // The colour is read with red in the low byte, so 0x0000FF shows as #ff0000. Measures are
    // drawing units times the scale, taken as centimetres: the line from (0, 0) to (3, 4) is 5
    // long, 5 × 100 = 500 cm, so 5,000 m.
    panel.showElement(m, 0, 100, LengthUnit::Metre, 0x0000FF);
    EXPECT_EQ(panel.value(QStringLiteral("Länge")), QStringLiteral("5,000 m"));
    EXPECT_EQ(panel.value(QStringLiteral("Folie")), QStringLiteral("2 Wände"));
    EXPECT_EQ(panel.value(QStringLiteral("Stift")), QStringLiteral("5, Farbe #ff0000"));
    panel.showElement(m, 0, 50, LengthUnit::Centimetre, 0);
    // At scale 50, 5 × 50 gives 250 cm.
    EXPECT_EQ(panel.value(QStringLiteral("Länge")), QStringLiteral("250,000 cm"));
    panel.showElement(m, 1, 100, LengthUnit::Metre, 0, 1, 3);
    EXPECT_EQ(panel.value(QStringLiteral("Durchmesser")), QStringLiteral("4,000 m"));
    // Radius 2 × 100 = 200 cm = 2 m, so the area is π × 2² ≈ 12,57 m².
    EXPECT_EQ(panel.value(QStringLiteral("Fläche")), QStringLiteral("12,57 m²"));
    // A circle has no length row, so its value comes back empty.
    EXPECT_TRUE(panel.value(QStringLiteral("Länge")).isEmpty());
    panel.showElement(m, 1, 100, LengthUnit::Millimetre, 0);
    // 200 cm is 2000 mm, written with the German thousands point.
    EXPECT_EQ(panel.value(QStringLiteral("Radius")), QStringLiteral("2.000,000 mm"));
}

}  // namespace
}  // namespace planora
