#include "drawing_search.h"

#include <algorithm>

#include "figures.h"

namespace planora {

namespace {

// Takes the text figure of an element, if it has one.
struct TextCatcher {
    const TextFigure* found = nullptr;
    TextFigure figure{};
    void line(double, double, double, double) {}
    void outline(const OutlineFigure&) {}
    void circle(const CircleFigure&) {}
    void arc(const ArcFigure&) {}
    void area(const AreaFigure&) {}
    void text(const TextFigure& t) {
        figure = t;
        found = &figure;
    }
};

GeometryBox textBox(const TextFigure& t) {
    const TextGeometry g{t.anchorX, t.anchorY, t.angle, t.fontHeight, t.widthFactor};
    const auto corners = textOutlineCorners(g, t.bytes.size());
    GeometryBox box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const GeometryPoint& p : corners) {
        box.xmin = std::min(box.xmin, p.x);
        box.ymin = std::min(box.ymin, p.y);
        box.xmax = std::max(box.xmax, p.x);
        box.ymax = std::max(box.ymax, p.y);
    }
    return box;
}

}  // namespace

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
    to = std::min(to, elements.size());
    for (std::size_t i = from; i < to; ++i) {
        TextCatcher catcher;
        emitFigures(store, elements[i], catcher);
        if (!catcher.found) {
            continue;
        }
        const TextFigure& t = *catcher.found;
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
        h.box = textBox(t);
        ++count;
        if (!hit(h)) {
            break;
        }
    }
    return count;
}

std::string layerName(const DrawingModel& model, int layer) {
    for (const LayerEntry& entry : model.layers) {
        if (entry.number == layer && !entry.name.empty()) {
            return entry.name;
        }
    }
    return {};
}

}  // namespace planora
