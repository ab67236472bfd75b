/*
 * Pixel-exact checks of the renderer. Each test fills an ElementStore, renders it through the test
 * helpers onto a kW by kH image, and then reads single pixels or counts the pixels that are not
 * black. Under unitView, the drawing mapping adds one pixel to world x and truncates towards zero,
 * and rows are kH minus world y; the expected columns and rows below are traced that way. The
 * colour tests also follow pen numbers, the pen table, a palette and black output through to the
 * colours that reach the image.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render_test_support.h"

namespace planora {
namespace {

using test::at;
using test::countNot;
using test::render;
using test::rgbOf;

constexpr int kW = 120;
constexpr int kH = 100;
// qRgb sets an opaque alpha, and the mask drops it, so only the red, green and blue bits take part
// in the pixel comparisons.
const QRgb kBlack = qRgb(0, 0, 0) & 0xFFFFFF;

// Scale 1, drawing origin at the bottom-left corner of the image.
ViewTransform unitView() {
    // The braces give scale 1, world origin (0, 0), device origin y kH and device origin x 0. So
    // world y 0 lands on row 100, and y 30.5 on row trunc(69.5) = 69.
    return ViewTransform{1.0, 0.0, 0.0, kH, 0};
}

// createElementStore sizes the store for n elements before anything is added; 16 leaves room for
// the few elements each test adds.
ElementStore store(std::size_t n = 16) {
    ElementStore s;
    s.createElementStore(n);
    return s;
}

// True when some pixel in the inclusive rectangle differs from black.
bool anyLit(const QImage& img, int x0, int y0, int x1, int y1) {
    // Both ranges are inclusive, so (cx + 18, cy - 5, cx + 20, cy - 5) probes three pixels of one
    // row.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (at(img, x, y) != kBlack) {
                return true;
            }
        }
    }
    return false;
}

// A fresh Renderer on every call means the pen table, palette and black output are at their
// defaults for every image drawn this way.
QImage draw(const ElementStore& s, const ViewTransform& v = unitView()) {
    Renderer r;
    return render(r, s, v, kW, kH);
}

TEST(RendererPixels, LineEndsFollowTheExtraPixelAndTruncation) {
    ElementStore s = store();
    s.addLine(10.0, 30.5, 30.9, 30.5, 0, 1, 1);  // x 11 .. 31, y trunc(69.5) = 69
    const QImage img = draw(s);
    const QRgb c = rgbOf(Renderer().penColour(1));
    // Column 10 would be world x 9 with the extra pixel, so the line must not reach it; column 32
    // is one past trunc(31.9) + 1 = 31.
    EXPECT_EQ(at(img, 10, 69), kBlack);
    EXPECT_EQ(at(img, 11, 69), c);
    EXPECT_EQ(at(img, 31, 69), c);
    EXPECT_EQ(at(img, 32, 69), kBlack);
    // The rows just above and below stay dark, so the horizontal line covers a single row.
    EXPECT_EQ(at(img, 20, 68), kBlack);
    EXPECT_EQ(at(img, 20, 70), kBlack);
    // Exactly 31 - 11 + 1 = 21 pixels: both end pixels are drawn and nothing else is.
    EXPECT_EQ(countNot(img, kBlack), 21);
}

TEST(RendererPixels, NegativeIntermediateValuesTruncateTowardsZero) {
    ElementStore s = store();
    // x: -1.7 + 1 = -0.7 -> column 0 (floor would give -1, off the image).
    s.addLine(-1.7, 20, -1.7, 60, 0, 1, 1);
    // y: 100 - 100.6 = -0.6 -> row 0.
    s.addLine(40, 100.6, 80, 100.6, 0, 1, 1);
    const QImage img = draw(s);
    // World y 20 .. 60 maps to rows 80 .. 40, so rows 40 to 80 of column 0 belong to the first
    // line, and rows 39 and 81 lie just past its ends.
    for (int y = 40; y <= 80; ++y) {
        EXPECT_NE(at(img, 0, y), kBlack) << y;
    }
    EXPECT_EQ(at(img, 0, 39), kBlack);
    EXPECT_EQ(at(img, 0, 81), kBlack);
    // World x 40 .. 80 plus the extra pixel gives columns 41 .. 81 on row 0.
    for (int x = 41; x <= 81; ++x) {
        EXPECT_NE(at(img, x, 0), kBlack) << x;
    }
}

TEST(RendererPixels, CircleRadiusIsTheTruncatedScaledRadius) {
    ElementStore s = store();
    const ViewTransform v{1.5, 0.0, 0.0, kH, 0};
    s.addCircle(40, 30, 7, 0, 1, 1);  // r = trunc(10.5) = 10
    const QImage img = draw(s, v);
    // The centre is mapped the way the renderer maps it: x trunc(60 + 1) = 61, y trunc(100 - 45) =
    // 55.
    const int cx = static_cast<int>(40 * 1.5 + 1), cy = static_cast<int>(kH - 30 * 1.5);
    EXPECT_NE(at(img, cx - 10, cy), kBlack);
    EXPECT_NE(at(img, cx + 10, cy), kBlack);
    EXPECT_NE(at(img, cx, cy - 10), kBlack);
    EXPECT_NE(at(img, cx, cy + 10), kBlack);
    // One pixel past radius 10 stays dark on both sides, so 10.5 is truncated and not rounded to
    // 11.
    EXPECT_EQ(at(img, cx - 11, cy), kBlack);
    EXPECT_EQ(at(img, cx + 11, cy), kBlack);
    EXPECT_EQ(at(img, cx - 9, cy), kBlack);  // outline only
    EXPECT_EQ(at(img, cx, cy), kBlack);
}

// A circle below one pixel used to vanish; it shows as its centre pixel on every path (the
// thumbnail's loop, the direct drawer of larger rasters, the element-by-element steps).
TEST(RendererPixels, CircleBelowOnePixelShowsAsItsCentrePixel) {
    ElementStore s = store();
    // (40.2, 30.3) maps to column trunc(41.2) = 41 and row trunc(69.7) = 69.
    s.addCircle(40.2, 30.3, 0.6, 0, 1, 1);
    // A negative radius below one pixel behaves the same way and shows its centre in column 61.
    s.addCircle(60.2, 30.3, -0.6, 0, 1, 1);
    const QRgb c = rgbOf(Renderer().penColour(1));
    // Every drawing path and both raster widths are rendered from the same store, each time with a
    // new Renderer.
    for (const Renderer::Path path : {Renderer::Path::Fast, Renderer::Path::ElementByElement}) {
        for (const int width : {kW, 800}) {
            Renderer r;
            const QImage img = render(r, s, unitView(), width, kH, path);
            EXPECT_EQ(at(img, 41, 69), c) << width;
            EXPECT_EQ(at(img, 61, 69), c) << width;
            // Exactly two lit pixels: the two centres and nothing around them.
            EXPECT_EQ(countNot(img, kBlack), 2) << width;
        }
    }
}

TEST(RendererPixels, ArcsRunCounterClockwiseAndAFullTurnIsTheWholeCircle) {
    // World (60, 50) maps to column 61 and row 100 - 50 = 50.
    const int cx = 61, cy = 50;  // centre (60, 50)
    {
        ElementStore s = store();
        // A quarter turn from 0 to 90 degrees; since rows grow downwards, it lies right of and
        // above the centre on screen.
        s.addArc(60, 50, 20, 0, 90, 0, 1, 1);
        const QImage img = draw(s);
        int lit = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                if (at(img, x, y) != kBlack) {
                    ++lit;
                    // One pixel of slack past the centre lines allows for the arc's ends at 0 and
                    // 90 degrees.
                    EXPECT_GE(x, cx - 1) << x << "," << y;
                    EXPECT_LE(y, cy + 1) << x << "," << y;
                }
            }
        }
        EXPECT_GT(lit, 25);
        // Five rows above the centre, 18 to 20 columns right of it, is about 14 degrees into the
        // arc.
        EXPECT_TRUE(anyLit(img, cx + 18, cy - 5, cx + 20, cy - 5));  // near the start
        // Five columns right of centre at the top is about 14 degrees short of 90.
        EXPECT_TRUE(anyLit(img, cx + 5, cy - 20, cx + 5, cy - 18));  // near the end, at the top
    }
    {
        // From 90 to 0 is the other three quarters.
        ElementStore s = store();
        s.addArc(60, 50, 20, 90, 0, 0, 1, 1);
        const QImage img = draw(s);
        // (14, 14) lies at radius about 19.8 at 45 degrees, inside the quarter this arc skips.
        EXPECT_EQ(at(img, cx + 14, cy - 14), kBlack);
        // Left (180 degrees) and bottom (270 degrees) are both part of the remaining three
        // quarters.
        EXPECT_TRUE(anyLit(img, cx - 20, cy, cx - 19, cy));
        EXPECT_TRUE(anyLit(img, cx, cy + 19, cx, cy + 20));
    }
    // Ends on one pixel: a full turn is the whole circle, a tiny arc nothing.
    ElementStore circle = store();
    circle.addCircle(60, 50, 20, 0, 1, 1);
    const QImage whole = draw(circle);
    EXPECT_GT(countNot(whole, kBlack), 100);
    ElementStore full = store();
    full.addArc(60, 50, 20, 0, 360, 0, 1, 1);
    // The whole images are compared: the 360 degree arc gives exactly the circle's pixels, not an
    // empty arc, even though its ends meet on one pixel.
    EXPECT_EQ(draw(full), whole);
    ElementStore tiny = store();
    // 0.1 degree at radius 20 is about 0.035 units, so both ends fall on one pixel and nothing is
    // drawn.
    tiny.addArc(60, 50, 20, 10, 10.1, 0, 1, 1);
    EXPECT_EQ(countNot(draw(tiny), kBlack), 0);
}

TEST(RendererPixels, StyleCodesZeroAndElevenAreSolidAndOthersDashed) {
    // Counts the lit pixels of a 110-unit horizontal line drawn with the given style code.
    auto pixelsOfStyle = [](int style) {
        ElementStore s = store();
        s.addLine(0, 50, 110, 50, 0, 1, style);
        return countNot(draw(s), kBlack);
    };
    const int solid = pixelsOfStyle(1);
    // World x 0 .. 110 maps to columns 1 .. 111, which is 111 pixels.
    EXPECT_EQ(solid, 111);
    EXPECT_EQ(pixelsOfStyle(0), solid);
    EXPECT_EQ(pixelsOfStyle(11), solid);
    // Each dashed code leaves gaps but still draws some pixels.
    for (int dashed : {2, 5, 6, 10}) {
        const int n = pixelsOfStyle(dashed);
        EXPECT_LT(n, solid) << dashed;
        EXPECT_GT(n, 0) << dashed;
    }
}

TEST(RendererPixels, HiddenLayersAreNotDrawn) {
    DrawingModel model;
    model.store.createElementStore(4);
    // Layer 3, pen 1, at world y 20, which is row 80; the second line is on layer 4, pen 2, at row
    // 60.
    model.store.addLine(0, 20, 100, 20, 3, 1, 1);
    model.store.addLine(0, 40, 100, 40, 4, 2, 1);
    // draw receives only model.store, so visibility set through the model has to reach what the
    // renderer reads from the store.
    model.setLayerVisible(3, false);
    const QImage img = draw(model.store);
    EXPECT_EQ(at(img, 50, kH - 20), kBlack);
    EXPECT_NE(at(img, 50, kH - 40), kBlack);
    // Showing the layer again brings its line back on a fresh render.
    model.setLayerVisible(3, true);
    EXPECT_NE(at(draw(model.store), 50, kH - 20), kBlack);
}

TEST(RendererPixels, LayerFlagsOfTheFileHideTheirLayers) {
    DrawingModel model;
    model.store.createElementStore(4);
    model.store.addLine(0, 20, 100, 20, 3, 1, 1);
    model.store.addLine(0, 40, 100, 40, 5, 1, 1);
    // Entries for layers 3 and 5; the checks below expect the layer whose second value is 0 to be
    // hidden.
    model.layers = {LayerEntry{3, 0, "aus"}, LayerEntry{5, 1, "an"}};
    // Layers are visible unless hidden, as the previous test shows, so only this call can hide
    // layer 3 here.
    applyLayerFlags(model);
    const QImage img = draw(model.store);
    EXPECT_EQ(at(img, 50, kH - 20), kBlack);
    EXPECT_NE(at(img, 50, kH - 40), kBlack);
}

TEST(RendererPixels, BlackOutputKeepsPolygonAreasRedMagenta) {
    ElementStore s = store();
    // Pen 3 line at world y 90, which is row 10.
    s.addLine(5, 90, 100, 90, 0, 3, 1);
    // Begin announces four points, then the four corners of the square 20 .. 60 follow on layer 0
    // with pen 2, and Finish closes the polygon.
    s.polygonBuilder(ElementStore::PolygonStep::Begin, 4, 0, 0, 2, 1);
    s.polygonBuilder(ElementStore::PolygonStep::Point, 20, 20, 0, 2, 1);
    s.polygonBuilder(ElementStore::PolygonStep::Point, 60, 20, 0, 2, 1);
    s.polygonBuilder(ElementStore::PolygonStep::Point, 60, 60, 0, 2, 1);
    s.polygonBuilder(ElementStore::PolygonStep::Point, 20, 60, 0, 2, 1);
    s.polygonBuilder(ElementStore::PolygonStep::Finish, 0, 0, 0, 2, 1);
    Renderer r;
    const QRgb white = qRgb(255, 255, 255) & 0xFFFFFF;
    const QRgb magenta = qRgb(255, 0, 128) & 0xFFFFFF;

    // Rendered on a white background, so that both the dark line and the filled area can be told
    // apart from the background.
    QImage img = render(r, s, unitView(), kW, kH, Renderer::Path::Fast, Qt::white);
    EXPECT_EQ(at(img, 50, 10), rgbOf(r.penColour(3)));
    // Column 40, row 60 lies inside the square, and the area is filled magenta.
    EXPECT_EQ(at(img, 40, kH - 40), magenta);

    r.setBlackOutput(true);
    img = render(r, s, unitView(), kW, kH, Renderer::Path::Fast, Qt::white);
    // Black output turns the line black but leaves the area's fill colour as it was.
    EXPECT_EQ(at(img, 50, 10), kBlack);
    EXPECT_EQ(at(img, 40, kH - 40), magenta);
    // No outline around the area: just outside its left edge stays white.
    EXPECT_EQ(at(img, 19, kH - 40), white);
}

TEST(RendererPixels, TextBelowOnePixelIsSkippedAndTextHangsFromItsAnchor) {
    // Builds the text "HHH" at the given angle with letter height 10 and takes its anchor (g[0],
    // g[1]) as world origin, so the anchor lands at column kW / 2 - 1 + 1 = 60, row 50.
    auto textImage = [](double scale, double angle) {
        ElementStore s = store();
        s.addText(0, 0, "HHH", angle, 10.0, 1.0, 0, 1, 0);
        const Element& t = s.elements()[0];
        // Anchor in the middle of the image.
        const ViewTransform v{scale, t.g[0], t.g[1], kH / 2, kW / 2 - 1};
        Renderer r;
        return render(r, s, v, kW, kH);
    };
    // Font height 10 / 0.75 units: at scale 0.07 the pixel height is trunc(0.93) = 0.
    EXPECT_EQ(countNot(textImage(0.07, 0), kBlack), 0);

    const QImage flat = textImage(1.5, 0);
    int lit = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (at(flat, x, y) != kBlack) {
                ++lit;
                // No lit pixel lies left of or above the anchor: the flat text hangs down and to
                // the right.
                EXPECT_GE(x, kW / 2 - 1);
                EXPECT_GE(y, kH / 2);
            }
        }
    }
    EXPECT_GT(lit, 20);

    // At 90 degrees the line runs upwards and its letters stand to the right of the anchor.
    const QImage up = textImage(1.5, 90);
    int litUp = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (at(up, x, y) != kBlack) {
                ++litUp;
                // At 90 degrees every lit pixel stays right of the anchor column and at most one
                // row below the anchor row.
                EXPECT_GE(x, kW / 2 - 1);
                EXPECT_LE(y, kH / 2 + 1);
            }
        }
    }
    EXPECT_GT(litUp, 20);
}

TEST(RendererPixels, RegularPolygonAtFortyFiveDegreesIsAClosedSquare) {
    ElementStore s = store();
    // Centre in the middle of a pixel: (61, 49) after mapping.
    s.addRegularPolygon(60.5, 50.5, 30 * std::sqrt(2.0), 45, 4, 0, 1, 1);
    const QImage img = draw(s);
    const int cx = 61, cy = 49;
    // Corners at (+-30, +-30): the four sides are axis-parallel at distance 30, including the
    // closing right side from the last corner (315 degrees) back to the first (45 degrees).
    for (int d = -25; d <= 25; d += 5) {
        EXPECT_NE(at(img, cx + 30, cy + d), kBlack) << "right " << d;
        EXPECT_NE(at(img, cx - 30, cy + d), kBlack) << "left " << d;
        EXPECT_NE(at(img, cx + d, cy - 30), kBlack) << "top " << d;
        EXPECT_NE(at(img, cx + d, cy + 30), kBlack) << "bottom " << d;
    }
    // The point beyond the right side and the centre both stay dark, so only the outline is drawn.
    EXPECT_EQ(at(img, cx + 35, cy), kBlack);
    EXPECT_EQ(at(img, cx, cy), kBlack);
}

TEST(RendererPixels, RectangleCornersFollowItsRotation) {
    ElementStore s = store();
    s.addRectangle(60.5, 50.5, 40, 20, 90, 0, 1, 1);  // standing: 20 wide, 40 high
    const QImage img = draw(s);
    const int cx = 61, cy = 49;
    // The 20-unit side runs across after the turn, so the long edges lie 10 left and right of
    // centre.
    EXPECT_NE(at(img, cx - 10, cy), kBlack);
    EXPECT_NE(at(img, cx + 10, cy + 5), kBlack);
    // The 40-unit side stands upright, so the top and bottom edges lie 20 above and below centre.
    EXPECT_NE(at(img, cx, cy - 20), kBlack);
    EXPECT_NE(at(img, cx + 5, cy + 20), kBlack);
    // An unrotated rectangle would reach 20 to the right; the rotated one does not.
    EXPECT_EQ(at(img, cx + 20, cy), kBlack);
}

TEST(RendererColours, PenTableAndPaletteGiveTheColour) {
    Renderer r;
    // By default pen n gives table entry n - 1, and pens outside the table, such as 40 and -2,
    // fall back to entry 0.
    const auto& table = defaultColourTable();
    EXPECT_EQ(r.penColour(3), table[2]);
    EXPECT_EQ(r.penColour(1), table[0]);
    EXPECT_EQ(r.penColour(40), table[0]);  // beyond the pen table
    EXPECT_EQ(r.penColour(-2), table[0]);

    const std::int32_t pens[] = {33, -4, 70, 5};
    // The four values fill the entries for pens 1 to 4, and the entry for pen 5 keeps its default
    // of 4.
    r.setPenTable(pens);
    EXPECT_EQ(r.penTable()[1], 33);
    EXPECT_EQ(r.penTable()[2], 0);        // negative values are stored as 0
    EXPECT_EQ(r.penTable()[5], 4);        // untouched
    EXPECT_EQ(r.penColour(1), table[1]);  // 33 - 32
    EXPECT_EQ(r.penColour(2), table[0]);
    EXPECT_EQ(r.penColour(3), table[6]);  // 70 - 64
    EXPECT_EQ(r.penColour(4), table[5]);

    const std::uint32_t palette[] = {0x000011, 0x002200, 0x330000};
    // Once a palette is set, pen colours come from it. Pen 4 now holds 5, past the three entries,
    // and falls back to the first entry; pen 1 holds 33 and reads entry 1.
    r.setColourPalette(palette);
    EXPECT_EQ(r.penColour(4), 0x000011u);  // colour 5 has no entry in a palette of 3
    EXPECT_EQ(r.penColour(1), 0x002200u);
    r.setBlackOutput(true);
    // Black output overrides the palette as well.
    EXPECT_EQ(r.penColour(1), 0u);

    // The colours really reach the pixels.
    Renderer fresh;
    ElementStore s = store();
    s.addLine(0, 50, 100, 50, 0, 5, 1);
    s.addLine(0, 30, 100, 30, 0, 8, 1);
    const QImage img = render(fresh, s, unitView(), kW, kH);
    // The pen 5 line at world y 50 lands on row 50, and the pen 8 line at y 30 on row 70; both
    // show their default table colours.
    EXPECT_EQ(at(img, 50, 50), rgbOf(table[4]));
    EXPECT_EQ(at(img, 50, 70), rgbOf(table[7]));
}

}  // namespace
}  // namespace planora
