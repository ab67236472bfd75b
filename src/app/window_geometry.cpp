// The main window's geometry: the layout of the client area (document list column, graphics
// window, status line) and the window's place on screen, kept in the settings in device pixels.
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

#include "document_list_widget.h"
#include "graphics_window.h"
#include "layer_panel_widget.h"
#include "find_bar.h"
#include "main_window.h"
#include "status_line.h"
#include "window_placement.h"

namespace planora {

namespace {

constexpr int kDocumentListWidth = 158;
constexpr int kGraphicsLeft = 162;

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
    const WindowPlacement placement = placementFor(*geometry);
    resize(placement.size);
    if (placement.topLeft) {
        move(*placement.topLeft);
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
    // The frame's position and the client size in device pixels.
    settings_.saveWindowPosition(storedWindowRect(screen(), pos(), size()), isMinimized());
}

}  // namespace planora
