// Surfaces that take figures one call at a time (SVG, PDF, the printer): the elements get drawing
// levels that keep the pixels of the array order, are sorted by level and pen, and drawn in runs
// of one pen.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "element_cache.h"
#include "element_drawer.h"
#include "figure_mapper.h"
#include "figures.h"
#include "renderer.h"

namespace planora {

using namespace raster;

namespace {

constexpr int kCell = 16;  // side of a cell of the coarse surface grid, in pixels

// The grid cell of a device coordinate along an axis of `count` cells, clamped to the grid. The
// clamp comes before the conversion to int, so infinite and far-away values are safe.
int cellOf(double v, int count) {
    if (!(v >= 0.0)) {
        return 0;
    }
    const double c = v / kCell;
    return c < static_cast<double>(count - 1) ? static_cast<int>(c) : count - 1;
}

// The cells of the coarse grid (cellsX by cellsY over a surface of width by height pixels) that
// an element's pixels can reach: its box mapped to the device, plus a margin. False when that
// lies wholly outside the surface; a box that maps to no number reaches every cell on that side.
struct CellRange {
    int x0, x1, y0, y1;
};

bool cellsOfBox(const ElementBox& b, const ViewTransform& view, int width, int height, int cellsX,
                int cellsY, CellRange& cells) {
    const double s = view.scale;
    const double fx0 = (b.xmin - view.worldOriginX) * s + view.deviceOriginX + 1 - 2;
    const double fx1 = (b.xmax - view.worldOriginX) * s + view.deviceOriginX + 1 + 2;
    const double fy0 = view.deviceOriginY - (b.ymax - view.worldOriginY) * s - 2;
    const double fy1 = view.deviceOriginY - (b.ymin - view.worldOriginY) * s + 2;
    if (!(fx1 >= 0.0) || !(fx0 < width) || !(fy1 >= 0.0) || !(fy0 < height)) {
        if (!(std::isnan(fx0) || std::isnan(fx1) || std::isnan(fy0) || std::isnan(fy1))) {
            return false;
        }
    }
    cells.x0 = std::isnan(fx0) ? 0 : cellOf(fx0, cellsX);
    cells.x1 = std::isnan(fx1) ? cellsX - 1 : cellOf(fx1, cellsX);
    cells.y0 = std::isnan(fy0) ? 0 : cellOf(fy0, cellsY);
    cells.y1 = std::isnan(fy1) ? cellsY - 1 : cellOf(fy1, cellsY);
    return true;
}

// The level of an element of colour `id` over these cells: one above the highest level of
// another colour there.
template <typename CellTop>
std::int32_t levelOver(const CellTop* cellTops, int cellsX, const CellRange& r, std::uint16_t id) {
    std::int32_t level = 0;
    for (int cy = r.y0; cy <= r.y1; ++cy) {
        const CellTop* row = cellTops + static_cast<std::size_t>(cy) * cellsX;
        for (int cx = r.x0; cx <= r.x1; ++cx) {
            const CellTop& c = row[cx];
            const std::int32_t other = c.colour1 != id ? c.level1 : c.level2;
            level = std::max(level, other + 1);
        }
    }
    return level;
}

// Records an element of colour `id` at `level` in these cells.
template <typename CellTop>
void raiseCells(CellTop* cellTops, int cellsX, const CellRange& r, std::uint16_t id,
                std::int32_t level) {
    for (int cy = r.y0; cy <= r.y1; ++cy) {
        CellTop* row = cellTops + static_cast<std::size_t>(cy) * cellsX;
        for (int cx = r.x0; cx <= r.x1; ++cx) {
            CellTop& c = row[cx];
            if (c.colour1 == id) {
                c.level1 = std::max(c.level1, level);
            } else if (level >= c.level1) {
                c.level2 = c.level1;
                c.level1 = level;
                c.colour1 = id;
            } else {
                c.level2 = std::max(c.level2, level);
            }
        }
    }
}

}  // namespace

Renderer::GroupCounts Renderer::assignDrawingLevels(const ViewTransform& view, int width,
                                                    int height, const ElementStore& store,
                                                    bool black) {
    // Drawing order: the pixels are opaque and aliased, so a pixel ends up in the colour of the
    // last element in array order that touches it. Only elements of different colours whose
    // areas meet need to keep their order; everything else may be drawn in runs of one pen. Each
    // element gets a level one above the highest level of an earlier element of another colour
    // in the same cells of a coarse grid over the surface; drawing by level, and within a level
    // by colour and dash style, then gives the pixels of the array order.
    const int cellsX = (width + kCell - 1) / kCell;
    const int cellsY = (height + kCell - 1) / kCell;
    cells_.assign(static_cast<std::size_t>(cellsX) * cellsY, CellTop{});
    CellTop* cellTops = cells_.data();

    std::vector<std::uint32_t>& colourOf = colourIds_;  // colour id -> 0x00BBGGRR
    colourOf.clear();
    auto colourId = [&](std::uint32_t colour) {
        for (std::size_t k = 0; k < colourOf.size(); ++k) {
            if (colourOf[k] == colour) {
                return static_cast<std::uint16_t>(k);
            }
        }
        colourOf.push_back(colour);
        return static_cast<std::uint16_t>(colourOf.size() - 1);
    };

    const Element* elements = store.elementArray();
    const std::span<const ElementBox> boxes = cache_->boxes();
    order_.clear();
    std::int32_t maxLevel = 0;
    for (std::uint32_t i : candidates_) {
        const Element& e = elements[i];
        CellRange cells;
        if (e.layerField < 1 || !cellsOfBox(boxes[i], view, width, height, cellsX, cellsY, cells)) {
            continue;  // hidden, or wholly outside the surface
        }
        const std::uint32_t colour =
            figureTypeOf(e) == FigureType::Area
                ? areaFillColour(areaColouring_, colourFor(e.penField, black))
                : colourFor(e.penField, black);
        const std::uint16_t id = colourId(colour);
        const std::int32_t level = levelOver(cellTops, cellsX, cells, id);
        raiseCells(cellTops, cellsX, cells, id, level);
        maxLevel = std::max(maxLevel, level);
        const auto style = static_cast<std::uint32_t>(dashStyleForCode(e.lineStyle));
        order_.push_back({i, level, (static_cast<std::uint32_t>(id) << kDashStyleBits) | style});
    }
    return GroupCounts{maxLevel, colourOf.size() << kDashStyleBits};
}

void Renderer::sortByLevelAndPen(const GroupCounts& groups) {
    // Sort by (level, colour, style), keeping the array order within each group: a counting
    // sort where the keys are few, else a stable sort.
    const std::size_t groupsPerLevel = groups.perLevel;
    const std::size_t keyCount = (static_cast<std::size_t>(groups.maxLevel) + 1) * groupsPerLevel;
    sorted_.resize(order_.size());
    if (keyCount <= 4 * order_.size() + 4096) {
        std::vector<std::uint32_t>& start = bucketStart_;
        start.assign(keyCount + 1, 0);
        for (const OrderItem& o : order_) {
            ++start[static_cast<std::size_t>(o.level) * groupsPerLevel + o.group + 1];
        }
        for (std::size_t k = 0; k < keyCount; ++k) {
            start[k + 1] += start[k];
        }
        for (const OrderItem& o : order_) {
            sorted_[start[static_cast<std::size_t>(o.level) * groupsPerLevel + o.group]++] =
                o.index;
        }
        return;
    }
    std::stable_sort(order_.begin(), order_.end(), [](const OrderItem& a, const OrderItem& b) {
        return a.level != b.level ? a.level < b.level : a.group < b.group;
    });
    for (std::size_t k = 0; k < order_.size(); ++k) {
        sorted_[k] = order_[k].index;
    }
}

void Renderer::drawSortedRuns(DrawingSurface& surface, const ViewTransform& view,
                              const ElementStore& store, bool black) {
    // Runs of segments with one pen are handed over together.
    const Element* elements = store.elementArray();
    SegmentSink sink(surface, true);
    std::vector<DevicePoint> points;
    bool penSet = false;
    std::uint32_t penColourNow = 0;
    DashStyle penStyleNow = DashStyle::Solid;
    for (std::uint32_t i : sorted_) {
        const Element& e = elements[i];
        const std::uint32_t colour = colourFor(e.penField, black);
        const DashStyle style = dashStyleForCode(e.lineStyle);
        const bool samePen = penSet && colour == penColourNow && style == penStyleNow;
        if (!samePen || !drawsSegments(e)) {
            sink.flush();
        }
        if (!samePen) {
            surface.setPen(colour, style);
            penSet = true;
            penColourNow = colour;
            penStyleNow = style;
        }
        drawFigures(sink, view, store, e, points, areaFillColour(areaColouring_, colour));
    }
    sink.flush();
}

}  // namespace planora
