// What the viewer draws over the drawing for the find bar and the measuring tools: the marked
// hit, the measured figures with their labels, the tinted rooms. In drawing units; painted
// through the window's view on every repaint, so it follows zooming and panning.
#pragma once

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

#include "element_geometry.h"
#include "view_transform.h"

class QPainter;

namespace planora {

struct OverlayLabel {
    GeometryPoint at;
    QString text;
};

struct DrawingOverlay {
    // A frame round the find bar's hit, or the picked element's box.
    std::optional<GeometryBox> marked;
    // Outlines of measured figures (closed when first = last).
    std::vector<std::vector<GeometryPoint>> outlines;
    // Regions drawn tinted (the rooms while their table is open).
    std::vector<std::vector<GeometryPoint>> tinted;
    // The points of a measurement under way, joined by lines.
    std::vector<GeometryPoint> pending;
    std::vector<OverlayLabel> labels;

    bool empty() const {
        return !marked && outlines.empty() && tinted.empty() && pending.empty() && labels.empty();
    }
};

// Where a drawing point lies in the window's picture, in floating pixels.
QPointF overlayPoint(const ViewTransform& view, const GeometryPoint& p);

// Paints the overlay through `view` (the drawing mapping of the window's picture).
void paintOverlay(QPainter& painter, const ViewTransform& view, const DrawingOverlay& overlay);

}  // namespace planora
