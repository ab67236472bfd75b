// The window's picture in device pixels: moving its pixels for a pan, the strips a move
// uncovers, and the view and areas at the screen's scale factor.
#include "picture_pixels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace planora {

// Moves the pixels of a 32-bit image by (dx, dy). What the move uncovers keeps stale pixels; the
// caller draws it anew.
void scrollImage(QImage& image, int dx, int dy) {
    const int w = image.width();
    const int h = image.height();
    if (std::abs(dx) >= w || std::abs(dy) >= h) {
        return;
    }
    const int srcX = dx >= 0 ? 0 : -dx;
    const int dstX = dx >= 0 ? dx : 0;
    const std::size_t rowBytes = static_cast<std::size_t>(w - std::abs(dx)) * 4;
    auto copyRow = [&](int y) {
        std::memmove(image.scanLine(y) + dstX * 4, image.constScanLine(y - dy) + srcX * 4,
                     rowBytes);
    };
    if (dy > 0) {
        for (int y = h - 1; y >= dy; --y) {
            copyRow(y);
        }
    } else {
        for (int y = 0; y < h + dy; ++y) {
            copyRow(y);
        }
    }
}

// The strips of a w x h area that a move by (dx, dy) uncovers, without overlap: a band of rows
// at the top or the bottom and, beside it, a band of columns at the left or the right.
std::vector<QRect> uncoveredByScroll(int w, int h, int dx, int dy) {
    std::vector<QRect> strips;
    const int rows = std::abs(dy);
    const int columns = std::abs(dx);
    if (rows > 0) {
        strips.emplace_back(0, dy > 0 ? 0 : h - rows, w, rows);
    }
    if (columns > 0) {
        strips.emplace_back(dx > 0 ? 0 : w - columns, dy > 0 ? rows : 0, columns, h - rows);
    }
    return strips;
}

// The view of a picture with `ratio` device pixels per window pixel: the same drawing area, the
// scale and the device origin multiplied.
ViewTransform deviceView(const ViewTransform& view, qreal ratio) {
    if (ratio == 1.0) {
        return view;
    }
    ViewTransform device = view;
    device.scale *= ratio;
    device.deviceOriginX = static_cast<std::int32_t>(std::lround(view.deviceOriginX * ratio));
    device.deviceOriginY = static_cast<std::int32_t>(std::lround(view.deviceOriginY * ratio));
    return device;
}

// The device pixels that cover the window pixels of `area`.
QRect deviceRect(const QRect& area, qreal ratio) {
    if (ratio == 1.0) {
        return area;
    }
    const int left = static_cast<int>(std::floor(area.left() * ratio));
    const int top = static_cast<int>(std::floor(area.top() * ratio));
    const int right = static_cast<int>(std::ceil((area.right() + 1) * ratio));
    const int bottom = static_cast<int>(std::ceil((area.bottom() + 1) * ratio));
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace planora
