// The comparison of two revisions as a picture: the renderer set up for the comparison drawing's
// pens (comparison_drawing.h), and the comparison written with its legend to a PNG, SVG or PDF
// file through the one format table (drawing_export.h) and its safe output files.
#pragma once

#include <cstdint>
#include <string>

#include "comparison_drawing.h"
#include "drawing_export.h"
#include "renderer.h"

namespace planora {

// Pens 1 to 4 in the group colours and areas in their pen's colour; every other pen grey.
void useCompareColours(Renderer& renderer);

// The formats a comparison can be written in: PNG, SVG and PDF (not DXF, which has no legend
// colours of its own).
bool comparisonFormat(ExportFormat format);

// What one written comparison shows.
struct ComparisonPicture {
    const DrawingModel* oldDrawing = nullptr;
    const DrawingModel* newDrawing = nullptr;
    const CompareResult* result = nullptr;
    GroupVisibility visibility;
    LegendText legend;
    // The paper the picture is drawn on (0x00BBGGRR): white unless asked otherwise.
    std::uint32_t background = 0x00FFFFFFu;
};

// Writes the comparison with its legend to `path` in `options.format` (a PNG needs a Qt GUI
// application for its fonts). Nothing is left at `path` on failure; the error is a German message
// that names the file.
ExportResult writeComparison(const ComparisonPicture& picture, const std::string& path,
                             ExportOptions options);

}  // namespace planora
