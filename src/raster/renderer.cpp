/*
 * Turns pen numbers into colours through the pen table and the palette, and draws a store's
 * elements on a surface. There are two routes: one element at a time in array order, or the fast
 * path. The fast path falls back to the one-at-a-time route for inputs it cannot handle. Otherwise
 * it reuses or builds the shared ElementCache of boxes and culls to the wanted area. On
 * direct-pixel surfaces it then draws in array order, in two bands, or as a small raster. On other
 * surfaces it sorts candidates by level and pen and draws them in runs. The working vectors are
 * kept between paints.
 */
#include "renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "appearance.h"
#include "band_worker.h"
#include "element_cache.h"
#include "element_drawer.h"
#include "figure_mapper.h"
#include "figures.h"

namespace planora {

using namespace raster;

const std::array<std::uint32_t, 16>& defaultColourTable() {
    // Red goes into the low byte, so rgb(255, 0, 0) is 0x0000FF, matching the 0x00BBGGRR layout.
    auto rgb = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return r | (g << 8) | (b << 16);
    };
    static const std::array<std::uint32_t, 16> table = {
        rgb(192, 192, 192), rgb(0, 0, 255),   rgb(0, 255, 0),   rgb(0, 255, 255),
        rgb(255, 0, 0),     rgb(0, 0, 255),   rgb(255, 255, 0), rgb(255, 255, 255),
        rgb(80, 80, 192),   rgb(0, 0, 192),   rgb(0, 192, 0),   rgb(0, 192, 192),
        rgb(192, 0, 0),     rgb(192, 0, 192), rgb(192, 192, 0), rgb(128, 128, 128)};
    return table;
}

std::array<std::int32_t, 33> initialPenTable() {
    std::array<std::int32_t, 33> table{};
    // Pen 2 gets colour number 1 and pen 8 gets 7. Pens 0, 1 and 9 to 32 keep the zero from the
    // value-initialised array.
    for (int pen = 2; pen <= 8; ++pen) {
        table[static_cast<std::size_t>(pen)] = pen - 1;
    }
    return table;
}

DashStyle dashStyleForCode(std::int32_t code) {
    switch (code) {
        case 2:
        case 3:
        case 4:
        case 8:
        case 9:
            return DashStyle::Dash;
        case 5:
            return DashStyle::Dot;
        case 6:
        case 7:
            return DashStyle::DashDot;
        case 10:
            return DashStyle::DashDotDot;
        // Every code not listed, including 0, 1 and negative codes, draws solid.
        default:
            return DashStyle::Solid;
    }
}

Renderer::Renderer()
    : penTable_(initialPenTable()),
      palette_(defaultColourTable().begin(), defaultColourTable().end()) {}

Renderer::~Renderer() = default;

void Renderer::setPenTable(std::span<const std::int32_t> colourNumbers) {
    // Entry 0 is never written. A span of 40 numbers copies only the first 32, into pens 1 to 32.
    const std::size_t n = std::min<std::size_t>(colourNumbers.size(), kPenCount - 1);
    for (std::size_t i = 0; i < n; ++i) {
        penTable_[i + 1] = std::max(colourNumbers[i], 0);
    }
}

void Renderer::setColourPalette(std::span<const std::uint32_t> colours) {
    if (colours.empty()) {
        palette_.assign(defaultColourTable().begin(), defaultColourTable().end());
    } else {
        palette_.assign(colours.begin(), colours.end());
    }
    // The top byte is cleared on the built-in and the given colours alike, so every entry is plain
    // 0x00BBGGRR.
    for (std::uint32_t& c : palette_) {
        c &= 0x00FFFFFF;
    }
}

bool Renderer::setDrawingShown(bool shown) {
    const bool previous = drawingShown_;
    drawingShown_ = shown;
    return previous;
}

std::uint32_t Renderer::penColour(std::int32_t penNumber) const {
    return colourFor(penNumber, blackOutput_);
}

std::uint32_t Renderer::colourFor(std::int32_t penNumber, bool black) const {
    return strokeColour(ownPenColour(penNumber), black, backgroundColour_);
}

std::uint32_t Renderer::ownPenColour(std::int32_t penNumber) const {
    // Pen numbers outside the table use colour number 0.
    std::int32_t c = 0;
    if (penNumber >= 0 && penNumber < static_cast<std::int32_t>(kPenCount)) {
        c = penTable_[static_cast<std::size_t>(penNumber)];
    }
    // Colour number 37 becomes 5. A result past the end of the palette, such as 20 with 16
    // entries, falls back to entry 0 below.
    c %= 32;  // the stored numbers are never negative
    // Colour numbers without a palette entry take entry 0.
    const std::size_t index = static_cast<std::size_t>(c) < palette_.size() ? c : 0;
    return palette_[index];
}

std::array<std::uint32_t, Renderer::kPenCount + 1> Renderer::penColours(bool black) const {
    std::array<std::uint32_t, kPenCount + 1> colours{};
    for (std::size_t pen = 0; pen < kPenCount; ++pen) {
        colours[pen] = colourFor(static_cast<std::int32_t>(pen), black);
    }
    // ownPenColour maps -1 to colour number 0, the same as any pen number outside the table.
    colours[kPenCount] = colourFor(-1, black);  // every pen outside the table
    return colours;
}

void Renderer::invalidateElementCache() {
    cache_.reset();
}

int Renderer::renderDrawing(DrawingSurface& surface, const View& view, const DrawingModel& model,
                            Path path) {
    return renderElements(surface, view.displayedView(), model.store, path);
}

int Renderer::render(DrawingSurface& surface, const ElementStore& store,
                     const RenderRequest& request) {
    if (request.background) {
        const int w = surface.width();
        const int h = surface.height();
        // The background is filled before the elements so they paint over it. A surface with zero
        // width or height gets no fill.
        if (w > 0 && h > 0) {
            const std::array<DevicePoint, 4> area{{{0, 0}, {w, 0}, {w, h}, {0, h}}};
            surface.fillPolygon(area, *request.background & 0x00FFFFFF);
        }
    }
    draw(surface, request.view, store, request.path, request.blackOutput, request.clip);
    return -1;
}

int Renderer::renderElements(DrawingSurface& surface, const ViewTransform& view,
                             const ElementStore& store, Path path) {
    // Unlike render, this takes the renderer's own blackOutput_ and never clips.
    draw(surface, view, store, path, blackOutput_, std::nullopt);
    return -1;
}

void Renderer::draw(DrawingSurface& surface, const ViewTransform& view, const ElementStore& store,
                    Path path, bool black, const std::optional<DeviceArea>& clip) {
    if (path == Path::ElementByElement) {
        renderOneByOne(surface, view, store, black);
    } else {
        renderFast(surface, view, store, black, clip);
    }
}

void Renderer::renderOneByOne(DrawingSurface& surface, const ViewTransform& view,
                              const ElementStore& store, bool black) {
    SegmentSink sink(surface, false);
    std::vector<DevicePoint> points;
    for (const Element& e : store.elements()) {
        // Elements with a layer below 1 are not drawn.
        if (e.layerField < 1) {
            continue;
        }
        const std::uint32_t colour = colourFor(e.penField, black);
        // The pen is set for each element before its figures, so a surface sees one setPen call
        // per drawn element.
        surface.setPen(colour, dashStyleForCode(e.lineStyle));
        drawFigures(sink, view, store, e, points, areaFillColour(areaColouring_, colour));
    }
}

void Renderer::renderFast(DrawingSurface& surface, const ViewTransform& view,
                          const ElementStore& store, bool black,
                          const std::optional<DeviceArea>& clip) {
    const std::size_t n = store.elementCount();
    const int width = surface.width();
    const int height = surface.height();
    // Any of these sends the paint to the one-at-a-time route. !(scale > 0) also catches NaN. The
    // count limit keeps every index within the 32-bit candidate entries.
    if (n == 0 || !(view.scale > 0.0) || !std::isfinite(view.scale) || width <= 0 || height <= 0 ||
        n > 0xFFFFFFFFu) {
        renderOneByOne(surface, view, store, black);
        return;
    }
    // The boxes are worked out again only when there are none yet or they were built for another
    // store.
    if (!cache_ || !cache_->matches(store)) {
        // A small raster (a thumbnail) is drawn without the element boxes: building them costs
        // more than drawing every element into a few thousand pixels, where nearly every figure
        // is a dot. The boxes are built by the first larger paint.
        if (static_cast<long>(width) * height <= kSmallRasterPixels &&
            surface.beginDirectPixels()) {
            // On this route cache_ is left as it was, so the next larger paint builds the boxes.
            drawSmallRaster(surface, view, store, black);
            surface.endDirectPixels();
            return;
        }
        // The new cache is built separately and then swapped in, because the old one is shared
        // read-only and another renderer may still use it.
        auto fresh = std::make_shared<ElementCache>();
        fresh->build(store);
        cache_ = std::move(fresh);
    }
    // The area that can show anything: the surface, narrowed to the clip area when there is one.
    DeviceArea area{0, 0, width, height};
    if (clip) {
        area.left = std::max(area.left, clip->left);
        area.top = std::max(area.top, clip->top);
        area.right = std::min(area.right, clip->right);
        area.bottom = std::min(area.bottom, clip->bottom);
        // An empty intersection of surface and clip means no element is drawn at all.
        if (area.left >= area.right || area.top >= area.bottom) {
            return;  // nothing of the surface is wanted
        }
    }
    const bool everything = collectCandidates(view, area, n);

    // On a raster image the surface writes small figures straight into the pixels, which costs
    // far less than a call per figure elsewhere; then the elements are simply drawn in array
    // order, and only the culling above is gained on top.
    if (surface.beginDirectPixels()) {
        // The whole drawing fits a small raster, so the boxes are not consulted element by
        // element.
        if (everything && static_cast<long>(width) * height <= kSmallRasterPixels) {
            drawSmallRaster(surface, view, store, black);
        } else if (!drawInBands(surface, view, store, everything, black, area)) {
            drawInArrayOrder(surface, view, store, everything, black);
        }
        // The direct-pixel session is closed after whichever of the three drawing routes ran.
        surface.endDirectPixels();
        return;
    }
    // collectCandidates leaves candidates_ empty when everything is inside. The sorting steps read
    // only candidates_, so it is filled with 0 to n - 1 here.
    if (everything) {
        candidates_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            candidates_[i] = static_cast<std::uint32_t>(i);
        }
    }
    // The order of these calls matters: levels and groups first, then the sort into sorted_ by
    // level and pen, then drawing the runs.
    const GroupCounts groups = assignDrawingLevels(view, width, height, store, black);
    sortByLevelAndPen(groups);
    drawSortedRuns(surface, view, store, black);
}

}  // namespace planora
