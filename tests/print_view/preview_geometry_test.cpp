// The print preview's arithmetic checked against the sheet layout it draws: clicks reach the
// sheet that prints the point under the pointer, drags move the drawing on the paper by what the
// pointer moved, a window dragged in the preview frames that part of the drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "preview_geometry.h"

namespace planora {
namespace {

PrintSettings bigPlan(double offsetX, double offsetY) {
    PrintSettings s;
    s.area = {-20, 5, 40, 45};  // 600 x 400 mm at 1:100 on A4: several sheets each way
    s.scale = {PrintScale::Kind::AsDrawn, 0};
    s.offsetXMm = offsetX;
    s.offsetYMm = offsetY;
    return s;
}

PrintLayout laidOut(const PrintSettings& s) {
    const PrintLayoutResult r = layoutPrint(s);
    EXPECT_TRUE(r.layout) << r.error;
    return *r.layout;
}

// The preview pixel of a drawing point.
std::pair<double, double> pixelOf(const PrintSettings& s, const PrintLayout& l,
                                  const PreviewFrame& f, double x, double y) {
    return {f.toPixelX((x - s.area.xmin) * l.millimetresPerUnit),
            f.toPixelY((s.area.ymax - y) * l.millimetresPerUnit)};
}

bool sheetShows(const PrintLayout& l, const std::string& key, double x, double y) {
    for (const Sheet& sheet : l.sheets) {
        if (sheet.key == key) {
            return x >= sheet.shows.xmin && x <= sheet.shows.xmax && y >= sheet.shows.ymin &&
                   y <= sheet.shows.ymax;
        }
    }
    return false;
}

TEST(PreviewGeometry, ClickLeavesOutTheSheetThatPrintsThePointUnderThePointer) {
    // Offsets beyond one sheet step and negative ones wrap as the layout wraps them; a preview
    // that wrapped differently would cross out a neighbour of the sheet clicked.
    for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, {37.5, 12.0}, {-250.0, 300.0}}) {
        const PrintSettings s = bigPlan(ox, oy);
        const PrintLayout l = laidOut(s);
        const PreviewGeometry g(s, l);
        const PreviewFrame f = g.fit(900, 700, 10);
        int hits = 0;
        for (double x = -19.5; x < 40; x += 3.1) {
            for (double y = 5.5; y < 45; y += 2.7) {
                const auto [px, py] = pixelOf(s, l, f, x, y);
                const auto key = g.sheetAt(f, px, py);
                ASSERT_TRUE(key) << x << " " << y;
                EXPECT_TRUE(sheetShows(l, *key, x, y)) << *key << " at " << x << " " << y;
                ++hits;
            }
        }
        EXPECT_GT(hits, 100);
        EXPECT_FALSE(g.sheetAt(f, 1, 1));  // the window's edge lies outside the grid
    }
}

TEST(PreviewGeometry, OverlapStripBelongsToOneSheetOnly) {
    const PrintSettings s = bigPlan(0, 0);
    const PrintLayout l = laidOut(s);
    const PreviewGeometry g(s, l);
    const PreviewFrame f = g.fit(900, 700, 10);
    const std::vector<PreviewSheet> sheets = g.sheets();
    ASSERT_GE(sheets.size(), 2u);
    // A point 5 mm inside the right edge of A1 lies in the strip B1 shares.
    const PreviewRect a1 = sheets[0].printableMm;
    const auto key = g.sheetAt(f, f.toPixelX(a1.right - 5), f.toPixelY(a1.top + 50));
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, "B1");
    EXPECT_EQ(*g.sheetAt(f, f.toPixelX(a1.right - 15), f.toPixelY(a1.top + 50)), "A1");
}

TEST(PreviewGeometry, DragMovesTheDrawingOnThePaperByThePointerWithoutRescaling) {
    const PrintSettings before = bigPlan(20, 10);
    const PrintLayout l0 = laidOut(before);
    const PreviewFrame f = PreviewGeometry(before, l0).fit(800, 600, 10);
    PrintSettings after = before;
    const PaperOffset o = draggedOffset(before.offsetXMm, before.offsetYMm, 30, -12, f.pixelsPerMm);
    after.offsetXMm = o.xMm;
    after.offsetYMm = o.yMm;
    const PrintLayout l1 = laidOut(after);
    EXPECT_EQ(l1.millimetresPerUnit, l0.millimetresPerUnit);
    EXPECT_EQ(l1.effectiveDenominator, l0.effectiveDenominator);
    // Where the drawing's corner lands on the paper grid: sheet step times its column plus its
    // place on the sheet. It moves by the pointer's way in millimetres (right and up).
    auto gridPlace = [](const PrintSettings& s, const PrintLayout& l) {
        const Sheet& first = l.sheets.front();
        const PaperPoint p = toPaper(s, l, first, s.area.xmin, s.area.ymax);
        return std::pair{p.xMm - s.marginMm, p.yMm - s.marginMm};
    };
    const auto [x0, y0] = gridPlace(before, l0);
    const auto [x1, y1] = gridPlace(after, l1);
    // Across the top edge a row is added above: the place counts from the new first sheet,
    // one sheet step further on.
    const double stepX = l1.printableWidthMm - after.overlapMm;
    const double stepY = l1.printableHeightMm - after.overlapMm;
    auto modulo = [](double v, double step) { return std::fmod(std::fmod(v, step) + step, step); };
    EXPECT_NEAR(modulo(x1 - x0, stepX), 30 / f.pixelsPerMm, 1e-9);
    EXPECT_NEAR(modulo(y1 - y0, stepY), stepY - 12 / f.pixelsPerMm, 1e-9);
    EXPECT_EQ(l1.rows, l0.rows + 1);
}

TEST(PreviewGeometry, WindowDraggedInThePreviewFramesThatPartOfTheDrawing) {
    const PrintSettings s = bigPlan(15, 25);
    const PrintLayout l = laidOut(s);
    const PreviewGeometry g(s, l);
    const PreviewFrame f = g.fit(1000, 800, 10);
    // Dragged from the bottom right to the top left: the box is the same, y upwards.
    const auto [pxa, pya] = pixelOf(s, l, f, 10, 12);
    const auto [pxb, pyb] = pixelOf(s, l, f, 25, 30);
    const auto box = g.drawingBoxUnder(f, {pxb, pyb, pxa, pya});
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->xmin, 10, 1e-6);
    EXPECT_NEAR(box->ymin, 12, 1e-6);
    EXPECT_NEAR(box->xmax, 25, 1e-6);
    EXPECT_NEAR(box->ymax, 30, 1e-6);
    // Reaching past the drawing: cut to it. Beside it, or a bare click: nothing.
    const auto [pxc, pyc] = pixelOf(s, l, f, 100, -50);
    const auto cut = g.drawingBoxUnder(f, {pxa, pyb, pxc, pyc});
    ASSERT_TRUE(cut);
    EXPECT_NEAR(cut->xmax, 40, 1e-6);
    EXPECT_NEAR(cut->ymin, 5, 1e-6);
    const auto [pxd, pyd] = pixelOf(s, l, f, 45, 0);
    EXPECT_FALSE(g.drawingBoxUnder(f, {pxc, pyc, pxd, pyd}));
    EXPECT_FALSE(g.drawingBoxUnder(f, {pxa, pya, pxa + 0.5, pya + 0.5}));
}

TEST(PreviewGeometry, FitShowsEverySheetAndTheWholeDrawing) {
    for (const auto& [w, h] : {std::pair{900, 300}, {300, 900}}) {
        const PrintSettings s = bigPlan(120, -40);
        const PrintLayout l = laidOut(s);
        const PreviewGeometry g(s, l);
        const PreviewFrame f = g.fit(w, h, 8);
        std::vector<PreviewRect> rects{f.toPixels(g.drawingMm())};
        for (const PreviewSheet& sheet : g.sheets()) {
            rects.push_back(f.toPixels(sheet.printableMm));
        }
        EXPECT_EQ(rects.size(), 1u + l.columns * l.rows);
        for (const PreviewRect& r : rects) {
            EXPECT_GE(r.left, 8 - 1e-6);
            EXPECT_GE(r.top, 8 - 1e-6);
            EXPECT_LE(r.right, w - 8 + 1e-6);
            EXPECT_LE(r.bottom, h - 8 + 1e-6);
        }
    }
}

TEST(PreviewGeometry, SecondClickTakesASheetBackAndTheLastSheetStays) {
    std::set<std::string> out;
    EXPECT_TRUE(toggleSheet(out, "B2", 3));
    EXPECT_TRUE(toggleSheet(out, "A1", 3));
    EXPECT_FALSE(toggleSheet(out, "C1", 3));  // would leave nothing to print
    EXPECT_EQ(out, (std::set<std::string>{"A1", "B2"}));
    EXPECT_TRUE(toggleSheet(out, "B2", 3));
    EXPECT_EQ(out, (std::set<std::string>{"A1"}));
    // Keys a smaller grid has no longer are forgotten, so that they do not count as left out.
    out = {"A1", "C1", "A3"};
    dropMissingSheets(out, 2, 2);
    EXPECT_EQ(out, (std::set<std::string>{"A1"}));
}

}  // namespace
}  // namespace planora
