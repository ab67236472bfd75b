/*
 * Decides what an exact export writes. Each element's captured figure is screened for finite,
 * bounded values, survivors are grouped by layer, and the box that visible elements cover is
 * gathered. planDrawing reads the model's layer entries first and then the element array in order.
 * A layer's label therefore comes from its first entry, and a layer named only by elements gets
 * its bare number. FigureColours turns a renderer's pen into stroke and area-fill colours for one
 * paper colour.
 */
#include "export_plan.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "appearance.h"
#include "figures.h"
#include "text_encoding.h"

namespace planora {

namespace {

// Coordinates beyond this (ten million kilometres in centimetres) come only from broken records.
constexpr double kLargestCoordinate = 1e15;

// NaN fails std::isfinite, and infinities fail it too; a magnitude of exactly 1e15 still passes.
bool withinRange(double v) {
    return std::isfinite(v) && std::abs(v) <= kLargestCoordinate;
}

bool withinRange(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return withinRange(v); });
}

// None and any unlisted type are refused, and an area with fewer than three points is refused
// before its points are checked.
bool figureWithinRange(const CapturedFigure& f) {
    switch (f.type) {
        case FigureType::None:
            return false;
        case FigureType::Line:
            return withinRange({f.x1, f.y1, f.x2, f.y2});
        case FigureType::Outline: {
            const GeometryBox b = f.outlineFigure.box();
            return withinRange({b.xmin, b.ymin, b.xmax, b.ymax});
        }
        case FigureType::Circle: {
            const CircleFigure& c = f.circleFigure;
            return withinRange({c.centreX, c.centreY, c.radius});
        }
        case FigureType::Arc: {
            const ArcFigure& a = f.arcFigure;
            return withinRange({a.centreX, a.centreY, a.radius, a.startAngle, a.endAngle});
        }
        case FigureType::Text: {
            const TextFigure& t = f.textFigure;
            return withinRange({t.anchorX, t.anchorY, t.angle, t.fontHeight});
        }
        case FigureType::Area: {
            const PolygonPoints& p = f.areaFigure.points;
            if (p.size() < 3) {
                return false;
            }
            for (std::size_t i = 0; i < p.size(); ++i) {
                if (!withinRange(p.x[i]) || !withinRange(p.y[i])) {
                    return false;
                }
            }
            return true;
        }
    }
    return false;
}

// The first box replaces the starting value whole, so the plan's initial {0, 0, 1, 1} never leaks
// into a real extent; `any` records that this has happened.
void include(GeometryBox& box, bool& any, const GeometryBox& b) {
    if (!any) {
        box = b;
        any = true;
        return;
    }
    box.xmin = std::min(box.xmin, b.xmin);
    box.ymin = std::min(box.ymin, b.ymin);
    box.xmax = std::max(box.xmax, b.xmax);
    box.ymax = std::max(box.ymax, b.ymax);
}

// Areas widen the box point by point. Other figures use extentsBox and add nothing when it yields
// no box.
void includeVisible(GeometryBox& box, bool& any, const ElementStore& store, const Element& e,
                    const CapturedFigure& f) {
    if (f.type == FigureType::Area) {
        const PolygonPoints& p = f.areaFigure.points;
        for (std::size_t k = 0; k < p.size(); ++k) {
            include(box, any, {p.x[k], p.y[k], p.x[k], p.y[k]});
        }
    } else if (const auto b = extentsBox(store, e)) {
        include(box, any, *b);
    }
}

// A single point or an axis-parallel line has zero width or height; each such side grows to one
// unit around its centre, e.g. x 3..3 becomes 2.5..3.5.
void widenEmptyBox(GeometryBox& box) {
    if (box.xmax - box.xmin <= 0) {
        box.xmin -= 0.5;
        box.xmax += 0.5;
    }
    if (box.ymax - box.ymin <= 0) {
        box.ymin -= 0.5;
        box.ymax += 0.5;
    }
}

}  // namespace

bool exportableGeometry(const ElementStore& store, const Element& e) {
    return figureWithinRange(captureFigure(store, e));
}

DrawingPlan planDrawing(const DrawingModel& model) {
    DrawingPlan plan;
    const ElementStore& store = model.store;
    struct LayerState {
        LayerPlan layer;
        bool anyEntryOn = false;
        bool hasElements = false;
        bool hidden = false;
    };
    std::map<int, LayerState> layers;
    for (const LayerEntry& entry : model.layers) {
        // try_emplace keeps the first entry's label for a repeated number, while the on state ORs
        // the visibility of every entry.
        auto [it, fresh] = layers.try_emplace(entry.number);
        if (fresh) {
            it->second.layer.labelCp1252 = std::to_string(entry.number);
            if (!entry.name.empty()) {
                it->second.layer.labelCp1252 += " " + entry.name;
            }
        }
        it->second.anyEntryOn = it->second.anyEntryOn || entry.visible != 0;
    }
    bool any = false;
    std::vector<int> numbers;
    const auto& elements = store.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        const CapturedFigure figure = captureFigure(store, e);
        if (!figureWithinRange(figure)) {
            ++plan.skipped;
            continue;
        }
        // A layer number that no entry lists is labelled by its number alone and starts as on.
        auto [it, fresh] = layers.try_emplace(e.layer());
        if (fresh) {
            it->second.layer.labelCp1252 = std::to_string(e.layer());
            it->second.anyEntryOn = true;
        }
        // Only the first written element of a layer decides whether that layer is hidden; later
        // elements do not change it.
        if (!it->second.hasElements) {
            it->second.hasElements = true;
            it->second.hidden = !e.visible();
        }
        plan.elements.push_back(static_cast<std::uint32_t>(i));
        numbers.push_back(e.layer());
        // Hidden elements are still written but do not widen the box.
        if (e.visible()) {
            includeVisible(plan.box, any, store, e, figure);
        }
    }
    // std::map iterates in ascending number, which gives plan.layers its order; `index` maps each
    // number to its position there.
    std::map<int, std::uint32_t> index;
    for (auto& [number, state] : layers) {
        state.layer.number = number;
        state.layer.label = toUtf8FromCp1252(state.layer.labelCp1252);
        // A layer holding elements follows its first element, and an empty one follows its
        // entries.
        state.layer.on = state.hasElements ? !state.hidden : state.anyEntryOn;
        index[number] = static_cast<std::uint32_t>(plan.layers.size());
        plan.layers.push_back(std::move(state.layer));
    }
    plan.layerOf.reserve(numbers.size());
    // Every number here was inserted into `layers` above, so index[number] only finds entries and
    // never adds one.
    for (int number : numbers) {
        plan.layerOf.push_back(index[number]);
    }
    widenEmptyBox(plan.box);
    return plan;
}

std::uint32_t FigureColours::stroke(const Element& e) const {
    return strokeColour(renderer_.ownPenColour(e.penField), renderer_.blackOutput(), paper_);
}

std::uint32_t FigureColours::area() {
    return kAreaFillColour;
}

// The fill is derived from the element's stroke colour, so it follows the same pen, black-output
// and paper rules.
std::uint32_t FigureColours::areaFill(const Element& e) const {
    return areaFillColour(renderer_.areaColouring(), stroke(e));
}

// Copies the skipped count into the writer's result so the caller can report the elements left
// out.
DrawingPlan planDrawing(const DrawingModel& model, ExportResult& result) {
    DrawingPlan plan = planDrawing(model);
    result.skipped = plan.skipped;
    return plan;
}

}  // namespace planora
