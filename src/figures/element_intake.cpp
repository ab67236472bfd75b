#include "element_intake.h"

#include <bit>

namespace planora {

void FigureIntake::elementAdded(const ElementStore& store, const Element& e) {
    // Lines and texts, most of every drawing, take the steps of extentsBox for their kind alone.
    if (e.kind == ElementKind::Line) [[likely]] {
        const LineGeometry l = lineGeometry(e);
        // x - x is 0 for every finite x and not a number otherwise: one test for all four.
        if ((l.x1 - l.x1) + (l.y1 - l.y1) + (l.x2 - l.x2) + (l.y2 - l.y2) == 0.0) {
            widenExtents(extents_, lineExtentsBox(l.x1, l.y1, l.x2, l.y2));
        }
    } else if (e.kind == ElementKind::Text) {
        textAdded(store, e);
    } else if (const std::optional<GeometryBox> box = extentsBox(store, e)) {
        widenExtents(extents_, *box);
    }
}

void FigureIntake::textAdded(const ElementStore& store, const Element& e) {
    if (!hasFiniteFields(e)) {
        return;
    }
    const TextGeometry t = textGeometry(e);
    const auto angleBits = std::bit_cast<std::uint64_t>(t.angle);
    if (!lastTextDirection_ || lastTextAngleBits_ != angleBits) {
        lastTextDirection_ = textDirection(t.angle);
        lastTextAngleBits_ = angleBits;
    }
    if (const std::optional<GeometryBox> box = textExtentsBox(store, e, *lastTextDirection_)) {
        widenExtents(extents_, *box);
    }
}

std::unique_ptr<ElementObserver> FigureIntake::fresh() const {
    return std::make_unique<FigureIntake>();
}

std::shared_ptr<const ElementObserver> figureIntake() {
    static const std::shared_ptr<const ElementObserver> intake = std::make_shared<FigureIntake>();
    return intake;
}

OpenOptions figureOpenOptions() {
    OpenOptions options;
    options.observer = figureIntake();
    return options;
}

const std::optional<GeometryBox>* keptExtents(const ElementStore& store) {
    const auto* intake = dynamic_cast<const FigureIntake*>(store.observer());
    return intake != nullptr ? &intake->extents() : nullptr;
}

std::optional<GeometryBox> measureExtents(const ElementStore& store) {
    std::optional<GeometryBox> box;
    for (const Element& e : store.elements()) {
        if (const auto b = extentsBox(store, e)) {
            widenExtents(box, *b);
        }
    }
    return box;
}

}  // namespace planora
