/*
 * Builds a DrawingFacts record from a loaded drawing model. It converts the information slots and
 * remark lines from Windows-1252 to UTF-8, keeps each named layer once, and takes the scale
 * denominators, the element count and the extents. Figures go through emitFigures into a local
 * sink that counts each kind and keeps the raw text bytes, so the texts stay unconverted.
 */
#include "drawing_facts.h"
#include "element_intake.h"

#include <algorithm>

#include "drawing_info.h"
#include "figures.h"
#include "text_encoding.h"

namespace planora {

namespace {

// Sink handed to emitFigures with one member per figure kind. Each member only bumps its count,
// and text also keeps the figure's bytes as they are.
struct FactSink {
    DrawingFacts& facts;
    void line(double, double, double, double) { ++facts.figures.lines; }
    void outline(const OutlineFigure&) { ++facts.figures.outlines; }
    void circle(const CircleFigure&) { ++facts.figures.circles; }
    void arc(const ArcFigure&) { ++facts.figures.arcs; }
    void area(const AreaFigure&) { ++facts.figures.areas; }
    void text(const TextFigure& t) {
        ++facts.figures.texts;
        facts.texts.emplace_back(t.bytes);
    }
};

std::string remarks(const DrawingInfoTexts& info) {
    std::string out;
    for (int slot = kInfoRemarkFirst; slot <= kInfoRemarkLast; ++slot) {
        const auto text = info.text(static_cast<std::size_t>(slot));
        if (!text) {
            continue;
        }
        // Blank remark lines are dropped, so the joined field never holds an empty line or a
        // leading newline. For example, lines "A", "", "B" give "A\nB".
        for (const std::string& line : splitRemarkLines(*text)) {
            if (line.empty()) {
                continue;
            }
            if (!out.empty()) {
                out += '\n';
            }
            out += toUtf8FromCp1252(line);
        }
    }
    return out;
}

}  // namespace

DrawingFacts collectDrawingFacts(const DrawingModel& model) {
    DrawingFacts facts;
    facts.version = model.version;
    // Listed in the same order as InfoField, so kSlots[i] fills facts.info[i], and a missing slot
    // becomes an empty string.
    constexpr int kSlots[] = {kInfoProject, kInfoStructure, kInfoBuildingPart, kInfoSavedAs,
                              kInfoDate};
    for (std::size_t i = 0; i < std::size(kSlots); ++i) {
        const auto text = model.drawingInfo.text(static_cast<std::size_t>(kSlots[i]));
        facts.info[i] = text ? toUtf8FromCp1252(*text) : std::string();
    }
    facts.info[kFieldRemarks] = remarks(model.drawingInfo);
    for (const LayerEntry& layer : model.layers) {
        if (layer.name.empty()) {
            continue;
        }
        std::string name = toUtf8FromCp1252(layer.name);
        // Duplicates are compared after conversion, and the first occurrence keeps its position.
        if (std::find(facts.layers.begin(), facts.layers.end(), name) == facts.layers.end()) {
            facts.layers.push_back(std::move(name));
        }
    }
    for (const auto& scale : model.scales.entries()) {
        facts.scales.push_back(scale.denominator);
    }
    const ElementStore& store = model.store;
    facts.elements = store.elementCount();
    FactSink sink{facts};
    for (const Element& e : store.elements()) {
        emitFigures(store, e, sink);
    }
    facts.extents = drawingExtentsOf(store);
    return facts;
}

}  // namespace planora
