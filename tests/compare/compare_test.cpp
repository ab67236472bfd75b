// Two revisions of a drawing made with the writer, where the truth is known: what must compare
// equal (record order, format generation, tolerance) and what each kind of edit must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "akt_writer.h"
#include "drawing_compare.h"
#include "drawing_file.h"

namespace planora {
namespace {

using akt::Attributes;

DrawingModel loaded(const akt::Drawing& d) {
    const std::vector<std::uint8_t> bytes = akt::writeDrawing(d);
    DrawingModel m;
    EXPECT_EQ(loadDrawingFromBytes(m, bytes, "revision.akt"), 1) << m.lastLoadError;
    return m;
}

// A small plan: walls, a column, a door swing, room names, a filled counter (from 1200).
akt::Drawing plan(int version, bool counter = true) {
    akt::Drawing d;
    d.version = version;
    for (int i = 0; i < 4; ++i) {
        akt::addLine(d, 0, i * 3.3, 12.5, i * 3.3, Attributes{1, 1, 1, 100});
        akt::addLine(d, i * 4.125, 0, i * 4.125, 9.75, Attributes{1, 2, 1, 100});
    }
    akt::addCircle(d, 6.5, 4.75, 0.375, Attributes{2, 3, 1, 100});
    akt::addArc(d, 4.125, 1.5, 0.875, 0, 90, Attributes{2, 1, 2, 100});
    akt::TextPlacement label;
    label.layer = 3;
    akt::addText(d, 1.5, 1.25, akt::cp1252("Küche"), label);
    akt::addText(d, 5.5, 7.25, akt::cp1252("Wohnen"), label);
    if (counter) {
        akt::addOutline(d, {{8, 1}, {11, 1}, {11, 2.5}, {8, 2.5}}, Attributes{2, 4, 1, 100});
    }
    for (int l = 1; l <= 3; ++l) {
        akt::addLayer(d, l, "Folie " + std::to_string(l));
    }
    return d;
}

// The same records in another order (an arc's head stays before its end).
akt::Drawing shuffled(akt::Drawing d, unsigned seed) {
    std::vector<std::vector<akt::ElementRecord>> units;
    for (const akt::ElementRecord& r : d.elements) {
        if (r.type == akt::type::kArcEnd || r.type == akt::type::kOutlinePoint ||
            r.type == akt::type::kOutlineEnd) {
            units.back().push_back(r);
        } else {
            units.push_back({r});
        }
    }
    std::shuffle(units.begin(), units.end(), std::mt19937(seed));
    d.elements.clear();
    for (const auto& u : units) {
        d.elements.insert(d.elements.end(), u.begin(), u.end());
    }
    return d;
}

std::size_t countOf(const std::vector<ElementChange>& s, ElementChange c) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

TEST(Compare, RecordOrderAloneIsNoDifference) {
    const DrawingModel a = loaded(plan(2500));
    for (unsigned seed : {1u, 2u, 3u}) {
        const CompareResult r = compareDrawings(a, loaded(shuffled(plan(2500), seed)));
        EXPECT_TRUE(r.equal()) << seed;
        EXPECT_EQ(r.unchanged, a.store.elementCount());
        EXPECT_TRUE(r.commonArea);
    }
}

TEST(Compare, FormatGenerationAloneIsNoDifference) {
    // 36-byte records hold float32 numbers (3.3 is not exact in either width) and the layer
    // code in tens; the filled counter exists from 1200 only.
    const DrawingModel newest = loaded(plan(2500, false));
    for (int version : {510, 700, 1100, 1800}) {
        EXPECT_TRUE(compareDrawings(loaded(plan(version, false)), newest).equal()) << version;
    }
    EXPECT_TRUE(compareDrawings(loaded(plan(1800)), loaded(shuffled(plan(2200), 5))).equal());
}

TEST(Compare, DrawingDirectionAloneIsNoDifference) {
    akt::Drawing a, b;
    akt::addLine(a, 1, 2, 7, 3, Attributes{});
    akt::addLine(b, 7, 3, 1, 2, Attributes{});
    akt::addOutline(a, {{0, 0}, {4, 0}, {4, 3}, {0, 3}}, Attributes{});
    akt::addOutline(b, {{4, 3}, {4, 0}, {0, 0}, {0, 3}}, Attributes{});
    EXPECT_TRUE(compareDrawings(loaded(a), loaded(b)).equal());
    akt::Drawing c;
    akt::addLine(c, 7, 3, 1, 2, Attributes{});
    akt::addOutline(c, {{4, 3}, {0, 0}, {4, 0}, {0, 3}}, Attributes{});  // another shape
    EXPECT_EQ(compareDrawings(loaded(a), loaded(c)).changes.size(), 1u);
}

TEST(Compare, EachEditIsReportedAsItsKindOnItsLayers) {
    akt::Drawing before = plan(2500), after = plan(2500);
    akt::addLine(before, 100, 100, 101, 100, Attributes{});  // deleted
    akt::addCircle(after, -50, -50, 1, Attributes{});        // added
    after.elements[0].b += 0.5;                              // the first wall moved
    after.elements[0].d += 0.5;
    after.elements[8].layerPenCode = akt::layerPenCode(2500, 2, 5);  // the column re-pened
    for (int i : {9, 10}) {                                          // the door swing re-layered
        after.elements[i].layerPenCode = akt::layerPenCode(2500, 1, 1);
    }
    after.texts[1].text = "Wohnzimmer";
    CompareOptions o;
    o.groupGap = 0.5;
    const CompareResult r = compareDrawings(loaded(before), loaded(after), o);
    EXPECT_EQ(countOf(r.oldStatus, ElementChange::Changed), 4u);
    EXPECT_EQ(countOf(r.oldStatus, ElementChange::Removed), 1u);
    EXPECT_EQ(countOf(r.newStatus, ElementChange::Changed), 4u);
    EXPECT_EQ(countOf(r.newStatus, ElementChange::Added), 1u);
    // The wall and the door swing lie within the gap of each other; the rest stand apart.
    ASSERT_EQ(r.changes.size(), 5u);
    const ChangeSet& added = r.changes[0];  // ordered from the bottom
    EXPECT_EQ(added.kind, ChangeKind::Added);
    EXPECT_EQ(added.added, 1u);
    EXPECT_DOUBLE_EQ(added.box.xmin, -51);
    const ChangeSet& wallAndDoor = r.changes[1];
    EXPECT_EQ(wallAndDoor.kind, ChangeKind::Changed);
    EXPECT_EQ(wallAndDoor.changed, 2u);
    EXPECT_EQ(wallAndDoor.layers, (std::vector<int>{1, 2}));
    EXPECT_DOUBLE_EQ(wallAndDoor.box.ymin, 0);
    EXPECT_DOUBLE_EQ(wallAndDoor.box.xmax, 12.5);
    const ChangeSet& column = r.changes[2];
    EXPECT_EQ(column.changed, 1u);
    EXPECT_EQ(column.layers, (std::vector<int>{2}));
    EXPECT_EQ(r.changes[3].layers, (std::vector<int>{3}));  // the renamed room
    const ChangeSet& removed = r.changes[4];
    EXPECT_EQ(removed.kind, ChangeKind::Removed);
    EXPECT_EQ(removed.removed, 1u);
    EXPECT_EQ(r.unchanged, loaded(before).store.elementCount() - 5);
}

// A circle's centre moved by (dx, dy); the centre starts just below a cell boundary of the
// lookup (cells of twice the tolerance), so that small moves cross it. The new revision has the
// circle after another element, so that it is found by the lookup and not in record order.
bool circleMovedComparesEqual(double dx, double dy, double tolerance = 0.01) {
    akt::Drawing a, b;
    akt::addCircle(a, 0.0199, 0.0199, 1, Attributes{});
    akt::addLine(a, 5, 5, 6, 6, Attributes{});
    akt::addLine(b, 5, 5, 6, 6, Attributes{});
    akt::addCircle(b, 0.0199 + dx, 0.0199 + dy, 1, Attributes{});
    CompareOptions o;
    o.tolerance = tolerance;
    const CompareResult r = compareDrawings(loaded(a), loaded(b), o);
    return r.equal();
}

TEST(Compare, MovesJustInsideTheToleranceAreEqualAcrossCellBoundaries) {
    EXPECT_TRUE(circleMovedComparesEqual(0.009, 0));
    EXPECT_TRUE(circleMovedComparesEqual(0, 0.009));
    EXPECT_TRUE(circleMovedComparesEqual(0.009, 0.009));
    EXPECT_TRUE(circleMovedComparesEqual(-0.009, -0.009));
    EXPECT_FALSE(circleMovedComparesEqual(0.011, 0));
    EXPECT_FALSE(circleMovedComparesEqual(0, -0.011));
    EXPECT_TRUE(circleMovedComparesEqual(0, 0, 0));
    EXPECT_FALSE(circleMovedComparesEqual(1e-9, 0, 0));
    EXPECT_TRUE(circleMovedComparesEqual(0.4, 0.4, 0.5));
}

TEST(Compare, IgnoringTextsOrPensLeavesOtherEditsReported) {
    akt::Drawing a = plan(2500), b = plan(2500);
    b.texts[0].text = "Kueche";
    b.elements[8].layerPenCode = akt::layerPenCode(2500, 2, 5);
    const DrawingModel oldOne = loaded(a), newOne = loaded(b);
    auto changesWith = [&](bool ignoreText, bool ignorePens) {
        CompareOptions o;
        o.ignoreText = ignoreText;
        o.ignorePens = ignorePens;
        return compareDrawings(oldOne, newOne, o).changes.size();
    };
    EXPECT_EQ(changesWith(false, false), 2u);
    EXPECT_EQ(changesWith(true, false), 1u);
    EXPECT_EQ(changesWith(false, true), 1u);
    EXPECT_EQ(changesWith(true, true), 0u);
    b.texts[0].text = "Kueche";
    b.elements[11].a += 1;  // a text moved is a change even when texts are ignored
    CompareOptions o;
    o.ignoreText = true;
    o.ignorePens = true;
    EXPECT_EQ(compareDrawings(oldOne, loaded(b), o).changes.size(), 1u);
}

TEST(Compare, LayersOfOnlyOneRevisionAreListed) {
    akt::Drawing a = plan(2500), b = plan(2500);
    akt::addLayer(a, 7, "Möbel alt");
    akt::addLayer(b, 8, "Möbel neu");
    const CompareResult r = compareDrawings(loaded(a), loaded(b));
    EXPECT_EQ(r.layersOnlyInOld, std::vector<int>{7});
    EXPECT_EQ(r.layersOnlyInNew, std::vector<int>{8});
    EXPECT_TRUE(r.changes.empty());
    EXPECT_FALSE(r.equal());
}

TEST(Compare, NearbyDifferencesShareAChangeSetAndDistantOnesDoNot) {
    const std::vector<Difference> d = {
        {{0, 0, 1, 1}, 1, 1, ElementChange::Removed},
        {{2.5, 0, 3, 1}, 2, 2, ElementChange::Added},  // 1.5 from the first
        {{10, 0, 11, 1}, 1, 1, ElementChange::Added},
        {{-500, 50, 500, 50.5}, 4, 4, ElementChange::Removed},  // too long for the cells
        {{499, 51.5, 499.5, 52}, 4, 4, ElementChange::Removed},
        {{0, 60, 1, 61}, 4, 4, ElementChange::Removed},
    };
    const std::vector<ChangeSet> sets = groupDifferences(d, 2.0);
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].kind, ChangeKind::Changed);
    EXPECT_EQ(sets[0].layers, (std::vector<int>{1, 2}));
    EXPECT_EQ(sets[0].added + sets[0].removed, 2u);
    EXPECT_DOUBLE_EQ(sets[0].box.xmax, 3);
    EXPECT_EQ(sets[1].kind, ChangeKind::Added);
    EXPECT_EQ(sets[2].kind, ChangeKind::Removed);
    EXPECT_EQ(sets[2].removed, 2u);
    EXPECT_DOUBLE_EQ(sets[2].box.ymax, 52);
    EXPECT_EQ(sets[3].removed, 1u);
}

TEST(Compare, DrawingsApartOrEmptyHaveNoCommonArea) {
    const DrawingModel house = loaded(plan(2500));
    akt::Drawing far;
    akt::addLine(far, 1000, 1000, 1010, 1000, Attributes{1, 1, 1, 100});
    const CompareResult apart = compareDrawings(house, loaded(far));
    EXPECT_FALSE(apart.commonArea);
    EXPECT_EQ(countOf(apart.newStatus, ElementChange::Added), 1u);
    EXPECT_EQ(countOf(apart.oldStatus, ElementChange::Removed), house.store.elementCount());
    EXPECT_FALSE(compareDrawings(house, loaded(akt::Drawing{})).commonArea);
    EXPECT_TRUE(compareDrawings(house, house).commonArea);
}

TEST(Compare, ElementsDrawnTwiceAreEachMatchedOnce) {
    // Every line drawn twice, in another order: each old copy takes one new copy, and a moved
    // copy is one change, not a change and a duplicate.
    akt::Drawing a;
    for (int i = 0; i < 40000; ++i) {
        for (int copy = 0; copy < 2; ++copy) {
            akt::addLine(a, i % 200, i / 200, i % 200 + 0.5, i / 200 + 0.25,
                         Attributes{1, 1, 1, 100});
        }
    }
    akt::Drawing b = shuffled(a, 9);
    b.elements[123].a += 0.25;
    const DrawingModel before = loaded(a);
    const CompareResult r = compareDrawings(before, loaded(b));
    EXPECT_EQ(r.unchanged, 79999u);
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.changes[0].changed, 1u);
    EXPECT_EQ(countOf(r.newStatus, ElementChange::Unchanged), 79999u);
    EXPECT_TRUE(compareDrawings(before, loaded(shuffled(a, 10))).equal());
}

TEST(Compare, ManyElementsDrawnAlikeInOnePlaceDoNotMakeTheComparisonQuadratic) {
    // 60,000 copies of one line, after 300 other lines on the old side and before them on the
    // new, so that the lookup finds them, not the walk in record order; once with the same pen
    // and once with another. Searches that walked past every copy already taken, or drawn with
    // another pen, took well over the limit here.
    akt::Drawing a, b, repened;
    for (int i = 0; i < 300; ++i) {
        akt::addLine(a, i, 0, i, 1, Attributes{});
    }
    for (int i = 0; i < 60000; ++i) {
        akt::addLine(a, 5, 5, 6, 6, Attributes{});
        akt::addLine(b, 5, 5, 6, 6, Attributes{});
        akt::addLine(repened, 5, 5, 6, 6, Attributes{0, 2, 1, 100});
    }
    for (int i = 0; i < 300; ++i) {
        akt::addLine(b, i, 0, i, 1, Attributes{});
        akt::addLine(repened, i, 0, i, 1, Attributes{});
    }
    const DrawingModel before = loaded(a), after = loaded(b), otherPen = loaded(repened);
    const auto start = std::chrono::steady_clock::now();
    const CompareResult same = compareDrawings(before, after);
    const CompareResult other = compareDrawings(before, otherPen);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(same.unchanged, 60300u);
    EXPECT_EQ(countOf(other.newStatus, ElementChange::Changed), 60000u);
}

}  // namespace
}  // namespace planora
