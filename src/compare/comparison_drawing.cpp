/*
 * Builds a single drawing that shows two revisions at once. Elements of each comparison group are
 * copied from the old or the new side into a fresh store, with one pen for each group. The range
 * of each group's elements is recorded in `first` and `end`. Layers of both sides are merged and
 * made visible, and a legend can be added below. The parts are copied in this order: unchanged,
 * removed, changed on the old side, changed on the new side, added. This order lets one range
 * cover both halves of the changed group, which showCompareGroup then hides or shows by the sign
 * of each element's layer field.
 */
#include "comparison_drawing.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "element_intake.h"
#include "text_encoding.h"

namespace planora {

namespace {

std::size_t indexOf(CompareGroup g) {
    return static_cast<std::size_t>(g);
}

// The group of an element of either side; none for an old element that stayed (the new side
// draws it).
std::optional<CompareGroup> groupOf(ElementChange change, bool oldSide) {
    switch (change) {
        case ElementChange::Unchanged:
            // Unchanged elements are taken only from the new side, so each is drawn once.
            return oldSide ? std::nullopt : std::optional(CompareGroup::Unchanged);
        case ElementChange::Removed:
            return CompareGroup::Removed;
        case ElementChange::Added:
            return CompareGroup::Added;
        case ElementChange::Changed:
            return CompareGroup::Changed;
    }
    return std::nullopt;
}

void copyGroup(ElementStore& into, const DrawingModel& from,
               const std::vector<ElementChange>& status, bool oldSide, CompareGroup group) {
    const Element* elements = from.store.elementArray();
    // Status entries or elements beyond the shorter of the two are ignored.
    const std::size_t n = std::min(status.size(), from.store.elementCount());
    const int pen = comparePen(group);
    for (std::size_t i = 0; i < n; ++i) {
        if (groupOf(status[i], oldSide) == group) {
            into.addCopy(from.store, elements[i], pen);
        }
    }
}

void mergeLayers(DrawingModel& into, const DrawingModel& oldDrawing,
                 const DrawingModel& newDrawing) {
    // Layers of the new side come first. Layers known only to the old side are appended, and all
    // are made visible so that no difference is hidden by its layer.
    into.layers = newDrawing.layers;
    for (const LayerEntry& l : oldDrawing.layers) {
        const bool known = std::any_of(into.layers.begin(), into.layers.end(),
                                       [&](const LayerEntry& n) { return n.number == l.number; });
        if (!known) {
            into.layers.push_back(l);
        }
    }
    for (LayerEntry& l : into.layers) {
        l.visible = 1;
    }
}

// "1 Element", "942.875 Elemente": thousands marked with points, as German writes them.
std::string countText(std::size_t n) {
    std::string digits = std::to_string(n);
    // Inserts points from the right: 1234567 gets one at 4 and then at 1, giving "1.234.567".
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, '.');
    }
    return digits + (n == 1 ? " Element" : " Elemente");
}

// A filled square of side `side` with its lower left corner at (x, y).
void addSwatch(ElementStore& store, double x, double y, double side, int pen) {
    // Begin announces four points, each Point step adds a corner, and Finish closes the polygon.
    store.polygonBuilder(ElementStore::PolygonStep::Begin, 4, 0, kLegendLayer, pen, 0);
    const double xs[4] = {x, x + side, x + side, x};
    const double ys[4] = {y, y, y + side, y + side};
    for (int k = 0; k < 4; ++k) {
        store.polygonBuilder(ElementStore::PolygonStep::Point, xs[k], ys[k], kLegendLayer, pen, 0);
    }
    store.polygonBuilder(ElementStore::PolygonStep::Finish, 0, 0, kLegendLayer, pen, 0);
}

// Below the drawing: the two files, then a swatch and the element count of each group shown,
// the differences first. Letters are a fiftieth of the drawing's larger side high.
void addLegend(ComparisonDrawing& d, const GroupVisibility& visibility, const LegendText& text) {
    ElementStore& store = d.model.store;
    const GeometryBox box = drawingExtentsOf(store).value_or(GeometryBox{0, 0, 100, 100});
    // The floor keeps letters above zero height when the drawing is empty or flat. Example: a 500
    // by 200 drawing gives h = 10 and a step of 18.
    const double size = std::max({box.xmax - box.xmin, box.ymax - box.ymin, 1e-3});
    const double h = size / 50.0, step = 1.8 * h;
    // The legend starts two letter heights below the drawing and moves down one step per line.
    double y = box.ymin - 2.0 * h;
    const int titlePen = comparePen(CompareGroup::Unchanged);
    store.addText(box.xmin, y, toCp1252FromUtf8("Vergleich alt: " + text.oldName), 0, h, 1,
                  kLegendLayer, titlePen, 0);
    y -= step;
    store.addText(box.xmin, y, toCp1252FromUtf8("neu: " + text.newName), 0, h, 1, kLegendLayer,
                  titlePen, 0);
    const CompareGroup order[] = {CompareGroup::Added, CompareGroup::Removed, CompareGroup::Changed,
                                  CompareGroup::Unchanged};
    for (const CompareGroup g : order) {
        if (!visibility[g]) {
            continue;
        }
        y -= step;
        addSwatch(store, box.xmin, y, h, comparePen(g));
        // Counts come from the recorded ranges, so a group that is hidden shows no line at all.
        const std::string line = std::string(compareGroupName(g)) + ": " + countText(d.count(g));
        store.addText(box.xmin + 1.6 * h, y, toCp1252FromUtf8(line), 0, h, 1, kLegendLayer,
                      comparePen(g), 0);
    }
    // Added after the layers are merged, so the legend layer is always present and visible.
    d.model.layers.push_back(LayerEntry{kLegendLayer, 1, "Legende"});
}

}  // namespace

int comparePen(CompareGroup group) {
    // Pens run from 1, in the order of the group enumerators.
    return static_cast<int>(indexOf(group)) + 1;
}

const std::array<std::uint32_t, kCompareGroups>& compareColours() {
    // 0x00BBGGRR: grey 150, red (220, 0, 0), a deep yellow (200, 160, 0), green (0, 170, 0). Each
    // stays below the luminance at which light pens are darkened on white paper, so that a
    // printed or exported comparison shows the colours of the legend.
    static constexpr std::array<std::uint32_t, kCompareGroups> kColours{0x00969696u, 0x000000DCu,
                                                                        0x0000A0C8u, 0x0000AA00u};
    return kColours;
}

std::uint32_t compareColour(CompareGroup group) {
    return compareColours()[indexOf(group)];
}

const char* compareGroupName(CompareGroup group) {
    switch (group) {
        case CompareGroup::Unchanged:
            return "unverändert";
        case CompareGroup::Removed:
            return "entfernt (nur alt)";
        case CompareGroup::Changed:
            return "geändert";
        case CompareGroup::Added:
            return "hinzugefügt (nur neu)";
    }
    // Reached only for a value outside the listed groups.
    return "";
}

ComparisonDrawing buildComparisonDrawing(const DrawingModel& oldDrawing,
                                         const DrawingModel& newDrawing,
                                         const CompareResult& result,
                                         const GroupVisibility& visibility,
                                         const LegendText* legend) {
    ComparisonDrawing d;
    DrawingModel& m = d.model;
    // Every element of the new side and at most every one of the old, the legend's few besides.
    const std::size_t capacity =
        oldDrawing.store.elementCount() + newDrawing.store.elementCount() + 32;
    m.store.observe(figureIntake()->fresh());
    // A store smaller than asked for is reported as an allocation failure.
    if (m.store.createElementStore(capacity) < capacity) {
        throw std::bad_alloc();
    }
    struct Part {
        CompareGroup group;
        bool oldSide;
    };
    const Part parts[] = {{CompareGroup::Unchanged, false},
                          {CompareGroup::Removed, true},
                          {CompareGroup::Changed, true},
                          {CompareGroup::Changed, false},
                          {CompareGroup::Added, false}};
    for (const Part& p : parts) {
        const std::size_t g = indexOf(p.group);
        // The changed group's start is set only at its old-side part, and its end after each part.
        // The range therefore spans both halves. A hidden group gets first equal to end, which is
        // an empty range.
        if (p.group != CompareGroup::Changed || p.oldSide) {
            d.first[g] = m.store.elementCount();
        }
        if (visibility[p.group]) {
            copyGroup(m.store, p.oldSide ? oldDrawing : newDrawing,
                      p.oldSide ? result.oldStatus : result.newStatus, p.oldSide, p.group);
        }
        d.end[g] = m.store.elementCount();
    }
    // Header values, scales and path come from the new side only.
    m.version = newDrawing.version;
    m.headerValues = newDrawing.headerValues;
    m.scales = newDrawing.scales;
    m.currentDrawingPath = newDrawing.currentDrawingPath;
    mergeLayers(m, oldDrawing, newDrawing);
    if (legend) {
        addLegend(d, visibility, *legend);
    }
    m.loaded = true;
    return d;
}

void showCompareGroup(ComparisonDrawing& drawing, CompareGroup group, bool shown) {
    Element* elements = drawing.model.store.mutableElementArray();
    const std::size_t g = indexOf(group);
    for (std::size_t i = drawing.first[g]; i < drawing.end[g]; ++i) {
        // The field holds the layer plus one and is negative when hidden: layer 4 becomes 5 when
        // shown and -5 when hidden.
        const std::int32_t field = elements[i].layer() + 1;
        elements[i].layerField = shown ? field : -field;
    }
}

}  // namespace planora
