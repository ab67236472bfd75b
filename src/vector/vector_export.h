// Writing a drawing as SVG or PDF in drawing coordinates: every coordinate as the file holds it
// (no rounding to pixels), layers as groups, texts as real text, dash patterns as dash arrays,
// every figure in the screen's order and colours (appearance.h). Both are written as they go, so
// memory stays small whatever the size of the drawing.
#pragma once

#include <QIODevice>

#include "drawing_model.h"
#include "export_options.h"
#include "renderer.h"

namespace planora {

// The SVG's size is the drawing's in centimetres (1 drawing unit = 1 cm), or with
// `pageFromSize` the options' size in pixels; its y axis is the drawing's turned downwards
// (y is written negated, which loses no digit).
ExportResult writeSvgDrawing(QIODevice& out, const DrawingModel& model, const Renderer& renderer,
                             const ExportOptions& options);

// The drawing on one page of its own size, or on paper (see ExportOptions); layers are optional
// content groups, off where the drawing has them off.
ExportResult writePdfDrawing(QIODevice& out, const DrawingModel& model, const Renderer& renderer,
                             const ExportOptions& options);

// Dash patterns in points of paper (or hundredths of a centimetre in the SVG), by dash style.
std::vector<double> dashPattern(DashStyle style);

// The colour the output is seen on: its background, or white paper when it has none.
std::uint32_t paperColour(const ExportOptions& options);

}  // namespace planora
