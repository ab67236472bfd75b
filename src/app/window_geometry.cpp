// The main window's geometry: the layout of the client area (document list column, graphics
// window, status line) and the window's place on screen, kept in the settings in device pixels.
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

#include "document_list_widget.h"
#include "graphics_window.h"
#include "layer_panel_widget.h"
#include "find_bar.h"
#include "main_window.h"
#include "status_line.h"

namespace planora {

namespace {

constexpr int kDocumentListWidth = 158;
constexpr int kGraphicsLeft = 162;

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

// The top left of a frame of `frameSize` moved just far enough to lie on `area`.
QPoint clampedTopLeft(const QPoint& topLeft, const QSize& frameSize, const QRect& area) {
    return {std::clamp(topLeft.x(), area.left(),
                       std::max(area.left(), area.right() + 1 - frameSize.width())),
            std::clamp(topLeft.y(), area.top(),
                       std::max(area.top(), area.bottom() + 1 - frameSize.height()))};
}

}  // namespace

QRect MainWindow::statusRect() const {
    const int s = statusLine_->sizeHint().height();
    return QRect(0, client_->height() - s, client_->width(), s);
}

QRect MainWindow::graphicsRect() const {
    const int h = client_->height() - statusRect().height();
    return QRect(kGraphicsLeft, 0, std::max(0, client_->width() - kGraphicsLeft), std::max(0, h));
}

QRect MainWindow::documentListRect() const {
    const int h = client_->height() - statusRect().height();
    return QRect(0, 0, kDocumentListWidth, std::max(0, h));
}

void MainWindow::layoutChildren() {
    statusLine_->setGeometry(statusRect());
    documentList_->setGeometry(documentListRect());
    if (layerPanel_) {
        layerPanel_->setGeometry(documentListRect());
    }
    const QRect graphics = graphicsRect();
    graphics_->setGeometry(graphics);
    if (findBar_ && findBar_->isVisible()) {
        // The find bar lies over the top of the drawing's area; the drawing keeps its size, so
        // that showing the bar moves nothing (a hit is shown in the middle, clear of the bar).
        const int height = std::min(findBar_->sizeHint().height(), graphics.height() / 2);
        findBar_->setGeometry(graphics.left(), graphics.top(), graphics.width(), height);
        findBar_->raise();
    }
    progressBar_->setGeometry(statusRect());
}

void MainWindow::restoreWindowPosition() {
    const auto geometry = settings_.loadWindowPosition();
    if (!geometry) {
        resize(1000, 700);
        return;
    }
    // The stored values are device pixels, as the screen counts them; with a scale factor the
    // window's own coordinates are that many times smaller.
    const QRect wanted(geometry->x, geometry->y, geometry->width, geometry->height);
    // The screen the window was on; a place on no screen any more (a display was removed) goes
    // to the primary screen, where the system places the window.
    const QScreen* screen = screenAtDevicePoint(wanted.topLeft());
    const bool placed = screen != nullptr || onAnyScreen(wanted);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    QSize size(static_cast<int>(wanted.width() / ratio), static_cast<int>(wanted.height() / ratio));
    // A stored size beyond the screen (a damaged or hand-made value, or one stored at a smaller
    // scale factor) would make a window larger than any display, and an image of that size
    // behind it: it is cut to the available area.
    if (screen) {
        size = size.boundedTo(screen->availableGeometry().size());
    }
    resize(size);
    if (placed && screen) {
        const QRect area = screen->availableGeometry();
        // Positions are kept in device pixels relative to the screen's own origin.
        const QPoint offset = wanted.topLeft() - area.topLeft();
        move(area.topLeft() +
             QPoint(static_cast<int>(offset.x() / ratio), static_cast<int>(offset.y() / ratio)));
    }
}

void MainWindow::fitFrameOnScreen() {
    const QScreen* at = screen();
    if (!at || isMaximized() || isFullScreen()) {
        return;
    }
    const QRect area = at->availableGeometry();
    const QRect frame = frameGeometry();
    const QSize extra = frame.size() - size();  // title bar and borders
    const QSize fitting = size().boundedTo(area.size() - extra);
    if (fitting != size()) {
        resize(fitting);
    }
    // Keep the title bar reachable: the frame's top left stays inside the screen.
    const QPoint topLeft = clampedTopLeft(frame.topLeft(), fitting + extra, area);
    if (topLeft != frame.topLeft()) {
        move(topLeft);
    }
}

void MainWindow::saveWindowPosition() {
    // The frame's position and the client size in device pixels: loading gives them back to
    // move() and resize() at the scale factor of that start.
    const QScreen* at = screen();
    const qreal ratio = at ? at->devicePixelRatio() : 1.0;
    const QPoint origin = at ? at->availableGeometry().topLeft() : QPoint();
    const QPoint p = origin + (pos() - origin) * ratio;
    const int w = qRound(width() * ratio);
    const int h = qRound(height() * ratio);
    const WindowRect rect{p.x(), p.y(), p.x() + w, p.y() + h};
    settings_.saveWindowPosition(rect, isMinimized());
}

}  // namespace planora
