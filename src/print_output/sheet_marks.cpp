#include "sheet_marks.h"

#include <algorithm>

namespace planora {

namespace {

constexpr double kCropGapMm = 2.0;
constexpr double kCropLengthMm = 6.0;
constexpr double kGlueTickMm = 5.0;
constexpr double kKeyTextMm = 2.5;
constexpr double kTitleTextMm = 3.5;

void line(std::vector<SheetMark>& marks, double x1, double y1, double x2, double y2,
          double widthMm = 0.0) {
    marks.push_back({SheetMark::Kind::Line, x1, y1, x2, y2, widthMm, {}});
}

void text(std::vector<SheetMark>& marks, double x, double y, double heightMm, std::string s) {
    marks.push_back({SheetMark::Kind::Text, x, y, x, y, heightMm, std::move(s)});
}

// Short lines along the printable area's edges, outside its corners, to cut the sheet along.
void addCropMarks(std::vector<SheetMark>& marks, const GeometryBox& c) {
    for (double x : {c.xmin, c.xmax}) {
        for (double y : {c.ymin, c.ymax}) {
            const double dx = x == c.xmin ? -1 : 1, dy = y == c.ymin ? -1 : 1;
            line(marks, x + dx * kCropGapMm, y, x + dx * (kCropGapMm + kCropLengthMm), y);
            line(marks, x, y + dy * kCropGapMm, x, y + dy * (kCropGapMm + kCropLengthMm));
        }
    }
}

// Where the next sheet to the right and below begins: ticks in the margins across the overlap
// strip's inner edge (below it only where no title strip lies), and the neighbour's key.
void addGlueMarks(std::vector<SheetMark>& marks, const GeometryBox& c, double overlapX,
                  double overlapY, const PrintLayout& layout, const Sheet& sheet,
                  bool belowTaken) {
    if (sheet.column + 1 < layout.columns && overlapX > 0) {
        const double x = c.xmax - overlapX;
        line(marks, x, c.ymax + 1.0, x, c.ymax + 1.0 + kGlueTickMm, 0.3);
        if (!belowTaken) {
            line(marks, x, c.ymin - 1.0, x, c.ymin - 1.0 - kGlueTickMm, 0.3);
        }
        text(marks, x + 0.8, c.ymax + 2.0, 2.0, "> " + sheetKey(sheet.column + 1, sheet.row));
    }
    if (sheet.row + 1 < layout.rows && overlapY > 0) {
        const double y = c.ymin + overlapY;
        line(marks, c.xmin - 1.0, y, c.xmin - 1.0 - kGlueTickMm, y, 0.3);
        line(marks, c.xmax + 1.0, y, c.xmax + 1.0 + kGlueTickMm, y, 0.3);
    }
}

// File name, scale and date at the left of the strip, a 10 cm bar with centimetre ticks at its
// right, stretched by the calibration like the drawing, so that a ruler can check any copy. Both
// keep clear of the crop marks at the printable area's corners.
void addTitleStrip(std::vector<SheetMark>& marks, const PrintSettings& s, const PrintLayout& layout,
                   const SheetDecorations& d) {
    const double bottom = s.marginMm, top = s.marginMm + s.titleStripMm;
    const double left = s.marginMm + 3.0, right = s.paperWidthMm - s.marginMm - 3.0;
    text(marks, left, top - 5.5, kTitleTextMm, d.fileName);
    text(marks, left, bottom + 2.0, kTitleTextMm,
         "Maßstab 1:" + std::to_string(layout.effectiveDenominator) + "   " + d.date);
    const double bar = 100.0 * s.calibrationX;
    if (right - left < bar + 80.0) {
        return;  // no room beside the texts
    }
    const double x0 = right - bar, y = bottom + 3.0;
    line(marks, x0, y, right, y, 0.5);
    for (int cm = 0; cm <= 10; ++cm) {
        const double x = x0 + cm * bar / 10.0;
        line(marks, x, y, x, y + (cm % 5 == 0 ? 3.0 : 1.5));
    }
    text(marks, x0 - 0.7, y + 4.5, 2.5, "0");
    text(marks, right - 7.5, y + 4.5, 2.5, "10 cm");
}

}  // namespace

std::vector<PdfSheet> pdfSheets(const PrintSettings& s, const PrintLayout& layout,
                                const SheetDecorations& d) {
    std::vector<PdfSheet> pages;
    pages.reserve(layout.sheets.size());
    const double mmpu = layout.millimetresPerUnit;
    const double top = s.paperHeightMm - s.marginMm;  // the printable area's top, y up
    for (const Sheet& sheet : layout.sheets) {
        PdfSheet page;
        page.widthMm = s.paperWidthMm;
        page.heightMm = s.paperHeightMm;
        page.scaleX = mmpu * s.calibrationX;
        page.scaleY = mmpu * s.calibrationY;
        page.offsetX = s.marginMm - sheet.shows.xmin * page.scaleX;
        page.offsetY = top - sheet.shows.ymax * page.scaleY;
        page.clipMm = {s.marginMm, top - layout.printableHeightMm * s.calibrationY,
                       s.marginMm + layout.printableWidthMm * s.calibrationX, top};
        page.shows = sheet.shows;
        if (d.cropMarks) {
            addCropMarks(page.marks, page.clipMm);
        }
        if (d.glueMarks) {
            addGlueMarks(page.marks, page.clipMm, s.overlapMm * s.calibrationX,
                         s.overlapMm * s.calibrationY, layout, sheet,
                         d.titleStrip && s.titleStripMm > 0);
        }
        if (d.titleStrip && s.titleStripMm > 0) {
            addTitleStrip(page.marks, s, layout, d);
        }
        if (d.keyLine) {
            text(page.marks, s.marginMm + 3.0, std::max(1.0, 0.4 * s.marginMm), kKeyTextMm,
                 sheetKeyLine(layout, sheet, d.fileName, d.date));
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

PdfSheet calibrationSheet(double w, double h) {
    PdfSheet page;
    page.widthMm = w;
    page.heightMm = h;
    page.clipMm = {0, 0, 0, 0};
    page.shows = {1, 1, 0, 0};  // shows no drawing
    const double cx = w / 2, cy = h / 2;
    auto& m = page.marks;
    line(m, cx - 50.0, cy, cx + 50.0, cy);
    line(m, cx, cy - 50.0, cx, cy + 50.0);
    for (int i = 0; i <= 10; ++i) {
        const double d = -50.0 + 10.0 * i, len = (i % 5 == 0) ? 4.0 : 2.0;
        line(m, cx + d, cy - len, cx + d, cy + len);
        line(m, cx - len, cy + d, cx + len, cy + d);
    }
    text(m, cx + 3.0, cy + 52.0, 3.5, "Y: 100 mm");
    text(m, cx + 52.0, cy + 3.0, 3.5, "X: 100 mm");
    const double x = std::max(5.0, cx - 80.0);
    double y = std::max(8.0, cy - 70.0);
    for (const char* line :
         {"Planora: Kalibrierung", "Messen Sie beide Linien des Kreuzes von Endstrich zu Endstrich",
          "und tragen Sie die Werte unter \"Kalibrieren ...\" ein."}) {
        text(m, x, y, 3.5, line);
        y -= 5.0;
    }
    return page;
}

}  // namespace planora
