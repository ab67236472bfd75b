// Finding the texts of a drawing that match a pattern (the find bar, `planora-cli find`).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "drawing_model.h"
#include "element_geometry.h"
#include "text_match.h"

namespace planora {

struct TextHit {
    std::size_t element = 0;  // index in the store's element array
    std::string text;         // Windows-1252, as the drawing holds it
    TextMatchSpan span;       // where the pattern matched, in bytes of `text`
    int layer = 0;            // layer number
    bool layerVisible = true;
    GeometryPoint base;  // the base point of the text line
    GeometryBox box;     // around the text, to zoom to it
};

// Calls `hit` for every text of the drawing the pattern matches, in element order, visible or
// not; stops early when `hit` returns false. Returns how many hits were reported.
std::size_t findTexts(const DrawingModel& model, const TextPattern& pattern,
                      const std::function<bool(const TextHit&)>& hit);

// The same for the elements [from, to) only.
std::size_t findTextsIn(const DrawingModel& model, const TextPattern& pattern, std::size_t from,
                        std::size_t to, const std::function<bool(const TextHit&)>& hit);

// The name of a layer number (Windows-1252; empty when the drawing names it nowhere).
std::string layerName(const DrawingModel& model, int layer);

}  // namespace planora
