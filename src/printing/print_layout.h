// Printing to scale: how a part of a drawing is laid out on sheets of paper at a known scale.
// Plain arithmetic in millimetres and drawing units, used by the print preview, the printer
// output and `planora-cli print`.
//
// One drawing unit is one centimetre on paper when the drawing is printed as drawn, at the scale
// 1:n chosen for it; printed at 1:m instead, one unit is n/m centimetres. Sheets are laid out in a
// grid of columns (keys A, B, C, … from the left) and rows (1, 2, 3, … from the top); neighbouring
// sheets overlap by a strip that both show, so that they can be glued.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "element_geometry.h"

namespace planora {

// How the scale is chosen.
struct PrintScale {
    enum class Kind { AsDrawn, Fixed, FitToPage };
    Kind kind = Kind::AsDrawn;
    int denominator = 0;  // Fixed: the m of 1:m
};

// Reads "wie gezeichnet", "auf Seite einpassen", "1:50" or "50" (also "drawn" and "fit" for the
// command line). A German message for anything else.
struct PrintScaleParse {
    std::optional<PrintScale> scale;
    std::string error;
};
PrintScaleParse parsePrintScale(const std::string& text);

// The scales offered in the scale box.
const std::vector<int>& standardScaleDenominators();

struct PrintSettings {
    double paperWidthMm = 210.0;  // as the paper lies (landscape swaps them)
    double paperHeightMm = 297.0;
    double marginMm = 10.0;       // unprintable edge on every side
    double overlapMm = 10.0;      // shared strip between neighbouring sheets
    double titleStripMm = 0.0;    // reserved at the bottom of every sheet (0: none)
    PrintScale scale;
    int drawingDenominator = 100;  // the drawing's own scale 1:n
    GeometryBox area;              // what to print, in drawing units
    // Where the area's top-left corner lies on the grid of sheets, in mm from the first sheet's
    // printable top-left corner (the user drags the drawing on the paper).
    double offsetXMm = 0.0;
    double offsetYMm = 0.0;
    double calibrationX = 1.0;  // what the printer stretches: 100 mm print as 100 * factor
    double calibrationY = 1.0;
    std::set<std::string> leftOut;  // keys of sheets not printed ("B2")
};

// The most sheets one print may have.
inline constexpr double kMostSheets = 1000.0;

struct Sheet {
    std::string key;  // "B2"
    int column = 0;   // from 0
    int row = 0;      // from 0, top first
    // The drawing region the sheet's printable area shows (drawing units).
    GeometryBox shows;
};

struct PrintLayout {
    double millimetresPerUnit = 10.0;  // on paper, before calibration
    int effectiveDenominator = 0;      // the scale printed: 1:effectiveDenominator (rounded)
    double printableWidthMm = 0.0;
    double printableHeightMm = 0.0;
    int columns = 0;
    int rows = 0;
    std::vector<Sheet> sheets;  // row by row, left to right, without the ones left out
};

struct PrintLayoutResult {
    std::optional<PrintLayout> layout;
    std::string error;  // German, when there is no layout
};

// Lays the area out on sheets. Refuses (with the reason) a paper smaller than its margins and
// title strip, an overlap that leaves no sheet, an empty area, and more than kMostSheets sheets.
PrintLayoutResult layoutPrint(const PrintSettings& settings);

// The key of a sheet: column letters (A … Z, AA …) and the row number from 1.
std::string sheetKey(int column, int row);

// The place on the sheet (mm from the sheet's top-left paper corner, y down) of a drawing point,
// calibration applied.
struct PaperPoint {
    double xMm = 0.0;
    double yMm = 0.0;
};
PaperPoint toPaper(const PrintSettings& settings, const PrintLayout& layout, const Sheet& sheet,
                   double x, double y);

// The calibration factor from a test print: the printed length of a nominal 100 mm, as measured.
// None (with nothing changed) for a measurement that is not a positive number below twice the
// nominal.
std::optional<double> calibrationFactor(double nominalMm, double measuredMm, double currentFactor);

// The page key line printed on every sheet: "Blatt B2 von 3 × 2 — 1:50 — plan.akt — 13.12.2026".
std::string sheetKeyLine(const PrintLayout& layout, const Sheet& sheet, const std::string& file,
                         const std::string& date);

}  // namespace planora
