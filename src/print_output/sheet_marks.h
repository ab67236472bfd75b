// The pages of a print to scale as the PDF writer takes them: each sheet's transform (the
// layout's scale with the printer's calibration), its printable area, and the marks around it
// (crop and glue marks, the key line, the title strip with its 10 cm scale bar).
#pragma once

#include <string>
#include <vector>

#include "print_layout.h"
#include "vector_export.h"

namespace planora {

struct SheetDecorations {
    bool cropMarks = true;
    bool glueMarks = true;
    bool keyLine = true;
    bool titleStrip = false;
    std::string fileName;  // UTF-8
    std::string date;      // "13.12.2026"
};

// One PdfSheet for every sheet of the layout (those left out are not in it).
std::vector<PdfSheet> pdfSheets(const PrintSettings& settings, const PrintLayout& layout,
                                const SheetDecorations& decorations);

// The calibration page: two 100 mm lines crossing in the middle of the paper, with ticks every
// 10 mm and the instruction text, at the nominal size.
PdfSheet calibrationSheet(double paperWidthMm, double paperHeightMm);

}  // namespace planora
