// The print preview's arithmetic: where the drawing and the sheets lie in the preview's pixels,
// which sheet a click hits, how a drag moves the drawing on the paper, and which part of the
// drawing a window dragged in the preview frames. Plain arithmetic over print_layout.h, so that
// the preview window only paints and forwards the mouse.
//
// The preview works in "paper millimetres": the printed area's top-left corner is (0, 0), x to
// the right, y down. The drawing covers (0, 0) to (width, height) there; the sheets' printable
// areas lie on a grid that starts at minus the (wrapped) offset.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "print_layout.h"

namespace planora {

// A rectangle in preview pixels (or paper millimetres), y down.
struct PreviewRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool contains(double x, double y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
};

// How paper millimetres map to preview pixels.
struct PreviewFrame {
    double pixelsPerMm = 1.0;
    double originX = 0.0;  // the pixel of paper point (0, 0)
    double originY = 0.0;

    double toPixelX(double mm) const { return originX + mm * pixelsPerMm; }
    double toPixelY(double mm) const { return originY + mm * pixelsPerMm; }
    PreviewRect toPixels(const PreviewRect& mm) const {
        return {toPixelX(mm.left), toPixelY(mm.top), toPixelX(mm.right), toPixelY(mm.bottom)};
    }
};

// One sheet of the grid as the preview shows it.
struct PreviewSheet {
    std::string key;  // "B2"
    int column = 0;
    int row = 0;
    PreviewRect printableMm;  // its printable area in paper millimetres
    bool leftOut = false;
};

class PreviewGeometry {
  public:
    // The settings must be those `layout` was made from (layoutPrint).
    PreviewGeometry(const PrintSettings& settings, const PrintLayout& layout);

    // The drawing area on the paper, in paper millimetres.
    PreviewRect drawingMm() const;
    // Every sheet of the grid, those left out too, row by row.
    std::vector<PreviewSheet> sheets() const;
    // What the preview must show: the drawing and every sheet.
    PreviewRect extentMm() const;

    // The frame that shows extentMm() whole and centred in width x height pixels, with
    // `marginPx` free at every edge.
    PreviewFrame fit(int width, int height, double marginPx) const;

    // The key of the sheet under a preview pixel; none outside the grid. In an overlap strip
    // the sheet whose own part (its printable area less the strip the next sheet shares) holds
    // the point is meant, so that every point belongs to one sheet.
    std::optional<std::string> sheetAt(const PreviewFrame& frame, double px, double py) const;

    // The drawing box (drawing units) under a rectangle of preview pixels, cut to the printed
    // area; none when they do not meet or the rectangle is thinner than a pixel.
    std::optional<GeometryBox> drawingBoxUnder(const PreviewFrame& frame,
                                               const PreviewRect& pixels) const;

  private:
    PrintSettings settings_;
    PrintLayout layout_;
    double stepX_ = 0.0, stepY_ = 0.0;  // from one sheet's printable corner to the next
    double offX_ = 0.0, offY_ = 0.0;    // the offsets as layoutPrint wraps them
};

// The offset after dragging the drawing by (dxPx, dyPx) preview pixels from where it lay at
// the start of the drag (`startX`, `startY` in millimetres), at `pixelsPerMm`. The scale is not
// touched: the drawing moves on the paper, the paper does not zoom.
struct PaperOffset {
    double xMm = 0.0;
    double yMm = 0.0;
};
PaperOffset draggedOffset(double startXMm, double startYMm, double dxPx, double dyPx,
                          double pixelsPerMm);

// A click on a sheet leaves it out, a second click takes it back. Never leaves out the last
// sheet still printed (there would be nothing to print); returns whether the set changed.
bool toggleSheet(std::set<std::string>& leftOut, const std::string& key, int sheetCount);

// Forgets the sheets left out that a grid of columns x rows does not have (after a drag took a
// column or row away).
void dropMissingSheets(std::set<std::string>& leftOut, int columns, int rows);

}  // namespace planora
