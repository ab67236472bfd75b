/*
 * Paints the transient marks over a drawing in device pixels: tinted regions, measured outlines,
 * the pending outline with its points, a frame around a marked box, and captioned labels. Every
 * geometry point goes through overlayPoint, the picture's world-to-device mapping without
 * snapping, and paintOverlay draws these layers in that fixed order, so later ones lie on top.
 */
#include "drawing_overlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace planora {

namespace {

QPointF toDevice(const ViewTransform& v, const GeometryPoint& p) {
    return overlayPoint(v, p);
}

QPolygonF toDevice(const ViewTransform& v, const std::vector<GeometryPoint>& points) {
    QPolygonF polygon;
    polygon.reserve(static_cast<int>(points.size()));
    for (const GeometryPoint& p : points) {
        polygon << toDevice(v, p);
    }
    return polygon;
}

void paintLabel(QPainter& painter, const QPointF& at, const QString& text) {
    const QFontMetrics metrics(painter.font());
    QRectF box = metrics.boundingRect(text);
    // The text box is grown by 4 pixels sideways and 2 up and down, then placed 8 pixels right of
    // and below the point so the label does not cover it.
    box.adjust(-4, -2, 4, 2);
    box.moveTopLeft(at + QPointF(8, 8));
    painter.setPen(QColor(40, 40, 40));
    painter.setBrush(QColor(255, 255, 220, 235));
    painter.drawRoundedRect(box, 3, 3);
    painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

// The mapping of the picture, in floating pixels (the overlay need not snap to them).
QPointF overlayPoint(const ViewTransform& v, const GeometryPoint& p) {
    // Y is flipped. Example: scale 2, world origin (10, 10), device origin (100, 200): the point
    // (15, 20) maps to x = 5·2 + 100 + 1 = 111, y = 200 − 10·2 = 180.
    return {(p.x - v.worldOriginX) * v.scale + v.deviceOriginX + 1,
            v.deviceOriginY - (p.y - v.worldOriginY) * v.scale};
}

void paintOverlay(QPainter& painter, const ViewTransform& view, const DrawingOverlay& overlay) {
    if (overlay.empty()) {
        return;
    }
    // Saving and restoring keeps the caller's pen, brush and antialiasing setting unchanged after
    // the overlay is painted.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& region : overlay.tinted) {
        QPainterPath path;
        // With odd-even filling, the parts where a self-crossing region overlaps itself stay
        // untinted.
        path.setFillRule(Qt::OddEvenFill);
        path.addPolygon(toDevice(view, region));
        painter.fillPath(path, QColor(0, 160, 255, 60));
    }
    const QPen measured(QColor(255, 140, 0), 2);
    // No brush, so the polylines and the pending points' circles are drawn as outlines only.
    painter.setBrush(Qt::NoBrush);
    for (const auto& outline : overlay.outlines) {
        painter.setPen(measured);
        painter.drawPolyline(toDevice(view, outline));
    }
    if (!overlay.pending.empty()) {
        painter.setPen(QPen(QColor(255, 140, 0), 1, Qt::DashLine));
        painter.drawPolyline(toDevice(view, overlay.pending));
        for (const GeometryPoint& p : overlay.pending) {
            painter.drawEllipse(toDevice(view, p), 3, 3);
        }
    }
    if (overlay.marked) {
        const GeometryBox& b = *overlay.marked;
        // Because y is flipped, the world corner (xmin, ymax) is the top left on screen;
        // normalized() orders the corners either way, and the frame grows 4 pixels on each side.
        QRectF frame(toDevice(view, {b.xmin, b.ymax}), toDevice(view, {b.xmax, b.ymin}));
        frame = frame.normalized().adjusted(-4, -4, 4, 4);
        painter.setPen(QPen(QColor(255, 0, 160), 2));
        painter.drawRect(frame);
    }
    for (const OverlayLabel& label : overlay.labels) {
        paintLabel(painter, toDevice(view, label.at), label.text);
    }
    painter.restore();
}

}  // namespace planora
