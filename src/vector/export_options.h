// What every output format is asked for: the format, the size or paper, the colours and units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace planora {

// Every output format; exportFormats() (drawing_export.h) has one row for each.
enum class ExportFormat { Png, Svg, Pdf, Dxf };

// What a DXF's coordinates mean: real-world lengths at the drawing's scale (millimetres), or the
// drawing's own units, centimetres on paper.
enum class DxfUnits { RealWorld, Paper };

struct ExportOptions {
    ExportFormat format = ExportFormat::Png;
    // PNG: the image in pixels. SVG and PDF with `pageFromSize`: the page has this aspect (the
    // SVG this size in pixels, the PDF a long side of 297 mm) and the drawing is fitted into it.
    int width = 1600;
    int height = 1200;
    bool pageFromSize = false;
    // SVG and PDF: the colour behind the drawing (0x00BBGGRR); none leaves it transparent, which
    // is white paper.
    std::optional<std::uint32_t> background;
    // PDF paper in millimetres (either orientation); none makes the page the drawing's size at
    // 1 unit = 1 cm. On paper the drawing is fitted into 1 cm margins, or with `trueScale` drawn
    // at 1 unit = 1 cm and, when larger than the paper, split into pages that overlap by 1 cm,
    // with crop marks and a page key.
    std::optional<double> pageWidthMm;
    std::optional<double> pageHeightMm;
    bool trueScale = false;
    DxfUnits units = DxfUnits::RealWorld;
    // The scale of real-world DXF units (1:denominator); none takes the drawing's first scale.
    std::optional<int> scaleDenominator;
    // The size of the drawing file: what one output may grow to is bounded by it.
    std::optional<std::uint64_t> inputBytes;
};

struct ExportResult {
    std::string error;        // empty on success, else a German message
    std::size_t skipped = 0;  // elements left out for non-finite or absurd geometry
};

}  // namespace planora
