/*
 * Checks the mapping between world coordinates and device pixels, the extents of a drawing, and
 * the View's zoom, pan, output-scaling and history operations, and then the zoom-window tool built
 * on them. A ViewTransform carries scale, world origin and device origin. worldToDevice truncates
 * towards zero, drawingToDevice adds one pixel in x, and deviceToWorld inverts both up to that
 * truncation. drawingExtents reads the box a store keeps through an observed intake, which must
 * equal a full pass over the elements; likewise, ElementCache boxes taken from an intake must
 * match those built afterwards bit for bit. View keeps a current and a displayed transform and a
 * history that zoomPrevious walks back and that wraps around.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "drawing_file.h"
#include "element_cache.h"
#include "element_intake.h"
#include "view_transform.h"

namespace planora {
namespace {

// A store sized for n elements; the ElementBoxes test shows that stores grow past this size when
// filled.
ElementStore storeWithCapacity(std::size_t n) {
    ElementStore s;
    s.createElementStore(n);
    return s;
}

TEST(ViewMapping, FitBoxIntoSquareClient) {
    View view;
    // The scale is the smaller of 400 / 100 and 400 / 50, which is 4. The 50-unit height fills 200
    // rows centred in 400, so world y 0 sits on row 300.
    ASSERT_TRUE(view.fitBox(400, 400, WorldBox{0, 0, 100, 50}));
    const ViewTransform& v = view.currentView();
    EXPECT_DOUBLE_EQ(v.scale, 4.0);
    EXPECT_EQ(v.deviceOriginY, 300);
    EXPECT_EQ(v.deviceOriginX, 0);
    EXPECT_EQ(worldToDevice(v, 0, 0), (DevicePoint{0, 300}));
    EXPECT_EQ(worldToDevice(v, 100, 50), (DevicePoint{400, 100}));
    // The drawing mapping adds one pixel in x only.
    EXPECT_EQ(drawingToDevice(v, 100, 50), (DevicePoint{401, 100}));
    // fitBox publishes its result: the displayed view equals the current one.
    EXPECT_EQ(view.displayedView(), v);
}

TEST(ViewMapping, TruncatesTowardsZeroAndInvertsUpToTruncation) {
    // Scale 2, world origin (10, 20), device origin y 100 and device origin x 5.
    ViewTransform v{2.0, 10.0, 20.0, 100, 5};
    // x: (9.6 - 10) * 2 + 5 = 4.2 -> 4; a value of -0.7 gives 0, not -1.
    EXPECT_EQ(worldToDevice(v, 9.6, 20.0).x, 4);
    EXPECT_EQ(worldToDevice(v, 7.15, 20.0).x, 0);    // -0.7
    EXPECT_EQ(drawingToDevice(v, 6.65, 20.0).x, 0);  // -0.7 with the extra pixel
    EXPECT_EQ(worldToDevice(v, 10.0, 70.35).y, 0);   // 100 - 100.7 = -0.7
    EXPECT_EQ(worldToDevice(v, 10.0, 70.9).y, -1);   // -1.8

    // deviceToWorld followed by worldToDevice gives back the same pixel for negative, zero and
    // far-off pixels, so truncation never moves the round trip onto a neighbouring pixel.
    for (int px : {-37, 0, 5, 311}) {
        for (int py : {-3, 0, 100, 777}) {
            const WorldPoint w = deviceToWorld(v, px, py);
            EXPECT_EQ(worldToDevice(v, w.x, w.y), (DevicePoint{px, py}));
        }
    }
}

TEST(ViewExtents, KindsContributeTheirBoxesButPolygonsDoNot) {
    ElementStore s = storeWithCapacity(10);
    WorldBox box;
    // An empty store reports 0 and leaves the default-built box unchanged.
    EXPECT_EQ(drawingExtents(s, box), 0);
    EXPECT_EQ(box, WorldBox{});

    s.addLine(0, 0, 10, 5, 0, 1, 1);
    s.addArc(20, 0, 3, 0, 90, 0, 1, 1);        // counts as its full circle
    s.addRectangle(-10, 0, 4, 2, 0, 0, 1, 1);  // larger side taken whole: -14 .. -6
    s.polygonBuilder(ElementStore::PolygonStep::Begin, 2, 0, 0, 1, 1);
    s.polygonBuilder(ElementStore::PolygonStep::Point, 500, 500, 0, 1, 1);
    s.polygonBuilder(ElementStore::PolygonStep::Point, 600, -600, 0, 1, 1);
    s.polygonBuilder(ElementStore::PolygonStep::Finish, 0, 0, 0, 1, 1);
    // Only the line, arc and rectangle count: x runs from the rectangle's -14 to the arc's 20 + 3,
    // and y from the rectangle's -4 to the line's 5. The polygon's points at 500 and -600 are left
    // out.
    ASSERT_EQ(drawingExtents(s, box), 1);
    EXPECT_EQ(box, (WorldBox{-14, -4, 23, 5}));

    // Zoom all therefore frames the other elements and leaves the polygon out.
    View view;
    // zoomAll frames the same extents, so the polygon's corner (500, 500) maps outside the 370 by
    // 90 client.
    ASSERT_TRUE(view.zoomAll(370, 90, s));
    const DevicePoint far = worldToDevice(view.currentView(), 500, 500);
    EXPECT_FALSE(far.x >= 0 && far.x <= 370 && far.y >= 0 && far.y <= 90);
}

TEST(ViewExtents, BoxesWithNegativeSizesCountWithTheirAbsoluteSizes) {
    // A data box drawn from its upper-right corner keeps negative width and height.
    ElementStore s = storeWithCapacity(2);
    s.addRectangle(100, 50, -8, -20, 0, 0, 1, 1);
    WorldBox box;
    ASSERT_EQ(drawingExtents(s, box), 1);
    // A half extent of 20, the larger absolute size, around (100, 50).
    EXPECT_EQ(box, (WorldBox{80, 30, 120, 70}));
    // A radius of -5 counts as 5 and widens the box towards the origin.
    s.addCircle(0, 0, -5, 0, 1, 1);
    ASSERT_EQ(drawingExtents(s, box), 1);
    EXPECT_EQ(box, (WorldBox{-5, -5, 120, 70}));
}

TEST(ViewZoom, ZoomAllPutsEveryPointOfTheExtentsOnAPixelAndGoingBackKeepsIt) {
    // Client sizes from tiny to large, combined with extents that start below zero, a long thin
    // box and a tiny box far from the origin.
    for (auto [w, h] : {std::pair{800, 600}, {1600, 1200}, {3000, 2000}, {7, 5}, {500, 80}}) {
        for (const WorldBox& extents : {WorldBox{0, 0, 400, 300}, WorldBox{-3.5, 7, 996.5, 20},
                                        WorldBox{1e6, 1e6, 1e6 + 1, 1e6 + 3}}) {
            ElementStore s = storeWithCapacity(1);
            s.addLine(extents.xmin, extents.ymin, extents.xmax, extents.ymax, 0, 1, 1);
            View view;
            ASSERT_TRUE(view.zoomAll(w, h, s));
            for (double x : {extents.xmin, extents.xmax}) {
                for (double y : {extents.ymin, extents.ymax}) {
                    // Uses drawingToDevice, the mapping with the extra pixel, so the right edge
                    // must still land before column w.
                    const DevicePoint p = drawingToDevice(view.currentView(), x, y);
                    EXPECT_TRUE(p.x >= 0 && p.x < w && p.y >= 0 && p.y < h)
                        << w << "x" << h << " (" << x << ", " << y << ") -> " << p.x << "," << p.y;
                }
            }
            const ViewTransform fitted = view.currentView();
            // A zoom in between adds a view to the history; zoomPrevious must then return to a
            // view equal to the fitted one.
            view.zoomToDeviceRect(w, h, 0, 0, w / 2, h / 2);
            ASSERT_TRUE(view.zoomPrevious(w, h));
            EXPECT_EQ(view.currentView(), fitted);
        }
    }
}

TEST(ViewExtents, TextBoxRunsAlongItsAngle) {
    ElementStore s = storeWithCapacity(1);
    // Base point (0, 0), letter height 1: anchor 1.2 above, font height 1/0.75.
    s.addText(0, 0, "abcde", 90, 1.0, 1.0, 0, 1, 0);
    const Element& t = s.elements()[0];
    WorldBox box;
    ASSERT_EQ(drawingExtents(s, box), 1);
    // g[3] is taken as the font height h. At 90 degrees the text runs upwards by 0.4 h per
    // character, 2 h for five characters, and spans h across.
    const double h = t.g[3];
    const double len = 5 * 0.4 * h;
    EXPECT_NEAR(box.xmin, t.g[0], 1e-9);
    EXPECT_NEAR(box.xmax, t.g[0] + h, 1e-9);
    EXPECT_NEAR(box.ymin, t.g[1], 1e-9);
    EXPECT_NEAR(box.ymax, t.g[1] + len, 1e-9);
}

// The extents the store keeps as elements are added must be exactly those of a pass over every
// element, for sound, cut and broken drawings, large ones (whose pass runs in two halves) too,
// and must start afresh with every drawing loaded into the same model.
TEST(ViewExtents, KeptExtentsEqualAFullPassOverTheElements) {
    // Checks that kept extents exist and that both the found flag and the box match a fresh pass,
    // then returns the flag.
    auto expectSame = [](const ElementStore& s, const std::string& label) {
        EXPECT_NE(keptExtents(s), nullptr) << label;
        WorldBox kept, measured;
        const int keptFound = drawingExtents(s, kept);
        EXPECT_EQ(keptFound, measureDrawingExtents(s, measured)) << label;
        EXPECT_EQ(kept, measured) << label;
        return keptFound;
    };
    const std::filesystem::path dir(PLANORA_EXAMPLES_DIR);
    DrawingModel model;
    // The store observes a fresh intake before loading, as every store checked with expectSame
    // here does.
    model.store.observe(figureIntake()->fresh());
    int drawings = 0;
    // Every .akt file in the examples directory is loaded into the same model, so each load must
    // start its kept extents afresh.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".akt") {
            continue;
        }
        const std::string name = entry.path().filename().string();
        ASSERT_EQ(loadDrawing(model, entry.path().string()), 1) << name << model.lastLoadError;
        EXPECT_EQ(expectSame(model.store, name), 1) << name;
        ++drawings;
        // Cut at two thirds: the elements read so far.
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        // Keeps the first two thirds of the bytes; if that load still reports 1, its extents must
        // match the elements it read.
        bytes.resize(bytes.size() * 2 / 3);
        DrawingModel cut;
        cut.store.observe(figureIntake()->fresh());
        if (loadDrawingFromBytes(cut, bytes, "cut.akt") == 1) {
            expectSame(cut.store, name + " cut");
        }
    }
    // At least three drawings must have been found, so the loop really checked something.
    EXPECT_GE(drawings, 3);

    // Broken records (not a number, infinite sizes) take no part, also as the first element; a
    // polygon alone gives none.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A capacity of 300000 holds the 200000 random elements and the few added around them.
    ElementStore s = storeWithCapacity(300000);
    s.observe(figureIntake()->fresh());
    s.polygonBuilder(ElementStore::PolygonStep::Begin, 1, 0, 0, 1, 1);
    s.polygonBuilder(ElementStore::PolygonStep::Point, 5, 5, 0, 1, 1);
    s.polygonBuilder(ElementStore::PolygonStep::Finish, 0, 0, 0, 1, 1);
    // A polygon on its own contributes nothing: the found flag is 0.
    EXPECT_EQ(expectSame(s, "polygon"), 0);
    s.addLine(nan, 0, 1, 1, 0, 1, 1);
    s.addCircle(0, 0, inf, 0, 1, 1);
    s.addText(1e308, 0, "breit", 0, 1e308, 1.0, 0, 1, 0);
    // A NaN coordinate, an infinite radius and a text sized 1e308 are all skipped, so the flag
    // stays 0 even though they come first.
    EXPECT_EQ(expectSame(s, "broken"), 0);
    // Seed 7 yields the same 200000 elements on every run, five kinds in turn.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(-5000.0, 5000.0);
    for (int i = 0; i < 200000; ++i) {
        const double x = pos(rng), y = pos(rng);
        switch (i % 5) {
            case 0:
                s.addLine(x, y, x + pos(rng) / 100, y - pos(rng) / 100, 0, 1, 1);
                break;
            case 1:
                s.addArc(x, y, pos(rng) / 50, 10, 200, 0, 1, 1);
                break;
            case 2:
                s.addText(x, y, "Raum", pos(rng) / 20, 0.35, 1.0, 0, 1, 0);
                break;
            case 3:
                s.addRectangle(x, y, pos(rng) / 40, pos(rng) / 40, 30, 0, 1, 1);
                break;
            default:
                s.addRegularPolygon(x, y, pos(rng) / 40, 0, 6, 0, 1, 1);
        }
    }
    // A line starting at negative zero and an all-NaN line close the set; the flag must be 1 and
    // the box must equal the full pass.
    s.addLine(-0.0, 0.0, 6000, 6000, 0, 1, 1);
    s.addLine(nan, nan, nan, nan, 0, 1, 1);
    EXPECT_EQ(expectSame(s, "large"), 1);

    // A smaller drawing loaded into the same model after a larger one.
    ElementStore small = storeWithCapacity(1);
    small.observe(figureIntake()->fresh());
    small.addLine(1, 2, 3, 4, 0, 1, 1);
    // Move-assigning a smaller store replaces the large one, and its extents must be those of its
    // single line, with nothing carried over.
    s = std::move(small);
    WorldBox box;
    ASSERT_EQ(drawingExtents(s, box), 1);
    EXPECT_EQ(box, (WorldBox{1, 2, 3, 4}));
    // Recreating the store empties it; the kept extents stay attached but now report nothing
    // found.
    s.createElementStore(4);
    ASSERT_NE(keptExtents(s), nullptr);
    EXPECT_EQ(drawingExtents(s, box), 0);
}

// The boxes an intake keeps while a drawing is read stand in for those the cache makes in a pass
// afterwards: they must be the same to the bit for every kind (lines take a shorter way there),
// broken and overflowing records among them, with the same totals, also when the store grows
// beyond the capacity it was made with.
TEST(ElementBoxes, BoxesKeptWhileReadingDifferFromThoseMadeAfterwards) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Fills a store with the same 3000 seeded elements, seven kinds in turn, then a NaN line,
    // optionally an overflowing line, and an infinite circle.
    auto fill = [&](ElementStore& s, bool overflow) {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> pos(-5000.0, 5000.0);
        for (int i = 0; i < 3000; ++i) {
            const double x = pos(rng), y = pos(rng), d = pos(rng) / 50;
            switch (i % 7) {
                case 0:
                    s.addLine(x, y, x + d, y - d / 3, 0, 1, 1);
                    break;
                case 1:
                    s.addArc(x, y, d, 10, 200, 0, 1, 1);
                    break;
                case 2:
                    s.addText(x, y, "Raum", d, 0.35, 1.0, 0, 1, 0);
                    break;
                case 3:
                    s.addRectangle(x, y, d, d / 2, 30, 0, 1, 1);
                    break;
                case 4:
                    s.addCircle(x, y, d, 0, 1, 1);
                    break;
                case 5:
                    s.polygonBuilder(ElementStore::PolygonStep::Begin, 3, 0, 0, 1, 1);
                    for (int k = 0; k < 3; ++k) {
                        s.polygonBuilder(ElementStore::PolygonStep::Point, x + k * d, y - d, 0, 1,
                                         1);
                    }
                    s.polygonBuilder(ElementStore::PolygonStep::Finish, 0, 0, 0, 1, 1);
                    break;
                default:
                    s.addRegularPolygon(x, y, d, 0, 6, 0, 1, 1);
            }
        }
        s.addLine(nan, 0, 1, 1, 0, 1, 1);
        if (overflow) {
            s.addLine(-1e300, 0, 1e300, 1, 0, 1, 1);  // beyond the float range: an infinite box
        }
        s.addCircle(0, 0, inf, 0, 1, 1);
    };
    for (const bool overflow : {false, true}) {
        // A capacity of 1000 is below the more than 3000 elements added, so the store grows while
        // the intake keeps its boxes.
        ElementStore kept = storeWithCapacity(1000);  // grown while it is filled
        // Only this store keeps boxes through the intake; plain has none, as the two checks after
        // filling confirm.
        kept.observe(figureIntake(IntakeBoxes::Kept)->fresh());
        ElementStore plain = storeWithCapacity(1000);
        for (ElementStore* s : {&kept, &plain}) {
            fill(*s, overflow);
        }
        ASSERT_NE(keptElementBoxes(kept), nullptr);
        ASSERT_EQ(keptElementBoxes(plain), nullptr);
        ElementCache fromIntake, fromPass;
        // The cache over kept starts from the intake's boxes, while the one over plain computes
        // them in its own pass.
        fromIntake.build(kept);
        fromPass.build(plain);
        ASSERT_EQ(fromIntake.boxes().size(), fromPass.boxes().size());
        for (std::size_t i = 0; i < fromPass.boxes().size(); ++i) {
            const ElementBox a = fromIntake.boxes()[i], b = fromPass.boxes()[i];
            // memcmp compares bytes, so NaN members, which never compare equal with ==, and the
            // sign of zero must match as well.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "element " << i;
        }
        // Query boxes covering everything, the random area, and a small patch near the origin must
        // get the same allInside answer from both caches.
        for (const WorldBox& q : {WorldBox{-1e300, -1e300, 1e300, 1e300},
                                  WorldBox{-6000, -6000, 6000, 6000}, WorldBox{-10, -10, 10, 10}}) {
            EXPECT_EQ(fromIntake.allInside(q), fromPass.allInside(q)) << q.xmax << overflow;
        }
    }
}

TEST(ViewZoom, ZoomWindowCornerOrderDoesNotMatter) {
    View a, b;
    a.fitBox(800, 600, WorldBox{0, 0, 1000, 500});
    b.fitBox(800, 600, WorldBox{0, 0, 1000, 500});
    // The same rectangle is given by opposite corners, in the other order.
    ASSERT_TRUE(a.zoomToDeviceRect(800, 600, 100, 50, 300, 250));
    ASSERT_TRUE(b.zoomToDeviceRect(800, 600, 300, 250, 100, 50));
    EXPECT_EQ(a.currentView(), b.currentView());
    // The window's lower-left corner becomes the world origin.
    View original;
    original.fitBox(800, 600, WorldBox{0, 0, 1000, 500});
    // Device (100, 250) is the window's left, lower corner, since rows grow downwards.
    const WorldPoint corner = deviceToWorld(original.currentView(), 100, 250);
    EXPECT_DOUBLE_EQ(a.currentView().worldOriginX, corner.x);
    EXPECT_DOUBLE_EQ(a.currentView().worldOriginY, corner.y);
}

TEST(ViewZoom, DegenerateBoxesAndEmptyDrawingsKeepTheView) {
    View view;
    view.fitBox(400, 300, WorldBox{0, 0, 40, 30});
    const ViewTransform before = view.currentView();
    const int cursor = view.history().cursor();
    // A box of zero width cannot be fitted.
    EXPECT_FALSE(view.fitBox(400, 300, WorldBox{5, 5, 5, 9}));
    EXPECT_FALSE(view.zoomToDeviceRect(400, 300, 10, 10, 10, 200));  // one pixel wide
    // A client of zero width fails too.
    EXPECT_FALSE(view.fitBox(0, 300, WorldBox{0, 0, 1, 1}));
    ElementStore empty = storeWithCapacity(0);
    EXPECT_FALSE(view.zoomAll(400, 300, empty));
    ElementStore point = storeWithCapacity(1);
    // A single point has no area, so zoomAll fails just as it does for the empty store.
    point.addLine(3, 3, 3, 3, 0, 1, 1);
    EXPECT_FALSE(view.zoomAll(400, 300, point));
    // Failed calls leave both the view and the history cursor untouched.
    EXPECT_EQ(view.currentView(), before);
    EXPECT_EQ(view.history().cursor(), cursor);
}

TEST(ViewZoom, HistoryWrapsAfterElevenZooms) {
    View view;
    // Box i in a 200 by 100 client gives scale min(200 / (10 i), 100 / (5 i)) = 20 / i, so each
    // view can be recognised by its scale.
    auto boxFor = [](int i) { return WorldBox{0, 0, 10.0 * i, 5.0 * i}; };
    for (int i = 1; i <= 11; ++i) {
        ASSERT_TRUE(view.fitBox(200, 100, boxFor(i)));
    }
    // Back from view 11: views 10 down to 2 (nine earlier views), then it wraps to 10 again.
    for (int i = 10; i >= 2; --i) {
        ASSERT_TRUE(view.zoomPrevious(200, 100));
        EXPECT_DOUBLE_EQ(view.currentView().scale, 20.0 / i) << "step to view " << i;
    }
    // The step after view 2 lands on view 10 again, not on view 1 or view 11.
    ASSERT_TRUE(view.zoomPrevious(200, 100));
    EXPECT_DOUBLE_EQ(view.currentView().scale, 20.0 / 10);
}

TEST(ViewZoom, PreviousRightAfterTheFirstZoomKeepsTheView) {
    View view;
    view.fitBox(200, 100, WorldBox{0, 0, 10, 5});
    const ViewTransform first = view.currentView();
    EXPECT_FALSE(view.zoomPrevious(200, 100));  // the never-written all-zero entry
    EXPECT_EQ(view.currentView(), first);
    // The next step back walks on around the ring to the first zoom.
    for (int i = 0; i < 8; ++i) {
        view.zoomPrevious(200, 100);
    }
    // The tenth step back in all reaches the first zoom again and reports success.
    EXPECT_TRUE(view.zoomPrevious(200, 100));
    EXPECT_EQ(view.currentView(), first);
}

TEST(ViewZoom, WheelZoomAboutTheCentreShowsTheMiddleEightyPercent) {
    View view;
    view.fitBox(500, 500, WorldBox{0, 0, 100, 100});
    // A factor of 1.25 at the centre shrinks the visible 100 units to 80, leaving margins of 10 on
    // each side, so world origin x becomes 10.
    ASSERT_TRUE(view.zoomAtPoint(500, 500, 250, 250, 1.25));
    EXPECT_DOUBLE_EQ(view.currentView().scale, 5.0 * 1.25);
    EXPECT_DOUBLE_EQ(view.currentView().worldOriginX, 10.0);
    // Towards the mouse: at the right edge the window shifts by its whole margin.
    View shifted;
    shifted.fitBox(500, 500, WorldBox{0, 0, 100, 100});
    // With the mouse at the right edge, the window ends at the right edge and spans 20 .. 100.
    ASSERT_TRUE(shifted.zoomAtPoint(500, 500, 500, 250, 1.25));
    EXPECT_DOUBLE_EQ(shifted.currentView().worldOriginX, 20.0);
    // Zooming out shows 125 %.
    View out;
    out.fitBox(500, 500, WorldBox{0, 0, 100, 100});
    // A factor of 0.8 moves each side by 500 * (1 - 1 / 0.8) / 2 = -62.5 pixels, truncated to -62,
    // so 624 pixels of the old view fill 500 and the scale becomes 5 * 500 / 624.
    ASSERT_TRUE(out.zoomAtPoint(500, 500, 250, 250, 0.8));
    EXPECT_NEAR(out.currentView().scale, 5.0 * 500.0 / 624.0, 1e-12);  // trunc(-62.5) = -62
}

TEST(ViewZoom, PanDragKeepsTheScaleAndFollowsTheMouse) {
    View view;
    view.fitBox(400, 400, WorldBox{0, 0, 100, 100});
    // The world point under the press is kept, to check afterwards that it follows the mouse.
    const WorldPoint under = deviceToWorld(view.currentView(), 200, 200);
    view.panDragPress(200, 200);
    const DevicePoint scroll = view.panDragMove(400, 400, 230, 190);
    // The returned scroll is the mouse's movement in pixels: (230 - 200, 190 - 200).
    EXPECT_EQ(scroll, (DevicePoint{30, -10}));
    EXPECT_DOUBLE_EQ(view.currentView().scale, 4.0);
    EXPECT_EQ(worldToDevice(view.currentView(), under.x, under.y), (DevicePoint{230, 190}));
}

TEST(ViewZoom, PanStepMovesByAQuarterFromTheOuterThirdsOnly) {
    View view;
    view.fitBox(300, 300, WorldBox{0, 0, 30, 30});  // scale 10
    const ViewTransform before = view.currentView();
    // A click in the middle third of both axes moves nothing and reports false.
    EXPECT_FALSE(view.panStep(300, 300, 150, 150));
    EXPECT_EQ(view.currentView(), before);

    ASSERT_TRUE(view.panStep(300, 300, 10, 290));  // left and bottom thirds
    // A quarter of the 30 visible units is 7.5; clicking in the left and bottom thirds raises both
    // world origins by that amount.
    EXPECT_DOUBLE_EQ(view.currentView().worldOriginX, before.worldOriginX + 7.5);
    EXPECT_DOUBLE_EQ(view.currentView().worldOriginY, before.worldOriginY + 7.5);
    // panStep publishes the new view at once.
    EXPECT_EQ(view.displayedView(), view.currentView());
    ASSERT_TRUE(view.panStep(300, 300, 290, 10));  // right and top thirds: back again
    EXPECT_EQ(view.currentView(), before);
}

TEST(ViewZoom, OutputRescalingIsUndoneByRestore) {
    View view;
    view.fitBox(400, 400, WorldBox{0, 0, 100, 50});
    const ViewTransform screen = view.currentView();
    // 17 becomes the device origin x of the scaled view, as the checks below show.
    view.saveViewForOutput(17);
    EXPECT_EQ(view.displayedView(), screen);  // saving does not publish
    view.scaleView(2.5);
    EXPECT_DOUBLE_EQ(view.displayedView().scale, 10.0);
    // Device origin y scales with the view: 300 * 2.5 = 750.
    EXPECT_EQ(view.displayedView().deviceOriginY, 750);
    EXPECT_EQ(view.displayedView().deviceOriginX, 17);
    view.restoreViewAfterOutput();
    EXPECT_EQ(view.displayedView(), screen);

    // scaleStep halves the scale from 4 to 2 and keeps device origin y as it was.
    view.scaleStep(0.5);
    EXPECT_DOUBLE_EQ(view.currentScale(), 2.0);
    EXPECT_EQ(view.currentView().deviceOriginY, screen.deviceOriginY);
}

TEST(ViewZoomWindowTool, TwoClicksZoomAndMovesDrawTheBand) {
    using Tool = ZoomWindowTool;
    View view;
    view.fitBox(400, 400, WorldBox{0, 0, 100, 100});
    Tool tool;
    Tool::Actions a = tool.command();
    EXPECT_TRUE(a.pushCursor);
    EXPECT_FALSE(a.popCursor);
    EXPECT_EQ(a.statusText, "Fenster zoomen: 1. Punkt");

    // Each event passes its kind, the device position, the view to change and the client size.
    a = tool.handle(Tool::Event::Move, 5, 5, view, 400, 400);
    EXPECT_FALSE(a.drawBand.has_value());  // no band before the first point
    a = tool.handle(Tool::Event::Button, 100, 300, view, 400, 400);
    EXPECT_EQ(a.statusText, "Fenster zoomen: 2. Punkt");
    a = tool.handle(Tool::Event::Move, 150, 250, view, 400, 400);
    // The first band erased is the zero-size rectangle at the first point.
    EXPECT_EQ(a.eraseBand, (Tool::Rect{100, 300, 100, 300}));
    // Bands come as left, top, right, bottom whatever the mouse direction: (100, 300) and (150,
    // 250) give (100, 250, 150, 300).
    EXPECT_EQ(a.drawBand, (Tool::Rect{100, 250, 150, 300}));

    // The expected view comes from zooming a copy of the view with the same two corners.
    View expected = view;
    expected.zoomToDeviceRect(400, 400, 100, 300, 300, 100);
    a = tool.handle(Tool::Event::Button, 300, 100, view, 400, 400);
    EXPECT_TRUE(a.zoomed);
    EXPECT_TRUE(a.popCursor);
    // The last band drawn is erased when the zoom completes.
    EXPECT_EQ(a.eraseBand, (Tool::Rect{100, 250, 150, 300}));
    EXPECT_EQ(a.statusText, "");
    EXPECT_FALSE(tool.active());
    EXPECT_EQ(view.currentView(), expected.currentView());

    // A new command while waiting for the second point erases the band and restores the
    // cursor before starting over.
    tool.command();
    tool.handle(Tool::Event::Button, 10, 10, view, 400, 400);
    tool.handle(Tool::Event::Move, 20, 30, view, 400, 400);
    // Restarting while a band is on screen first undoes both the band and the cursor change.
    a = tool.command();
    EXPECT_TRUE(a.popCursor);
    EXPECT_TRUE(a.pushCursor);
    EXPECT_EQ(a.eraseBand, (Tool::Rect{10, 10, 20, 30}));
    EXPECT_EQ(tool.state(), Tool::State::FirstPoint);
}

}  // namespace
}  // namespace planora
