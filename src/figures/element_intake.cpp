/*
 * Takes each element passed to elementAdded into a FigureIntake, which widens the drawing's
 * extents box and, when boxes are kept, also records each element's box and totals. elementAdded
 * routes to addedWithBox when a box list exists, otherwise to widenBy. Lines take an inlined fast
 * path, and texts reuse the direction of the last text angle. If memory for the box list runs out,
 * the list is dropped and only the extents go on growing. The free functions read back what the
 * installed intake gathered, or measure the extents in one pass when no intake is installed.
 */
#include "element_intake.h"

#include <algorithm>
#include <bit>
#include <new>

namespace planora {

// Only a Kept intake starts with a box list; a Left one never allocates it.
FigureIntake::FigureIntake(IntakeBoxes boxes) : kind_(boxes) {
    if (boxes == IntakeBoxes::Kept) {
        boxes_ = std::make_shared<ElementBoxes>();
    }
}

[[gnu::always_inline]] inline void FigureIntake::widenBy(const ElementStore& store,
                                                         const Element& e) {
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

void FigureIntake::elementAdded(const ElementStore& store, const Element& e) {
    // boxes_ is null both for Left intakes and after reserveBoxes gave up, so from then on only
    // the extents grow.
    if (boxes_) {
        addedWithBox(store, e);
        return;
    }
    widenBy(store, e);
}

void FigureIntake::addedWithBox(const ElementStore& store, const Element& e) {
    if (e.kind == ElementKind::Line) [[likely]] {
        // A line's culling box is its extents box: elementBox's steps for a line, on the box
        // the extents take.
        const LineGeometry l = lineGeometry(e);
        if ((l.x1 - l.x1) + (l.y1 - l.y1) + (l.x2 - l.x2) + (l.y2 - l.y2) == 0.0) {
            const GeometryBox box = lineExtentsBox(l.x1, l.y1, l.x2, l.y2);
            widenExtents(extents_, box);
            // The extents are widened first, so they stay whole even if keepBox then drops the box
            // list.
            keepBox(store, elementBoxAround(box));
        } else {
            // A broken line still takes a slot, keeping the list in step with the elements so
            // keptElementBoxes can match the element count.
            keepBox(store, kNoElementBox);
        }
        return;
    }
    keepBox(store, elementBox(store, e));
    widenBy(store, e);
}

void FigureIntake::textAdded(const ElementStore& store, const Element& e) {
    if (!hasFiniteFields(e)) {
        return;
    }
    const TextGeometry t = textGeometry(e);
    // Keyed on the exact bits: reuse happens only for identical input, so the direction, and with
    // it the box, matches textExtentsBox(store, e) bit for bit.
    const auto angleBits = std::bit_cast<std::uint64_t>(t.angle);
    if (!lastTextDirection_ || lastTextAngleBits_ != angleBits) {
        lastTextDirection_ = textDirection(t.angle);
        lastTextAngleBits_ = angleBits;
    }
    if (const std::optional<GeometryBox> box = textExtentsBox(store, e, *lastTextDirection_)) {
        widenExtents(extents_, *box);
    }
}

bool FigureIntake::reserveBoxes(const ElementStore& store) {
    // Room for the store's capacity at once (pages of it that are never written are never
    // touched); beyond it, as a vector grows.
    auto& boxes = boxes_->boxes;
    try {
        // Example: at 1000 boxes with a store capacity of 1000 the request is 2016; an empty list
        // with a store capacity of 0 gets 16.
        boxes.reserve(std::max(store.capacity(), 2 * boxes.size() + 16));
        return true;
    } catch (const std::bad_alloc&) {
        boxes_.reset();
        return false;
    }
}

std::unique_ptr<ElementObserver> FigureIntake::fresh() const {
    return std::make_unique<FigureIntake>(kind_);
}

std::shared_ptr<const ElementObserver> figureIntake(IntakeBoxes boxes) {
    // Both are const, so they take in no elements themselves; fresh() makes a new empty intake
    // with the same box setting.
    static const std::shared_ptr<const ElementObserver> extentsOnly =
        std::make_shared<FigureIntake>(IntakeBoxes::Left);
    static const std::shared_ptr<const ElementObserver> withBoxes =
        std::make_shared<FigureIntake>(IntakeBoxes::Kept);
    return boxes == IntakeBoxes::Kept ? withBoxes : extentsOnly;
}

OpenOptions figureOpenOptions(IntakeBoxes boxes) {
    OpenOptions options;
    options.observer = figureIntake(boxes);
    return options;
}

const std::optional<GeometryBox>* keptExtents(const ElementStore& store) {
    const auto* intake = dynamic_cast<const FigureIntake*>(store.observer());
    return intake != nullptr ? &intake->extents() : nullptr;
}

std::shared_ptr<const ElementBoxes> keptElementBoxes(const ElementStore& store) {
    const auto* intake = dynamic_cast<const FigureIntake*>(store.observer());
    // A list dropped after a failed reservation, or one whose length differs from the store's
    // element count, is not handed out.
    if (intake == nullptr || !intake->boxes() ||
        intake->boxes()->boxes.size() != store.elementCount()) {
        return nullptr;
    }
    return intake->boxes();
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
