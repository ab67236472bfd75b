/*
 * Turns a layout and its settings into the preview's paper-millimetre picture: the constructor
 * derives the grid step (printable size less overlap) and the wrapped offset once, and every query
 * builds on those four numbers. Sheets lie at column times step minus the offset; sheetAt inverts
 * that for a pixel through the frame, fit chooses a frame for the union of drawing and grid, and
 * drawingBoxUnder maps a pixel rectangle back to drawing units. The free functions change the
 * settings' offset and left-out set for the window.
 */
#include "preview_geometry.h"

#include <algorithm>
#include <cmath>

namespace planora {

namespace {

// The offset as layoutPrint uses it: wrapped into one step, so that a drag across a sheet
// edge adds or drops a column instead of moving the grid away.
double wrapped(double offsetMm, double stepMm) {
    // The inner fmod keeps a negative offset's sign; adding one step and taking fmod again brings
    // it into [0, step) for a positive step, e.g. with a step of 180, -30 gives 150 and 200 gives
    // 20.
    return std::fmod(std::fmod(offsetMm, stepMm) + stepMm, stepMm);
}

// The cell index of `mm` (measured from the grid's start) in steps of `step`; the last cell
// also holds the strip beyond its step. -1 outside [0, lastEnd).
int cellOf(double mm, double step, int count, double lastEnd) {
    // Written with negations, so that NaN also counts as outside.
    if (!(mm >= 0.0) || !(mm < lastEnd)) {
        return -1;
    }
    // E.g. step 180, 3 cells, printable 200: lastEnd is 560; 190 falls in cell 1, so the overlap
    // 180–200 belongs to the next sheet, and 550 gives 3, capped to cell 2.
    return std::min(static_cast<int>(std::floor(mm / step)), count - 1);
}

}  // namespace

PreviewGeometry::PreviewGeometry(const PrintSettings& settings, const PrintLayout& layout)
    : settings_(settings), layout_(layout) {
    // What each sheet adds to the grid: its printable size less the strip it shares with the next.
    stepX_ = layout_.printableWidthMm - settings_.overlapMm;
    stepY_ = layout_.printableHeightMm - settings_.overlapMm;
    offX_ = wrapped(settings_.offsetXMm, stepX_);
    offY_ = wrapped(settings_.offsetYMm, stepY_);
}

PreviewRect PreviewGeometry::drawingMm() const {
    const double k = layout_.millimetresPerUnit;
    return {0.0, 0.0, (settings_.area.xmax - settings_.area.xmin) * k,
            (settings_.area.ymax - settings_.area.ymin) * k};
}

std::vector<PreviewSheet> PreviewGeometry::sheets() const {
    std::vector<PreviewSheet> out;
    out.reserve(static_cast<std::size_t>(layout_.columns) * layout_.rows);
    for (int r = 0; r < layout_.rows; ++r) {
        for (int c = 0; c < layout_.columns; ++c) {
            PreviewSheet s;
            s.key = sheetKey(c, r);
            s.column = c;
            s.row = r;
            // The grid starts at minus the wrapped offset, so its first column and row begin at or
            // before the drawing's edge.
            const double left = c * stepX_ - offX_, top = r * stepY_ - offY_;
            s.printableMm = {left, top, left + layout_.printableWidthMm,
                             top + layout_.printableHeightMm};
            s.leftOut = settings_.leftOut.count(s.key) != 0;
            out.push_back(std::move(s));
        }
    }
    return out;
}

PreviewRect PreviewGeometry::extentMm() const {
    const PreviewRect d = drawingMm();
    // The grid runs from the first sheet's corner to the far edge of the last one, a full
    // printable size past the last step.
    const PreviewRect grid{-offX_, -offY_,
                           (layout_.columns - 1) * stepX_ - offX_ + layout_.printableWidthMm,
                           (layout_.rows - 1) * stepY_ - offY_ + layout_.printableHeightMm};
    return {std::min(d.left, grid.left), std::min(d.top, grid.top), std::max(d.right, grid.right),
            std::max(d.bottom, grid.bottom)};
}

PreviewFrame PreviewGeometry::fit(int width, int height, double marginPx) const {
    const PreviewRect e = extentMm();
    const double w = std::max(1.0, width - 2.0 * marginPx);
    const double h = std::max(1.0, height - 2.0 * marginPx);
    PreviewFrame f;
    // The smaller of the two scales makes the whole extent fit; 1e-9 guards against an empty
    // extent and the 1-pixel floor against a widget smaller than its margins. E.g. 400 × 300 mm in
    // 832 × 632 pixels with 16 px margins gives min(800/400, 600/300) = 2 pixels per mm.
    f.pixelsPerMm = std::min(w / std::max(e.width(), 1e-9), h / std::max(e.height(), 1e-9));
    f.originX = width / 2.0 - (e.left + e.right) / 2.0 * f.pixelsPerMm;
    f.originY = height / 2.0 - (e.top + e.bottom) / 2.0 * f.pixelsPerMm;
    return f;
}

std::optional<std::string> PreviewGeometry::sheetAt(const PreviewFrame& frame, double px,
                                                    double py) const {
    // Back from pixels to paper millimetres, then shifted by the offset so that 0 is the grid's
    // start, as cellOf expects.
    const double mmX = (px - frame.originX) / frame.pixelsPerMm + offX_;
    const double mmY = (py - frame.originY) / frame.pixelsPerMm + offY_;
    const int c = cellOf(mmX, stepX_, layout_.columns,
                         (layout_.columns - 1) * stepX_ + layout_.printableWidthMm);
    const int r =
        cellOf(mmY, stepY_, layout_.rows, (layout_.rows - 1) * stepY_ + layout_.printableHeightMm);
    if (c < 0 || r < 0) {
        return std::nullopt;
    }
    return sheetKey(c, r);
}

std::optional<GeometryBox> PreviewGeometry::drawingBoxUnder(const PreviewFrame& frame,
                                                            const PreviewRect& pixels) const {
    // Pixel rows run down while drawing y runs up, so the larger pixel y gives the smaller drawing
    // y, measured down from the area's top.
    const double k = layout_.millimetresPerUnit * frame.pixelsPerMm;  // pixels per unit
    const GeometryBox& a = settings_.area;
    const double x1 = a.xmin + (std::min(pixels.left, pixels.right) - frame.originX) / k;
    const double x2 = a.xmin + (std::max(pixels.left, pixels.right) - frame.originX) / k;
    const double y1 = a.ymax - (std::max(pixels.top, pixels.bottom) - frame.originY) / k;
    const double y2 = a.ymax - (std::min(pixels.top, pixels.bottom) - frame.originY) / k;
    // A rectangle thinner than a pixel either way counts as no window.
    if (std::abs(pixels.width()) < 1.0 || std::abs(pixels.height()) < 1.0) {
        return std::nullopt;
    }
    // Cut to the printed area; nothing remains when the window lies wholly outside it.
    GeometryBox box{std::max(x1, a.xmin), std::max(y1, a.ymin), std::min(x2, a.xmax),
                    std::min(y2, a.ymax)};
    if (!(box.xmax > box.xmin) || !(box.ymax > box.ymin)) {
        return std::nullopt;
    }
    return box;
}

PaperOffset draggedOffset(double startXMm, double startYMm, double dxPx, double dyPx,
                          double pixelsPerMm) {
    // Pixels to millimetres at the preview's scale, e.g. 40 pixels at 2 pixels per mm move the
    // offset by 20 mm.
    return {startXMm + dxPx / pixelsPerMm, startYMm + dyPx / pixelsPerMm};
}

bool toggleSheet(std::set<std::string>& leftOut, const std::string& key, int sheetCount) {
    // A key already left out is taken back; that is always allowed.
    if (leftOut.erase(key) != 0) {
        return true;
    }
    // One more left out must still leave a sheet printed: with 6 sheets and 4 left out, a fifth
    // may go and a sixth is refused.
    if (static_cast<int>(leftOut.size()) + 1 >= sheetCount) {
        return false;  // the last sheet printed stays
    }
    leftOut.insert(key);
    return true;
}

void dropMissingSheets(std::set<std::string>& leftOut, int columns, int rows) {
    // Rebuilt from the keys the columns × rows grid has, so keys of a dropped column or row are
    // forgotten.
    std::set<std::string> kept;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (leftOut.count(sheetKey(c, r)) != 0) {
                kept.insert(sheetKey(c, r));
            }
        }
    }
    leftOut.swap(kept);
}

}  // namespace planora
