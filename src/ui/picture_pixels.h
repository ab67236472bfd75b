// The window's picture in device pixels: moving its pixels for a pan, the strips a move
// uncovers, and the view and areas at the screen's scale factor.
#pragma once

#include <QImage>
#include <QRect>

#include <vector>

#include "view_transform.h"

namespace planora {

// Moves the pixels of a 32-bit image by (dx, dy). What the move uncovers keeps stale pixels; the
// caller draws it anew.
void scrollImage(QImage& image, int dx, int dy);

// The strips of a w x h area that a move by (dx, dy) uncovers, without overlap.
std::vector<QRect> uncoveredByScroll(int w, int h, int dx, int dy);

// The view of a picture with `ratio` device pixels per window pixel.
ViewTransform deviceView(const ViewTransform& view, qreal ratio);

// The device pixels that cover the window pixels of `area`.
QRect deviceRect(const QRect& area, qreal ratio);

}  // namespace planora
