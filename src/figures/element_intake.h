// What the program works out from each element while a drawing is read: the drawing's extents
// (the box "zoom all" fits), so that fitting a freshly loaded drawing costs no pass over its
// elements, and where the drawing is to be painted large, the box of every element
// (element_boxes.h), which the raster view takes over instead of reading every element again.
// Installed on the store of every drawing the program opens.
#pragma once

#include <memory>
#include <optional>

#include "drawing_model.h"
#include "element_boxes.h"
#include "element_geometry.h"
#include "open_drawing.h"

namespace planora {

// Whether an intake also keeps the box of every element: worth it where the drawing will be
// painted larger than a thumbnail, which needs them; a thumbnail or a search does not.
enum class IntakeBoxes { Left, Kept };

class FigureIntake final : public ElementObserver {
  public:
    explicit FigureIntake(IntakeBoxes boxes = IntakeBoxes::Left);

    void elementAdded(const ElementStore& store, const Element& e) override;
    std::unique_ptr<ElementObserver> fresh() const override;

    // The box around the extents boxes (element_geometry.h) of every element seen, widened in
    // the order they came; none when no element had one.
    const std::optional<GeometryBox>& extents() const { return extents_; }
    // The boxes of the elements seen, in the order they came; null unless kept.
    std::shared_ptr<const ElementBoxes> boxes() const { return boxes_; }

  private:
    // The extents widened by the element, and that with its box kept.
    void widenBy(const ElementStore& store, const Element& e);
    void addedWithBox(const ElementStore& store, const Element& e);
    void textAdded(const ElementStore& store, const Element& e);
    // Makes room for more boxes; without memory for them gives up keeping any (the raster view
    // then makes them itself when it needs them) and returns false.
    bool reserveBoxes(const ElementStore& store);
    [[gnu::always_inline]] void keepBox(const ElementStore& store, const ElementBox& box) {
        if (boxes_->boxes.size() == boxes_->boxes.capacity()) [[unlikely]] {
            if (!reserveBoxes(store)) {
                return;
            }
        }
        boxes_->boxes.push_back(box);
        boxes_->totals.add(box);
    }

    IntakeBoxes kind_;
    std::optional<GeometryBox> extents_;
    std::shared_ptr<ElementBoxes> boxes_;  // null unless kept
    // The direction of the text angle met last: the texts of a drawing share a few angles.
    std::optional<TextDirection> lastTextDirection_;
    std::uint64_t lastTextAngleBits_ = 0;
};

// The observer to give a drawing the program opens (OpenOptions::observer), and options that
// open a drawing with it.
std::shared_ptr<const ElementObserver> figureIntake(IntakeBoxes boxes = IntakeBoxes::Left);
OpenOptions figureOpenOptions(IntakeBoxes boxes = IntakeBoxes::Left);

// The extents the store's FigureIntake keeps; null when the store has none installed.
const std::optional<GeometryBox>* keptExtents(const ElementStore& store);
// The boxes the store's FigureIntake kept when they are there for every element of the store;
// null otherwise. They stay valid while the store's geometry does not change.
std::shared_ptr<const ElementBoxes> keptElementBoxes(const ElementStore& store);

// The extents worked out in one pass over every element, in array order: the same bits as those
// a FigureIntake keeps.
std::optional<GeometryBox> measureExtents(const ElementStore& store);

// The drawing's extents: those its FigureIntake kept, or one pass where it has none.
inline std::optional<GeometryBox> drawingExtentsOf(const ElementStore& store) {
    const std::optional<GeometryBox>* kept = keptExtents(store);
    return kept ? *kept : measureExtents(store);
}

}  // namespace planora
