// Two compared revisions as one drawing: every element of the new revision and the removed and
// changed ones of the old, each drawn with the pen of its group, so that the view, measuring,
// printing and every output show the comparison as they show any drawing. The renderer is given
// the group colours for those pens (and areas in their pen's colour, appearance.h).
//
// The groups are drawn one after the other, so that the differences lie on top of what stayed
// as it was: unchanged, removed, changed (the old figure, then the new one), added.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "drawing_compare.h"
#include "drawing_model.h"

namespace planora {

enum class CompareGroup : std::uint8_t { Unchanged, Removed, Changed, Added };
inline constexpr std::size_t kCompareGroups = 4;
inline constexpr std::array<CompareGroup, kCompareGroups> kAllCompareGroups{
    CompareGroup::Unchanged, CompareGroup::Removed, CompareGroup::Changed, CompareGroup::Added};

// The pen a group's elements carry in the comparison drawing (1 to 4).
int comparePen(CompareGroup group);
// The colour (0x00BBGGRR) of each pen 1 to 4, in pen order: grey, red, yellow, green, each
// readable on white paper and on a black screen.
const std::array<std::uint32_t, kCompareGroups>& compareColours();
std::uint32_t compareColour(CompareGroup group);
// "unverändert", "entfernt (nur alt)", "geändert", "hinzugefügt (nur neu)".
const char* compareGroupName(CompareGroup group);

// Which groups are shown; all of them unless hidden.
struct GroupVisibility {
    std::array<bool, kCompareGroups> shown{true, true, true, true};

    bool operator[](CompareGroup g) const { return shown[static_cast<std::size_t>(g)]; }
    void set(CompareGroup g, bool on) { shown[static_cast<std::size_t>(g)] = on; }
};

struct ComparisonDrawing {
    DrawingModel model;
    // The elements of each group in the model's store: [first, end), in group order.
    std::array<std::size_t, kCompareGroups> first{};
    std::array<std::size_t, kCompareGroups> end{};

    std::size_t count(CompareGroup g) const {
        const auto i = static_cast<std::size_t>(g);
        return end[i] - first[i];
    }
};

// What an output of the comparison carries besides the drawing: a legend below it that names
// both files and gives each group's colour with its element count.
struct LegendText {
    std::string oldName;  // UTF-8
    std::string newName;
};

// The comparison of `oldDrawing` and `newDrawing` as `result` found it, with the groups that
// `visibility` shows, and a legend when one is given. The layers are those of both revisions
// (a legend has a layer of its own, "Legende"); scales and header are the new revision's. Throws
// std::bad_alloc when the memory cannot be had.
ComparisonDrawing buildComparisonDrawing(const DrawingModel& oldDrawing,
                                         const DrawingModel& newDrawing,
                                         const CompareResult& result,
                                         const GroupVisibility& visibility = {},
                                         const LegendText* legend = nullptr);

// Shows or hides every element of a group (the drawing must have no legend).
void showCompareGroup(ComparisonDrawing& drawing, CompareGroup group, bool shown);

// The layer number of the legend.
inline constexpr int kLegendLayer = 9999;

}  // namespace planora
