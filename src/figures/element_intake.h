// What the program works out from each element while a drawing is read: the drawing's extents
// (the box "zoom all" fits), so that fitting a freshly loaded drawing costs no pass over its
// elements. Installed on the store of every drawing the program opens.
#pragma once

#include <memory>
#include <optional>

#include "drawing_model.h"
#include "element_geometry.h"
#include "open_drawing.h"

namespace planora {

class FigureIntake final : public ElementObserver {
  public:
    void elementAdded(const ElementStore& store, const Element& e) override;
    std::unique_ptr<ElementObserver> fresh() const override;

    // The box around the extents boxes (element_geometry.h) of every element seen, widened in
    // the order they came; none when no element had one.
    const std::optional<GeometryBox>& extents() const { return extents_; }

  private:
    void textAdded(const ElementStore& store, const Element& e);

    std::optional<GeometryBox> extents_;
    // The direction of the text angle met last: the texts of a drawing share a few angles.
    std::optional<TextDirection> lastTextDirection_;
    std::uint64_t lastTextAngleBits_ = 0;
};

// The observer to give a drawing the program opens (OpenOptions::observer), and options that
// open a drawing with it.
std::shared_ptr<const ElementObserver> figureIntake();
OpenOptions figureOpenOptions();

// The extents the store's FigureIntake keeps; null when the store has none installed.
const std::optional<GeometryBox>* keptExtents(const ElementStore& store);

// The extents worked out in one pass over every element, in array order: the same bits as those
// a FigureIntake keeps.
std::optional<GeometryBox> measureExtents(const ElementStore& store);

// The drawing's extents: those its FigureIntake kept, or one pass where it has none.
inline std::optional<GeometryBox> drawingExtentsOf(const ElementStore& store) {
    const std::optional<GeometryBox>* kept = keptExtents(store);
    return kept ? *kept : measureExtents(store);
}

}  // namespace planora
