/*
 * Turns print settings into a sheet layout with plain arithmetic. layoutPrint checks paper,
 * overlap and area, lets chooseScale fix millimetres per drawing unit and the printed denominator,
 * counts columns and rows with sheetsNeeded, and keys each sheet with sheetKey while skipping the
 * keys left out. toPaper then maps drawing points with the same settings and the resulting layout.
 * Failures come back as German messages instead of exceptions. The scale text parser, calibration
 * factor and key line build on the same types.
 */
#include "print_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace planora {

namespace {

// Trims only spaces and tabs; an all-blank string gives the empty string.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Rejects non-finite or inverted boxes; a box of zero width or height still passes.
bool finiteBox(const GeometryBox& b) {
    return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) &&
           std::isfinite(b.ymax) && b.xmax >= b.xmin && b.ymax >= b.ymin;
}

// The sheets one direction needs for `lengthMm` starting `offsetMm` into the first sheet. What
// reaches less than a micrometre beyond a sheet is rounding (a fitted area comes back a hair
// wider than the paper) and needs no sheet of its own.
double sheetsNeeded(double offsetMm, double lengthMm, double printableMm, double stepMm) {
    // With offset 20, length 300, printable 190 and step 180: beyond = 130, so ceil(130/180) + 1 =
    // 2 sheets.
    constexpr double kRoundingMm = 1e-6;
    const double beyond = offsetMm + lengthMm - printableMm - kRoundingMm;
    return beyond <= 0.0 ? 1.0 : std::ceil(beyond / stepMm) + 1.0;
}

// The scale in millimetres per drawing unit and the denominator printed; a German message when
// the settings give none.
std::optional<std::string> chooseScale(const PrintSettings& s, PrintLayout& layout) {
    // Checked before any case, since every scale kind divides or multiplies by n.
    if (s.drawingDenominator <= 0) {
        return "Die Zeichnung hat keinen gültigen Maßstab.";
    }
    const double n = s.drawingDenominator;
    switch (s.scale.kind) {
        case PrintScale::Kind::AsDrawn:
            // As drawn, one unit is one centimetre, so the printed denominator comes out as n
            // itself.
            layout.millimetresPerUnit = 10.0;
            break;
        case PrintScale::Kind::Fixed:
            if (s.scale.denominator <= 0) {
                return "Der Maßstab muss größer als 0 sein (z. B. 1:50).";
            }
            // With n = 100 and 1:50: 10 · 100 / 50 = 20 mm per unit, and the denominator below
            // returns 50.
            layout.millimetresPerUnit = 10.0 * n / s.scale.denominator;
            break;
        case PrintScale::Kind::FitToPage: {
            const double w = s.area.xmax - s.area.xmin, h = s.area.ymax - s.area.ymin;
            // A zero extent gives infinity so the other direction decides; both zero stay infinite
            // and are refused. For example, 40 × 20 units on 190 × 277 mm gives min(4.75, 13.85) =
            // 4.75.
            const double fx = w > 0 ? layout.printableWidthMm / w : INFINITY;
            const double fy = h > 0 ? layout.printableHeightMm / h : INFINITY;
            layout.millimetresPerUnit = std::min(fx, fy);
            if (!std::isfinite(layout.millimetresPerUnit)) {
                return "Ein Bereich ohne Ausdehnung lässt sich nicht einpassen.";
            }
            break;
        }
    }
    // Rounded and clamped into int range. With n = 100 and 4.75 mm per unit, 1000 / 4.75 = 210.5…
    // becomes 211.
    layout.effectiveDenominator =
        static_cast<int>(std::clamp(std::round(10.0 * n / layout.millimetresPerUnit), 1.0, 1e9));
    return std::nullopt;
}

}  // namespace

PrintScaleParse parsePrintScale(const std::string& input) {
    const std::string text = trimmed(input);
    if (text == "wie gezeichnet" || text == "drawn") {
        return {PrintScale{PrintScale::Kind::AsDrawn, 0}, {}};
    }
    if (text == "auf Seite einpassen" || text == "fit") {
        return {PrintScale{PrintScale::Kind::FitToPage, 0}, {}};
    }
    // The "1:" is optional and the rest is trimmed again, so "1: 50" works. A bare "1:" leaves an
    // empty number and is refused. "50.5" stops the parse early and fails the end check.
    std::string number = text.rfind("1:", 0) == 0 ? trimmed(text.substr(2)) : text;
    long long value = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || number.empty()) {
        return {std::nullopt, "\"" + text + "\" ist kein Maßstab (erwartet z. B. 1:50)."};
    }
    // Negative input such as "-5" parses and is refused here; the upper bound keeps the int cast
    // in range.
    if (value <= 0 || value > 1000000) {
        return {std::nullopt, "Der Maßstab 1:" + number + " ist nicht möglich."};
    }
    return {PrintScale{PrintScale::Kind::Fixed, static_cast<int>(value)}, {}};
}

const std::vector<int>& standardScaleDenominators() {
    static const std::vector<int> scales = {1, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000};
    return scales;
}

// Bijective base 26: column 25 is Z and 26 is AA. Column 27, row 1 gives c = 28 → 'B', then c = 1
// → 'A', so "AB2".
std::string sheetKey(int column, int row) {
    std::string letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    }
    return letters + std::to_string(row + 1);
}

PrintLayoutResult layoutPrint(const PrintSettings& s) {
    PrintLayout layout;
    layout.printableWidthMm = s.paperWidthMm - 2.0 * s.marginMm;
    layout.printableHeightMm = s.paperHeightMm - 2.0 * s.marginMm - s.titleStripMm;
    // The negated tests also refuse NaN sizes.
    if (!(layout.printableWidthMm > 0.0) || !(layout.printableHeightMm > 0.0)) {
        return {std::nullopt, "Das Papier ist kleiner als seine Ränder."};
    }
    // The overlap must leave a positive step in both directions; NaN is refused too.
    if (!(s.overlapMm >= 0.0) || s.overlapMm >= std::min(layout.printableWidthMm,
                                                         layout.printableHeightMm)) {
        return {std::nullopt, "Die Überlappung ist größer als der bedruckbare Bereich."};
    }
    if (!finiteBox(s.area)) {
        return {std::nullopt, "Es gibt nichts zu drucken."};
    }
    // Runs after the printable sizes are set, because FitToPage reads them.
    if (const auto error = chooseScale(s, layout)) {
        return {std::nullopt, *error};
    }
    const double stepX = layout.printableWidthMm - s.overlapMm;
    const double stepY = layout.printableHeightMm - s.overlapMm;
    // The double fmod wraps any drag into [0, step). An offset of -30 with step 180 gives 150, so
    // the grid shifts but keys still start at A1.
    const double offX = std::fmod(std::fmod(s.offsetXMm, stepX) + stepX, stepX);
    const double offY = std::fmod(std::fmod(s.offsetYMm, stepY) + stepY, stepY);
    const double w = (s.area.xmax - s.area.xmin) * layout.millimetresPerUnit;
    const double h = (s.area.ymax - s.area.ymin) * layout.millimetresPerUnit;
    const double columns = sheetsNeeded(offX, w, layout.printableWidthMm, stepX);
    const double rows = sheetsNeeded(offY, h, layout.printableHeightMm, stepY);
    // The negated comparison also refuses NaN and infinity. The count in the message is capped so
    // it fits long long.
    if (!(columns * rows <= kMostSheets)) {
        return {std::nullopt, "Bei diesem Maßstab wären es " +
                                  std::to_string(static_cast<long long>(
                                      std::min(columns * rows, 9e18))) +
                                  " Blätter; mehr als 1000 werden nicht gedruckt."};
    }
    layout.columns = static_cast<int>(columns);
    layout.rows = static_cast<int>(rows);
    const double mmpu = layout.millimetresPerUnit;
    for (int r = 0; r < layout.rows; ++r) {
        for (int c = 0; c < layout.columns; ++c) {
            // Keys come from the full grid, so a left-out key names the same sheet whichever
            // others are skipped.
            Sheet sheet{sheetKey(c, r), c, r, {}};
            if (s.leftOut.count(sheet.key) != 0) {
                continue;
            }
            // The sheet's printable top-left in mm from the area's top-left. It is divided by mm
            // per unit, and y is subtracted from ymax because drawing y grows upward.
            const double left = c * stepX - offX, top = r * stepY - offY;
            sheet.shows = {s.area.xmin + left / mmpu,
                           s.area.ymax - (top + layout.printableHeightMm) / mmpu,
                           s.area.xmin + (left + layout.printableWidthMm) / mmpu,
                           s.area.ymax - top / mmpu};
            layout.sheets.push_back(sheet);
        }
    }
    if (layout.sheets.empty()) {
        return {std::nullopt, "Alle Blätter sind ausgelassen; es gibt nichts zu drucken."};
    }
    return {layout, {}};
}

// The margin is added uncalibrated; only the scaled offset inside the printable area is stretched
// by the calibration factors.
PaperPoint toPaper(const PrintSettings& s, const PrintLayout& layout, const Sheet& sheet, double x,
                   double y) {
    const double mmpu = layout.millimetresPerUnit;
    const double localX = (x - sheet.shows.xmin) * mmpu;
    const double localY = (sheet.shows.ymax - y) * mmpu;
    return {s.marginMm + localX * s.calibrationX, s.marginMm + localY * s.calibrationY};
}

std::optional<double> calibrationFactor(double nominalMm, double measuredMm, double currentFactor) {
    // The negated tests refuse NaN, and a measurement of twice the nominal or more is refused.
    if (!(measuredMm > 0.0) || !(measuredMm < 2.0 * nominalMm) || !(nominalMm > 0.0) ||
        !(currentFactor > 0.0)) {
        return std::nullopt;
    }
    // With factor 1.0, nominal 100 and measured 102, the result is 0.9804, so the printer's 2 %
    // stretch then lands on 100 mm.
    return currentFactor * nominalMm / measuredMm;
}

std::string sheetKeyLine(const PrintLayout& layout, const Sheet& sheet, const std::string& file,
                         const std::string& date) {
    // Columns and rows are the whole grid, so sheets left out still count in "von 3 × 2".
    return "Blatt " + sheet.key + " von " + std::to_string(layout.columns) + " × " +
           std::to_string(layout.rows) + " — 1:" + std::to_string(layout.effectiveDenominator) +
           " — " + file + " — " + date;
}

}  // namespace planora
