// The comparison as one drawing and the walk through its change sets: which pen and colour each
// element ends up with, what lies on top, what hiding a group hides, and the order Next and
// Previous visit the sets in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "appearance.h"
#include "change_steps.h"
#include "comparison_drawing.h"
#include "figures.h"

namespace planora {
namespace {

// An empty model whose element store is created with 64 and which is marked loaded, so the compare
// and build functions take it as a drawing.
DrawingModel drawing() {
    DrawingModel m;
    m.store.createElementStore(64);
    m.loaded = true;
    return m;
}

// A closed unit square from (x, y): Begin carries 4 where the point steps carry coordinates,
// matching the four corners that follow. Corner 2 is (x + 1, y + 1), so a square at (20, 20) has
// x[2] = 21.
void addSquareArea(ElementStore& s, double x, double y, int layer, int pen) {
    s.polygonBuilder(ElementStore::PolygonStep::Begin, 4, 0, layer, pen, 0);
    for (const auto& [px, py] : {std::pair{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}}) {
        s.polygonBuilder(ElementStore::PolygonStep::Point, px, py, layer, pen, 0);
    }
    s.polygonBuilder(ElementStore::PolygonStep::Finish, 0, 0, layer, pen, 0);
}

// Old: a kept wall, a removed wall, a removed area and a text that is edited. New: the kept
// wall, the edited text and an added wall.
struct Pair {
    DrawingModel oldDrawing = drawing();
    DrawingModel newDrawing = drawing();
    CompareResult result;

    // Layer 1, pen 7 for the walls. The wall at y = 0 appears on both sides (unchanged), the one
    // at y = 5 and the square on layer 2 only in the old (removed), the text at (30, 30) changes
    // (changed), and the wall at y = -50 appears only in the new (added). The new side adds its
    // text before its walls, so record order differs between the sides.
    Pair() {
        oldDrawing.store.addLine(0, 0, 10, 0, 1, 7, 0);
        oldDrawing.store.addLine(0, 5, 10, 5, 1, 7, 0);
        addSquareArea(oldDrawing.store, 20, 20, 2, 9);
        // The literal is split because a hex escape takes every hex digit after it: "\xFCche"
        // would swallow "c" and "e" into one out-of-range escape.
        oldDrawing.store.addText(30, 30,
                                 "K\xFC"
                                 "che",
                                 0, 1, 1, 3, 7, 0);
        newDrawing.store.addText(30, 30,
                                 "K\xFC"
                                 "chen",
                                 0, 1, 1, 3, 7, 0);
        newDrawing.store.addLine(0, 0, 10, 0, 1, 7, 0);
        newDrawing.store.addLine(0, -50, 10, -50, 1, 7, 0);
        result = compareDrawings(oldDrawing, newDrawing);
    }
};

// Captures the i-th element of the comparison drawing as a figure, to read its points and text
// bytes.
CapturedFigure figureAt(const ComparisonDrawing& d, std::size_t i) {
    return captureFigure(d.model.store, d.model.store.elementArray()[i]);
}

TEST(ComparisonDrawing, EachElementCarriesThePenOfItsGroupAndKeepsItsFigure) {
    const Pair p;
    const ComparisonDrawing d = buildComparisonDrawing(p.oldDrawing, p.newDrawing, p.result);
    // The kept wall once, not once per side.
    ASSERT_EQ(d.count(CompareGroup::Unchanged), 1u);
    // Removed: the wall at y = 5 and the square; changed: the old and the new text, both kept.
    ASSERT_EQ(d.count(CompareGroup::Removed), 2u);
    ASSERT_EQ(d.count(CompareGroup::Changed), 2u);
    ASSERT_EQ(d.count(CompareGroup::Added), 1u);
    const Element* e = d.model.store.elementArray();
    for (const CompareGroup g : kAllCompareGroups) {
        const auto k = static_cast<std::size_t>(g);
        // first[k] to end[k] is the range of group k in the store; every element there carries its
        // group's pen and is visible.
        for (std::size_t i = d.first[k]; i < d.end[k]; ++i) {
            EXPECT_EQ(e[i].penField, comparePen(g)) << compareGroupName(g);
            EXPECT_TRUE(e[i].visible());
        }
    }
    // Removed come from the old side, added from the new, with their points and text bytes.
    const auto removed = static_cast<std::size_t>(CompareGroup::Removed);
    // Removed elements keep old record order: the wall at y = 5 first, then the square.
    EXPECT_EQ(figureAt(d, d.first[removed]).y1, 5.0);
    const CapturedFigure area = figureAt(d, d.first[removed] + 1);
    ASSERT_EQ(area.type, FigureType::Area);
    EXPECT_EQ(area.areaFigure.points.size(), 4u);
    EXPECT_EQ(area.areaFigure.points.x[2], 21.0);
    const auto changed = static_cast<std::size_t>(CompareGroup::Changed);
    EXPECT_EQ(figureAt(d, d.first[changed]).textFigure.bytes,
              "K\xFC"
              "che");
    EXPECT_EQ(figureAt(d, d.first[changed] + 1).textFigure.bytes,
              "K\xFC"
              "chen");
    EXPECT_EQ(figureAt(d, d.first[static_cast<std::size_t>(CompareGroup::Added)]).y1, -50.0);
    // The square keeps its layer 2 although its pen becomes the group's.
    EXPECT_EQ(e[d.first[removed] + 1].layer(), 2);
}

TEST(ComparisonDrawing, DifferencesAreDrawnAfterWhatStayedSoNothingCoversThem) {
    const Pair p;
    const ComparisonDrawing d = buildComparisonDrawing(p.oldDrawing, p.newDrawing, p.result);
    auto at = [&](CompareGroup g) { return d.first[static_cast<std::size_t>(g)]; };
    EXPECT_LT(at(CompareGroup::Unchanged), at(CompareGroup::Removed));
    EXPECT_LT(at(CompareGroup::Removed), at(CompareGroup::Changed));
    EXPECT_LT(at(CompareGroup::Changed), at(CompareGroup::Added));
    // Without a legend, nothing follows the last group, so the end of Added is the element count.
    EXPECT_EQ(d.end.back(), d.model.store.elementCount());
}

TEST(ComparisonDrawing, HidingAGroupHidesExactlyItsElementsAndShowingBringsThemBack) {
    const Pair p;
    ComparisonDrawing d = buildComparisonDrawing(p.oldDrawing, p.newDrawing, p.result);
    showCompareGroup(d, CompareGroup::Removed, false);
    const Element* e = d.model.store.elementArray();
    for (std::size_t i = 0; i < d.model.store.elementCount(); ++i) {
        // Hidden elements are picked out by their pen, the only mark a group leaves on an element.
        const bool removed = e[i].penField == comparePen(CompareGroup::Removed);
        EXPECT_EQ(e[i].visible(), !removed) << i;
    }
    showCompareGroup(d, CompareGroup::Removed, true);
    for (std::size_t i = 0; i < d.model.store.elementCount(); ++i) {
        EXPECT_TRUE(e[i].visible()) << i;
        EXPECT_GE(e[i].layer(), 1);  // the layer survives the round trip
    }
    // Outputs leave hidden groups out altogether, and their legend does not list them.
    GroupVisibility noAdded;
    // Hiding Added while building leaves its elements out of the store, not just invisible.
    noAdded.set(CompareGroup::Added, false);
    const LegendText legend{"alt.akt", "neu.akt"};
    const ComparisonDrawing out =
        buildComparisonDrawing(p.oldDrawing, p.newDrawing, p.result, noAdded, &legend);
    EXPECT_EQ(out.count(CompareGroup::Added), 0u);
    for (std::size_t i = 0; i < out.model.store.elementCount(); ++i) {
        EXPECT_NE(out.model.store.elementArray()[i].penField, comparePen(CompareGroup::Added));
    }
}

TEST(ComparisonDrawing, LegendNamesBothFilesAndEveryShownGroupBelowTheDrawing) {
    const Pair p;
    const LegendText legend{"plan_b.akt", "plan_c.akt"};
    const ComparisonDrawing d =
        buildComparisonDrawing(p.oldDrawing, p.newDrawing, p.result, {}, &legend);
    std::vector<std::string> texts;
    std::vector<int> swatchPens;
    const Element* e = d.model.store.elementArray();
    // Legend elements follow the last group, all on kLegendLayer; texts sit below the lowest wall
    // at y = -50.
    for (std::size_t i = d.end.back(); i < d.model.store.elementCount(); ++i) {
        ASSERT_EQ(e[i].layer(), kLegendLayer);
        const CapturedFigure f = captureFigure(d.model.store, e[i]);
        if (f.type == FigureType::Text) {
            texts.emplace_back(f.textFigure.bytes);
            EXPECT_LT(f.textFigure.anchorY, -50.0);  // below the lowest wall
        } else if (f.type == FigureType::Area) {
            swatchPens.push_back(e[i].penField);
        }
    }
    // Six texts: the two file names, then one line for each of the four shown groups.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_NE(texts[0].find("plan_b.akt"), std::string::npos);
    EXPECT_NE(texts[1].find("plan_c.akt"), std::string::npos);
    // Windows-1252 in the drawing: "hinzugefügt" with its one byte for "ü".
    EXPECT_EQ(texts[2], "hinzugef\xFCgt (nur neu): 1 Element");
    std::sort(swatchPens.begin(), swatchPens.end());
    // One swatch area per group, with pens 1 to 4, the pens the groups carry.
    EXPECT_EQ(swatchPens, (std::vector<int>{1, 2, 3, 4}));
}

// Rec. 709 weights on a colour whose low byte is red, next green, then blue.
double luminance(std::uint32_t c) {
    return 0.2126 * (c & 0xFF) + 0.7152 * ((c >> 8) & 0xFF) + 0.0722 * ((c >> 16) & 0xFF);
}

TEST(CompareColours, EveryGroupKeepsItsOwnColourOnWhitePaperAndOnABlackScreen) {
    std::vector<std::uint32_t> seen;
    for (const CompareGroup g : kAllCompareGroups) {
        const std::uint32_t c = compareColour(g);
        // Pens start at 1, so pen p takes entry p - 1 of the colour table.
        EXPECT_EQ(c, compareColours()[static_cast<std::size_t>(comparePen(g) - 1)]);
        // The light-paper rule would print a near-white colour black: every group must survive it.
        EXPECT_EQ(penColourOnPaper(c, 0x00FFFFFFu), c) << compareGroupName(g);
        EXPECT_EQ(penColourOnPaper(c, 0), c) << compareGroupName(g);
        EXPECT_GT(luminance(c), 40.0) << "too dark for a black screen: " << compareGroupName(g);
        EXPECT_LT(luminance(c), 200.0) << "too light for white paper: " << compareGroupName(g);
        // No two groups share a colour.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 0);
        seen.push_back(c);
    }
    auto red = [](std::uint32_t c) { return int(c & 0xFF); };
    auto green = [](std::uint32_t c) { return int((c >> 8) & 0xFF); };
    // Added must be clearly green and Removed clearly red: the main channel more than twice the
    // other.
    EXPECT_GT(green(compareColour(CompareGroup::Added)),
              2 * red(compareColour(CompareGroup::Added)));
    EXPECT_GT(red(compareColour(CompareGroup::Removed)),
              2 * green(compareColour(CompareGroup::Removed)));
    // Areas take their pen's colour only when asked to.
    EXPECT_EQ(areaFillColour(AreaColouring::ByPen, 0x00112233u), 0x00112233u);
    EXPECT_EQ(areaFillColour(AreaColouring::Fixed, 0x00112233u), kAreaFillColour);
}

// Four sets: added-only, removed-only, changed, and a mixed set with one added and one removed
// element, whose kind is left at its default.
std::vector<ChangeSet> sets() {
    ChangeSet added, removed, changed, mixed;
    added.kind = ChangeKind::Added;
    added.added = 2;
    removed.kind = ChangeKind::Removed;
    removed.removed = 1;
    changed.changed = 1;
    mixed.added = 1;
    mixed.removed = 1;
    return {added, removed, changed, mixed};
}

TEST(ChangeSteps, NextAndPreviousVisitEverySetInListOrderAndGoRound) {
    const auto s = sets();
    const GroupVisibility all;
    std::optional<std::size_t> at;
    std::vector<std::size_t> forward, backward;
    for (int k = 0; k < 5; ++k) {
        // From no current set, +1 starts at the first set and -1 at the last; both wrap around the
        // ends.
        at = stepChangeSet(s, at, +1, all);
        forward.push_back(*at);
    }
    EXPECT_EQ(forward, (std::vector<std::size_t>{0, 1, 2, 3, 0}));
    at.reset();
    for (int k = 0; k < 5; ++k) {
        at = stepChangeSet(s, at, -1, all);
        backward.push_back(*at);
    }
    EXPECT_EQ(backward, (std::vector<std::size_t>{3, 2, 1, 0, 3}));
    EXPECT_EQ(stepChangeSet({}, std::nullopt, +1, all), std::nullopt);
    // The index is zero-based: set 2 of 12 is titled "Änderung 3 von 12".
    EXPECT_EQ(changeSetTitle(2, 12), "Änderung 3 von 12");
}

TEST(ChangeSteps, SetsOfHiddenGroupsArePassedOver) {
    const auto s = sets();
    GroupVisibility v;
    v.set(CompareGroup::Added, false);
    // The mixed set still shows its removed element; the added-only one is passed over.
    EXPECT_EQ(stepChangeSet(s, std::nullopt, +1, v), 1u);
    // From set 3 forward wraps past the hidden set 0 to set 1; from 1 backward wraps the other way
    // to 3.
    EXPECT_EQ(stepChangeSet(s, 3u, +1, v), 1u);
    EXPECT_EQ(stepChangeSet(s, 1u, -1, v), 3u);
    v.set(CompareGroup::Removed, false);
    // With Added and Removed hidden only set 2 is left, and stepping from it returns to it.
    EXPECT_EQ(stepChangeSet(s, std::nullopt, +1, v), 2u);
    EXPECT_EQ(stepChangeSet(s, 2u, +1, v), 2u);  // the only one left
    v.set(CompareGroup::Changed, false);
    // With every change group hidden, no set is shown and the step gives nothing.
    EXPECT_EQ(stepChangeSet(s, 2u, +1, v), std::nullopt);
    // Hiding the unchanged hides no change.
    GroupVisibility noUnchanged;
    noUnchanged.set(CompareGroup::Unchanged, false);
    for (const ChangeSet& c : s) {
        EXPECT_TRUE(changeSetShown(c, noUnchanged));
    }
}

}  // namespace
}  // namespace planora
