// The conservative box of every element (the culling box of element_geometry.h, rounded outwards
// to floats), as the raster view keeps it to leave out what lies outside a paint. Made one
// element at a time, so that the boxes of a drawing can be made while it is read
// (element_intake.h) instead of in a second pass over its freshly read elements.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "drawing_model.h"
#include "element_geometry.h"
#include "large_array.h"

namespace planora {

// A box in drawing units that holds everything an element can put on a surface. An element that
// draws nothing has an inverted box that meets nothing; one whose sizes overflow has an infinite
// box and is never left out.
struct ElementBox {
    float xmin;
    float ymin;
    float xmax;
    float ymax;
};

namespace element_boxes_detail {

inline constexpr float kInf = std::numeric_limits<float>::infinity();

// A float not above v and one not below it (v finite), a little outside v: the value is moved
// out by more than the rounding to float can move it back (half a float step, relative 2^-24,
// or the smallest step near zero) before it is rounded. Without a branch on the direction of the
// rounding, which is a coin toss per value and ran four times per element when a drawing was
// opened. Values beyond the float range become infinite on the outer side, which keeps the box
// conservative, and the largest float on the inner side.
inline float floatBelow(double v) {
    const float f = static_cast<float>(v - (std::abs(v) * 0x1p-22 + 0x1p-140));
    return f != kInf ? f : std::numeric_limits<float>::max();
}

inline float floatAbove(double v) {
    const float f = static_cast<float>(v + (std::abs(v) * 0x1p-22 + 0x1p-140));
    return f != -kInf ? f : -std::numeric_limits<float>::max();
}

}  // namespace element_boxes_detail

inline bool isInfiniteBox(const ElementBox& b) {
    return std::isinf(b.xmin) || std::isinf(b.ymin) || std::isinf(b.xmax) || std::isinf(b.ymax);
}

// The box of an element that draws nothing: it meets nothing.
inline constexpr ElementBox kNoElementBox{element_boxes_detail::kInf, element_boxes_detail::kInf,
                                          -element_boxes_detail::kInf, -element_boxes_detail::kInf};

// The element box around a culling box whose sides are finite numbers.
[[gnu::always_inline]] inline ElementBox elementBoxAround(const GeometryBox& finite) {
    using namespace element_boxes_detail;
    return ElementBox{floatBelow(finite.xmin), floatBelow(finite.ymin), floatAbove(finite.xmax),
                      floatAbove(finite.ymax)};
}

// The conservative box of one element. Inline: it runs for every element of a drawing.
[[gnu::always_inline]] inline ElementBox elementBox(const ElementStore& store, const Element& e) {
    using namespace element_boxes_detail;
    const std::optional<GeometryBox> b = cullingBox(store, e);
    if (!b) {
        return kNoElementBox;
    }
    if (!isFiniteBox(*b)) {
        return ElementBox{-kInf, -kInf, kInf, kInf};  // everywhere
    }
    return elementBoxAround(*b);
}

// What the boxes of a run of elements add up to.
struct ElementBoxTotals {
    GeometryBox extents{};  // the union of the finite boxes (set when anyFinite)
    bool anyFinite = false;
    bool infinite = false;  // some element has an infinite box

    [[gnu::always_inline]] void add(const ElementBox& b) {
        if (isInfiniteBox(b)) {
            infinite = infinite || b.xmin <= b.xmax;
            return;
        }
        unite(GeometryBox{b.xmin, b.ymin, b.xmax, b.ymax});
    }
    // Joins the totals of the run that follows.
    void add(const ElementBoxTotals& later) {
        infinite = infinite || later.infinite;
        if (later.anyFinite) {
            unite(later.extents);
        }
    }

  private:
    [[gnu::always_inline]] void unite(const GeometryBox& box) {
        if (!anyFinite) {
            extents = box;
            anyFinite = true;
        } else {
            uniteBoxes(extents, box);
        }
    }
};

// The boxes of a drawing's elements in array order, with their totals.
struct ElementBoxes {
    // Made without zero-filling (see LargeArrayAllocator): every box is written once.
    std::vector<ElementBox, LargeArrayAllocator<ElementBox>> boxes;
    ElementBoxTotals totals;
};

}  // namespace planora
