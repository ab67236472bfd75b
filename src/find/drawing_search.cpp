/*
 * Scans elements in index order, turns each into a figure, and hands each text figure the pattern
 * matches to a callback as a TextHit, which can end the scan; layerName looks up a layer's name.
 */
#include "drawing_search.h"

#include <algorithm>

#include "figures.h"

namespace planora {

std::size_t findTexts(const DrawingModel& model, const TextPattern& pattern,
                      const std::function<bool(const TextHit&)>& hit) {
    return findTextsIn(model, pattern, 0, model.store.elementCount(), hit);
}

std::size_t findTextsIn(const DrawingModel& model, const TextPattern& pattern, std::size_t from,
                        std::size_t to, const std::function<bool(const TextHit&)>& hit) {
    if (!pattern.usable()) {
        return 0;
    }
    const ElementStore& store = model.store;
    const ElementArray& elements = store.elements();
    std::size_t count = 0;
    // An oversized `to` is clamped, and a `from` at or past it gives 0 hits.
    to = std::min(to, elements.size());
    for (std::size_t i = from; i < to; ++i) {
        const CapturedFigure figure = captureFigure(store, elements[i]);
        if (figure.type != FigureType::Text) {
            continue;
        }
        const TextFigure& t = figure.textFigure;
        const std::optional<TextMatchSpan> span = pattern.find(t.bytes);
        if (!span) {
            continue;
        }
        TextHit h;
        h.element = i;
        h.text = std::string(t.bytes);
        h.span = *span;
        h.layer = elements[i].layer();
        h.layerVisible = elements[i].visible();
        h.base = textBasePoint(t);
        // Without extents the box shrinks to the base point.
        h.box = textExtentsBox(store, elements[i])
                    .value_or(GeometryBox{h.base.x, h.base.y, h.base.x, h.base.y});
        // The hit is counted before the callback, so a hit that stops the scan still counts.
        ++count;
        if (!hit(h)) {
            break;
        }
    }
    return count;
}

std::string layerName(const DrawingModel& model, int layer) {
    for (const LayerEntry& entry : model.layers) {
        // Empty names are skipped, so a later entry with the same number can still name the layer.
        if (entry.number == layer && !entry.name.empty()) {
            return entry.name;
        }
    }
    return {};
}

}  // namespace planora
