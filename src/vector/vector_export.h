// Writing a drawing as SVG or PDF in drawing coordinates: every coordinate as the file holds it
// (no rounding to pixels), layers as groups, texts as real text, dash patterns as dash arrays,
// every figure in the screen's order and colours (appearance.h). Both are written as they go, so
// memory stays small whatever the size of the drawing.
#pragma once

#include <QIODevice>
#include <functional>
#include <string>
#include <vector>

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

namespace planora {

// What a print sheet shows besides the drawing, in millimetres on the paper (origin at the
// sheet's bottom-left corner, y up): hairlines and bars (a line of the given width) and texts
// in the standard font.
struct SheetMark {
    enum class Kind { Line, Text };
    Kind kind = Kind::Line;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // a line's ends; a text's base point is (x1, y1)
    double widthMm = 0;   // a line's width (0: the thinnest the device draws); a text's height
    std::string text;     // UTF-8
};

// One sheet of a print: the paper, the drawing placed on it by its own transform (scale and
// offset per axis, so that a printer's calibration stretches one axis only), clipped to the
// printable area, and the marks drawn over it.
struct PdfSheet {
    double widthMm = 210;
    double heightMm = 297;
    // Drawing unit (x, y) to paper millimetres: (x * scaleX + offsetX, y * scaleY + offsetY).
    double scaleX = 10;
    double scaleY = 10;
    double offsetX = 0;
    double offsetY = 0;
    GeometryBox clipMm;  // where the drawing may show
    GeometryBox shows;   // the drawing region that can reach the clip, in drawing units
    std::vector<SheetMark> marks;
};

// The pens on paper: as set, each in its grey (luminance), or strokes and texts black (areas
// then in their grey, so that they do not cover what lies under them).
enum class InkMode { Colour, Grey, Black };

// The sheets as one PDF, a page each: every visible element's figure in hairlines through the
// sheet's transform, hidden layers left out. `progress` is told each finished page and stops
// the output by returning false (the result then says "Abgebrochen.").
ExportResult writePdfSheets(QIODevice& out, const DrawingModel& model, const Renderer& renderer,
                            const std::vector<PdfSheet>& sheets, InkMode ink,
                            const std::function<bool(int done)>& progress = {});

}  // namespace planora
