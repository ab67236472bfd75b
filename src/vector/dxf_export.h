// Writing a drawing as DXF for other CAD programs: every element's figure, by default in
// millimetres of the real building at the drawing's scale (or, with DxfUnits::Paper, the file's
// own coordinates: centimetres on paper), one DXF layer per drawing layer, line styles as line
// types and pen colours as true colour plus the nearest standard colour number.
#pragma once

#include <QIODevice>
#include <cstdint>

#include "drawing_model.h"
#include "export_options.h"
#include "renderer.h"

namespace planora {

// The standard DXF colour number (1..255) nearest to a colour 0x00BBGGRR.
int nearestDxfColourNumber(std::uint32_t colour);

// Writes the whole drawing, hidden layers included (switched off), as DXF to `out`. Colours come
// from the renderer's pens, or black when it draws black.
ExportResult writeDxf(QIODevice& out, const DrawingModel& model, const Renderer& renderer,
                      const ExportOptions& options);

}  // namespace planora
