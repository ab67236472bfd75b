// The main window's place on screen as the settings keep it: in device pixels, relative to the
// screen it was on, so that a start at another scale factor or with a display fewer puts the
// window where it belongs.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

#include "settings_store.h"

class QScreen;

namespace planora {

// Size and place (window coordinates) for a stored place; no place when it lies on no screen
// any more, so that the system places the window.
struct WindowPlacement {
    QSize size;
    std::optional<QPoint> topLeft;
};

WindowPlacement placementFor(const WindowGeometry& stored);

// The top left of a frame of `frameSize` moved just far enough to lie on `area`.
QPoint clampedTopLeft(const QPoint& topLeft, const QSize& frameSize, const QRect& area);

// The window's place as stored: the position in device pixels relative to the screen's origin,
// the client size in device pixels.
WindowRect storedWindowRect(const QScreen* at, const QPoint& pos, const QSize& size);

}  // namespace planora
