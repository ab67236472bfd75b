// The graphics window's snapping while the mouse moves: asking the main window's snap for the
// point under the mouse and showing its marker.
#include "graphics_window.h"

#include <cmath>

#include "hover_snap.h"
#include "measure_overlay.h"

namespace planora {

void GraphicsWindow::setHoverSnap(HoverSnap snap) {
    // Any marker left from the previous function is taken down, so none shows a point the new one
    // would not give.
    hoverSnap_ = std::move(snap);
    showSnap(std::nullopt);
}

std::optional<SnapResult> GraphicsWindow::askSnap(int x, int y) const {
    // Without a snap function or a shown drawing nothing is snapped; otherwise the pixel becomes a
    // drawing point through the view on screen.
    if (!hoverSnap_ || !drawingShown()) {
        return std::nullopt;
    }
    return hoverSnap_(deviceToWorld(displayedView(), x, y), unitsPerPixel());
}

std::optional<OtherSnap> GraphicsWindow::otherSnap(const std::optional<SnapResult>& snap) const {
    if (!snap) {
        return std::nullopt;
    }
    const QPointF at = overlayPoint(displayedView(), snap->at);
    // The pixel position is the overlay point rounded to whole pixels, and Nearest snaps are
    // flagged.
    return OtherSnap{{snap->at.x, snap->at.y},
                     {static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y()))},
                     snap->kind == SnapKind::Nearest,
                     kHoverSnapPixels};
}

void GraphicsWindow::showSnap(const std::optional<SnapResult>& snap) {
    const auto same = [](const SnapResult& a, const SnapResult& b) {
        return a.kind == b.kind && a.at.x == b.at.x && a.at.y == b.at.y;
    };
    // An unchanged marker (both none, or same kind and exact coordinates) returns without
    // repainting, so moves over one snap point cost nothing.
    if (snap.has_value() == shownSnap_.has_value() && (!snap || same(*snap, *shownSnap_))) {
        return;
    }
    const ViewTransform& view = displayedView();
    // Only the old and new marker areas are repainted.
    if (shownSnap_) {
        update(snapMarkerRect(overlayPoint(view, shownSnap_->at)));
    }
    shownSnap_ = snap;
    if (shownSnap_) {
        update(snapMarkerRect(overlayPoint(view, shownSnap_->at)));
    }
}

void GraphicsWindow::leaveEvent(QEvent* event) {
    showSnap(std::nullopt);
    QWidget::leaveEvent(event);
}

}  // namespace planora
