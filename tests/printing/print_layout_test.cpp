// Printing to scale: lengths on paper, sheet grids, overlaps, left-out sheets and calibration.
#include <gtest/gtest.h>

#include <cmath>

#include "print_layout.h"

namespace planora {
namespace {

PrintSettings a4(GeometryBox area, PrintScale scale) {
    PrintSettings s;
    s.area = area;
    s.scale = scale;
    s.drawingDenominator = 100;
    return s;
}

double printedLength(const PrintSettings& s, double x1, double x2) {
    const PrintLayoutResult r = layoutPrint(s);
    EXPECT_TRUE(r.layout) << r.error;
    const Sheet& sheet = r.layout->sheets.front();
    return toPaper(s, *r.layout, sheet, x2, 0).xMm - toPaper(s, *r.layout, sheet, x1, 0).xMm;
}

TEST(PrintLayout, LengthsOnPaperFollowTheScale) {
    const GeometryBox area{0, 0, 10, 5};
    // Drawn at 1:100, one unit is a centimetre: a line of 10 units prints 100 mm.
    EXPECT_NEAR(printedLength(a4(area, {PrintScale::Kind::AsDrawn, 0}), 0, 10), 100.0, 1e-9);
    EXPECT_NEAR(printedLength(a4(area, {PrintScale::Kind::Fixed, 100}), 0, 10), 100.0, 1e-9);
    EXPECT_NEAR(printedLength(a4(area, {PrintScale::Kind::Fixed, 200}), 0, 10), 50.0, 1e-9);
    PrintSettings fit = a4(area, {PrintScale::Kind::FitToPage, 0});
    const PrintLayoutResult r = layoutPrint(fit);
    ASSERT_TRUE(r.layout);
    EXPECT_EQ(r.layout->sheets.size(), 1u);
    EXPECT_NEAR(10 * r.layout->millimetresPerUnit, r.layout->printableWidthMm, 1e-9);
    EXPECT_EQ(r.layout->effectiveDenominator, 53);  // 100 mm drawn become 190 mm
}

TEST(PrintLayout, LargeAreasGetAGridOfOverlappingSheets) {
    PrintSettings s = a4({0, 0, 50, 30}, {PrintScale::Kind::AsDrawn, 0});  // 500 x 300 mm
    const PrintLayoutResult r = layoutPrint(s);
    ASSERT_TRUE(r.layout) << r.error;
    EXPECT_EQ(r.layout->columns, 3);
    EXPECT_EQ(r.layout->rows, 2);
    ASSERT_EQ(r.layout->sheets.size(), 6u);
    const Sheet& a1 = r.layout->sheets[0];
    const Sheet& b1 = r.layout->sheets[1];
    const Sheet& a2 = r.layout->sheets[3];
    EXPECT_EQ(a1.key, "A1");
    EXPECT_EQ(b1.key, "B1");
    EXPECT_EQ(a2.key, "A2");
    // Neighbours share a 10 mm strip: one unit of the drawing at 1:100.
    EXPECT_NEAR(a1.shows.xmax - b1.shows.xmin, 1.0, 1e-9);
    EXPECT_NEAR(a2.shows.ymax - a1.shows.ymin, 1.0, 1e-9);
    EXPECT_NEAR(a1.shows.xmin, 0.0, 1e-9);
    EXPECT_NEAR(a1.shows.ymax, 30.0, 1e-9);
    // The same drawing point in the strip lies on both sheets, 10 mm apart from their edges.
    const PaperPoint onA = toPaper(s, *r.layout, a1, a1.shows.xmax - 0.5, 20);
    const PaperPoint onB = toPaper(s, *r.layout, b1, a1.shows.xmax - 0.5, 20);
    EXPECT_NEAR(onA.xMm - onB.xMm, r.layout->printableWidthMm - 10.0, 1e-9);
    EXPECT_EQ(sheetKeyLine(*r.layout, b1, "plan.akt", "13.12.2026"),
              "Blatt B1 von 3 × 2 — 1:100 — plan.akt — 13.12.2026");
    s.leftOut = {"B2"};
    const PrintLayoutResult without = layoutPrint(s);
    ASSERT_TRUE(without.layout);
    ASSERT_EQ(without.layout->sheets.size(), 5u);
    for (const Sheet& sheet : without.layout->sheets) {
        EXPECT_NE(sheet.key, "B2");
    }
    EXPECT_EQ(sheetKey(26, 0), "AA1");
}

TEST(PrintLayout, FittedAreaOfAnyMeasureTakesOneSheet) {
    // The fitted width times the scale comes back a hair above the printable width for most
    // measures; that hair must not add a second, empty sheet.
    for (const GeometryBox& area : {GeometryBox{-3.7, 1.1, 1234.567, 89.1011},
                                    GeometryBox{0, 0, 0.3, 7777.77},
                                    GeometryBox{-1e5 / 3, 0, 1e5 / 7, 1e4 / 3}}) {
        const PrintLayoutResult r = layoutPrint(a4(area, {PrintScale::Kind::FitToPage, 0}));
        ASSERT_TRUE(r.layout) << r.error;
        EXPECT_EQ(r.layout->columns * r.layout->rows, 1) << area.xmax;
    }
}

TEST(PrintLayout, CalibrationStretchesOnlyItsOwnDirection) {
    PrintSettings s = a4({0, 0, 10, 10}, {PrintScale::Kind::AsDrawn, 0});
    s.calibrationX = 1.02;
    const PrintLayoutResult r = layoutPrint(s);
    ASSERT_TRUE(r.layout);
    const Sheet& sheet = r.layout->sheets.front();
    const PaperPoint a = toPaper(s, *r.layout, sheet, 0, 0);
    const PaperPoint b = toPaper(s, *r.layout, sheet, 10, 10);
    EXPECT_NEAR(b.xMm - a.xMm, 102.0, 1e-9);
    EXPECT_NEAR(a.yMm - b.yMm, 100.0, 1e-9);
    EXPECT_NEAR(*calibrationFactor(100, 98, 1.0), 100.0 / 98.0, 1e-12);
    EXPECT_NEAR(*calibrationFactor(100, 101, 1.02), 1.02 * 100.0 / 101.0, 1e-12);
    EXPECT_FALSE(calibrationFactor(100, 0, 1.0));
    EXPECT_FALSE(calibrationFactor(100, 250, 1.0));
}

TEST(PrintLayout, BadScalesPapersAndHugePrintsAreRefusedWithAReason) {
    EXPECT_FALSE(parsePrintScale("1:0").scale);
    EXPECT_FALSE(parsePrintScale("1:abc").scale);
    EXPECT_FALSE(parsePrintScale("").scale);
    EXPECT_FALSE(parsePrintScale("1:abc").error.empty());
    EXPECT_EQ(parsePrintScale(" 1:50 ").scale->denominator, 50);
    EXPECT_EQ(parsePrintScale("fit").scale->kind, PrintScale::Kind::FitToPage);
    EXPECT_EQ(parsePrintScale("wie gezeichnet").scale->kind, PrintScale::Kind::AsDrawn);
    PrintSettings tiny = a4({0, 0, 1, 1}, {PrintScale::Kind::AsDrawn, 0});
    tiny.paperWidthMm = 15;
    EXPECT_FALSE(layoutPrint(tiny).error.empty());
    PrintSettings zero = a4({0, 0, 1, 1}, {PrintScale::Kind::Fixed, 0});
    EXPECT_FALSE(layoutPrint(zero).layout);
    // A line to (100000, 100000) drawn at scale: millions of sheets, refused before any is made.
    PrintSettings huge = a4({0, 0, 100000, 100000}, {PrintScale::Kind::AsDrawn, 0});
    const PrintLayoutResult r = layoutPrint(huge);
    EXPECT_FALSE(r.layout);
    EXPECT_NE(r.error.find("1000"), std::string::npos);
    PrintSettings all = a4({0, 0, 1, 1}, {PrintScale::Kind::AsDrawn, 0});
    all.leftOut = {"A1"};
    EXPECT_FALSE(layoutPrint(all).layout);
}

}  // namespace
}  // namespace planora
