#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace planora {

namespace {

// The screen whose available area holds `devicePoint` (a point in device pixels).
const QScreen* screenAtDevicePoint(const QPoint& devicePoint) {
    for (const QScreen* candidate : QGuiApplication::screens()) {
        const qreal ratio = candidate->devicePixelRatio();
        const QRect area = candidate->availableGeometry();
        // Screens are placed in logical pixels at their device-pixel origin's logical position.
        const QRect device(area.topLeft(), area.size() * ratio);
        if (device.contains(devicePoint)) {
            return candidate;
        }
    }
    return nullptr;
}

bool onAnyScreen(const QRect& wanted) {
    for (const QScreen* candidate : QGuiApplication::screens()) {
        if (candidate->availableVirtualGeometry().intersects(wanted)) {
            return true;
        }
    }
    return false;
}

}  // namespace

WindowPlacement placementFor(const WindowGeometry& stored) {
    // The stored values are device pixels, as the screen counts them; with a scale factor the
    // window's own coordinates are that many times smaller.
    const QRect wanted(stored.x, stored.y, stored.width, stored.height);
    // The screen the window was on; a place on no screen any more (a display was removed) goes
    // to the primary screen, where the system places the window.
    const QScreen* screen = screenAtDevicePoint(wanted.topLeft());
    const bool placed = screen != nullptr || onAnyScreen(wanted);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    WindowPlacement out;
    out.size = QSize(static_cast<int>(wanted.width() / ratio),
                     static_cast<int>(wanted.height() / ratio));
    // A stored size beyond the screen (a damaged or hand-made value, or one stored at a smaller
    // scale factor) would make a window larger than any display, and an image of that size
    // behind it: it is cut to the available area.
    if (screen) {
        out.size = out.size.boundedTo(screen->availableGeometry().size());
    }
    if (placed && screen) {
        const QRect area = screen->availableGeometry();
        // Positions are kept in device pixels relative to the screen's own origin.
        const QPoint offset = wanted.topLeft() - area.topLeft();
        out.topLeft = area.topLeft() + QPoint(static_cast<int>(offset.x() / ratio),
                                              static_cast<int>(offset.y() / ratio));
    }
    return out;
}

QPoint clampedTopLeft(const QPoint& topLeft, const QSize& frameSize, const QRect& area) {
    return {std::clamp(topLeft.x(), area.left(),
                       std::max(area.left(), area.right() + 1 - frameSize.width())),
            std::clamp(topLeft.y(), area.top(),
                       std::max(area.top(), area.bottom() + 1 - frameSize.height()))};
}

WindowRect storedWindowRect(const QScreen* at, const QPoint& pos, const QSize& size) {
    // Loading gives these back to move() and resize() at the scale factor of that start.
    const qreal ratio = at ? at->devicePixelRatio() : 1.0;
    const QPoint origin = at ? at->availableGeometry().topLeft() : QPoint();
    const QPoint p = origin + (pos - origin) * ratio;
    const int w = qRound(size.width() * ratio);
    const int h = qRound(size.height() * ratio);
    return WindowRect{p.x(), p.y(), p.x() + w, p.y() + h};
}

}  // namespace planora
