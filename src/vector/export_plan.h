// What every exact output (DXF, SVG, PDF) writes of a drawing: its layers with their labels and
// on/off states, the elements that can be written, in array order, the box the visible ones
// cover, and the colour each figure is drawn in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing_model.h"
#include "element_geometry.h"
#include "export_options.h"
#include "renderer.h"

namespace planora {

struct LayerPlan {
    int number = 0;
    std::string labelCp1252;  // "<number> <name>"
    std::string label;        // the same in UTF-8
    bool on = true;
};

struct DrawingPlan {
    std::vector<LayerPlan> layers;        // ascending number
    std::vector<std::uint32_t> elements;  // the writable elements, in array order
    std::vector<std::uint32_t> layerOf;   // for each of `elements`: its index in `layers`
    GeometryBox box{0, 0, 1, 1};          // what the visible elements cover, never empty
    std::size_t skipped = 0;              // elements left out for broken geometry
};

// Whether an element can be written to a vector file: it has a figure, every value of it is no
// larger than any drawing holds, and an area has at least three points. Writers leave the others
// out and count them.
bool exportableGeometry(const ElementStore& store, const Element& e);

DrawingPlan planDrawing(const DrawingModel& model);
// The same, for a writer: the elements it leaves out are counted into `result`.
DrawingPlan planDrawing(const DrawingModel& model, ExportResult& result);

// The colours of an output: pens from the renderer's table, black when it draws black, and the
// light-paper rule for the paper (or background) the output is seen on.
class FigureColours {
  public:
    FigureColours(const Renderer& renderer, std::uint32_t paper)
        : renderer_(renderer), paper_(paper) {}
    std::uint32_t stroke(const Element& e) const;
    // The area colour of a drawing as drawn; areaFill() also follows the renderer's area
    // colouring (appearance.h).
    static std::uint32_t area();
    std::uint32_t areaFill(const Element& e) const;

  private:
    const Renderer& renderer_;
    std::uint32_t paper_;
};

}  // namespace planora
