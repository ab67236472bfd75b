/*
 * Paints the print preview and turns the mouse into the signals the window acts on. showLayout or
 * showMessage set what is shown; refit computes the frame from the geometry and asks the picture
 * worker for the drawing's picture at that size, and pictureReady keeps only the answer to the
 * latest request. paintEvent paints in layers: white paper, the picture clipped to the sheets,
 * then outlines, keys and the window rectangle. A press records where it began, movement past a
 * few pixels turns it into a drag, and release or Esc ends it through endDrag before any final
 * signal goes out.
 */
#include "preview_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace planora {

namespace {

// Pixels left free at every edge when the preview is fitted.
constexpr double kMarginPx = 16.0;
constexpr int kDragStartPx = 4;  // a press that moves less is a click
// Upper bound for each side of the requested picture in device pixels, so that a high pixel ratio
// or a large widget does not ask for a huge image.
constexpr int kMostPicturePx = 4096;

QRectF rectF(const PreviewRect& r) {
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

}  // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 240);
    // Without mouse tracking, move events arrive only while a button is held, that is between
    // press and release.
    setMouseTracking(false);
    // Takes keyboard focus, so that Esc can cancel a drag.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole widget first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewCanvas::setPictureWorker(PreviewPictureWorker* worker) {
    worker_ = worker;
    if (worker_) {
        connect(worker_, &PreviewPictureWorker::pictureReady, this, &PreviewCanvas::pictureReady);
    }
}

void PreviewCanvas::showLayout(const PrintSettings& settings, const PrintLayout& layout,
                               PreviewColours colours) {
    settings_ = settings;
    geometry_.emplace(settings, layout);
    colours_ = colours;
    message_.clear();
    // No picture is asked for during a drag: refit is skipped, so the picture from the drag's
    // start is painted at the moved frame; once dragging_ is false again, the next call refits and
    // asks anew.
    if (dragging_) {
        // The paper stays; the drawing (with the frame's origin) follows the pointer.
        frame_ = dragStartFrame_;
        const QPoint d = pointer_ - *pressedAt_;
        frame_.originX += d.x();
        frame_.originY += d.y();
    } else {
        refit();
    }
    update();
}

void PreviewCanvas::showMessage(const QString& message) {
    // Clearing the geometry is what makes paintEvent show the message instead of the sheets.
    settings_.reset();
    geometry_.reset();
    message_ = message;
    update();
}

void PreviewCanvas::setMode(Mode mode) {
    mode_ = mode;
    setCursor(mode == Mode::ChooseWindow ? Qt::CrossCursor : Qt::OpenHandCursor);
}

void PreviewCanvas::refit() {
    if (!geometry_) {
        return;
    }
    // The fit always starts from the current widget size; askForPicture then asks for a picture
    // that fills the drawing's rectangle in it.
    frame_ = geometry_->fit(width(), height(), kMarginPx);
    askForPicture();
}

void PreviewCanvas::askForPicture() {
    if (!worker_ || !geometry_ || !settings_) {
        return;
    }
    // The drawing's rectangle in logical pixels under the current frame.
    const PreviewRect d = frame_.toPixels(geometry_->drawingMm());
    PreviewPictureRequest r;
    r.area = settings_->area;
    // At the screen's resolution, so that hairlines stay one device pixel wide.
    const double ratio = devicePixelRatioF();
    // E.g. a drawing 500 × 300 logical pixels at a ratio of 2 asks for 1000 × 600; each side stays
    // between 1 and 4096.
    r.width = std::clamp(static_cast<int>(std::ceil(d.width() * ratio)), 1, kMostPicturePx);
    r.height = std::clamp(static_cast<int>(std::ceil(d.height() * ratio)), 1, kMostPicturePx);
    r.colours = colours_;
    // An unchanged request is not sent again, e.g. when a resize leaves the fit as it was.
    if (asked_ && *asked_ == r) {
        return;
    }
    asked_ = r;
    worker_->request(r);
}

void PreviewCanvas::pictureReady(const PreviewPictureRequest& request, const QImage& picture) {
    if (!asked_ || !(request == *asked_)) {
        return;  // an older picture; the newer one is on the way
    }
    // shown_ keeps the area and colours this picture shows, so that paintEvent can tell whether it
    // still matches the settings.
    picture_ = picture;
    shown_ = request;
    update();
}

void PreviewCanvas::resizeEvent(QResizeEvent*) {
    // During a drag the frame comes from the drag's start, so a resize does not refit it.
    if (!dragging_) {
        refit();
    }
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x70, 0x70, 0x70));
    if (!geometry_) {
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         message_);
        return;
    }
    // The paper goes first, so that the picture lies on white and the outlines and keys come over
    // it.
    paintSheets(painter, true);
    // The drawing's picture, scaled to where the drawing lies now; a picture of another part
    // of the drawing or in other colours is not shown at all.
    if (shown_ && shown_->area.xmin == settings_->area.xmin &&
        shown_->area.ymax == settings_->area.ymax && shown_->area.xmax == settings_->area.xmax &&
        shown_->area.ymin == settings_->area.ymin && shown_->colours == colours_) {
        painter.save();
        // Rectangles, so that clipping stays fast; the strips where sheets overlap are paper too.
        QRegion paper;
        for (const PreviewSheet& s : geometry_->sheets()) {
            paper += rectF(frame_.toPixels(s.printableMm)).toAlignedRect();
        }
        // The drawing shows only on the sheets; outside them the grey stays.
        painter.setClipRegion(paper);
        // Without smoothing, the one-pixel hairlines are not blurred when the picture is drawn
        // into the drawing's rectangle.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rectF(frame_.toPixels(geometry_->drawingMm())), picture_);
        painter.restore();
    }
    paintSheets(painter, false);
    // The rubber band of a window being chosen, normalized since the pointer may lie left of or
    // above the press.
    if (dragging_ && mode_ == Mode::ChooseWindow && pressedAt_) {
        painter.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
        painter.setBrush(QColor(0, 90, 200, 40));
        painter.drawRect(QRect(*pressedAt_, pointer_).normalized());
    }
}

void PreviewCanvas::paintSheets(QPainter& painter, bool paperOnly) const {
    const std::vector<PreviewSheet> sheets = geometry_->sheets();
    if (paperOnly) {
        for (const PreviewSheet& s : sheets) {
            painter.fillRect(rectF(frame_.toPixels(s.printableMm)), Qt::white);
        }
        return;
    }
    // Keys are written bold; the metrics size each label to its key.
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // What the sheets still printed show stays white, also in a strip they share with a sheet
    // left out.
    QRegion printed;
    for (const PreviewSheet& s : sheets) {
        if (!s.leftOut) {
            printed += rectF(frame_.toPixels(s.printableMm)).toAlignedRect();
        }
    }
    for (const PreviewSheet& s : sheets) {
        const QRectF r = rectF(frame_.toPixels(s.printableMm));
        if (s.leftOut) {
            // The grey covers only what no printed sheet shows, so an overlap strip shared with a
            // printed neighbour stays white; the red cross is drawn over the whole sheet with
            // clipping off.
            painter.setClipRegion(QRegion(r.toAlignedRect()) - printed);
            painter.fillRect(r, QColor(90, 90, 90, 170));
            painter.setClipping(false);
            painter.setPen(QPen(QColor(200, 30, 30), 2));
            painter.drawLine(r.topLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomLeft());
        }
        painter.setPen(QPen(QColor(0, 90, 200), 1));
        painter.setBrush(Qt::NoBrush);
        // One pixel in at the right and bottom, so that the outline lies inside the sheet's
        // rectangle.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        const QString key = QString::fromStdString(s.key);
        const QRectF label(r.left() + 3, r.top() + 3, metrics.horizontalAdvance(key) + 8,
                           metrics.height() + 2);
        // The label is paler on sheets left out.
        painter.fillRect(label, QColor(0, 90, 200, s.leftOut ? 120 : 200));
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, key);
    }
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts anything, and only while a layout is shown.
    if (event->button() != Qt::LeftButton || !geometry_) {
        return;
    }
    pressedAt_ = event->position().toPoint();
    pointer_ = *pressedAt_;
    // The frame at the press, from which showLayout moves the drawing while the drag goes on.
    dragStartFrame_ = frame_;
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) {
        return;
    }
    pointer_ = event->position().toPoint();
    // Below 4 pixels of travel (horizontal plus vertical) the press may still be a click; once
    // past it, dragging_ stays set until endDrag, even if the pointer comes back.
    if (!dragging_ && (pointer_ - *pressedAt_).manhattanLength() < kDragStartPx) {
        return;
    }
    dragging_ = true;
    if (mode_ == Mode::MoveDrawing) {
        setCursor(Qt::ClosedHandCursor);
        const QPoint d = pointer_ - *pressedAt_;
        // The travel is measured from the press, not from the last move, so each signal carries
        // the whole drag so far.
        emit drawingDragged(d.x(), d.y(), false);
    }
    // In ChooseWindow mode only the rubber band is repainted; nothing is emitted until release.
    update();
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) {
        return;
    }
    pointer_ = event->position().toPoint();
    const QPoint start = *pressedAt_;
    const bool wasDrag = dragging_;
    // The drag is ended before any signal, so that a showLayout called from a connected slot sees
    // no drag and refits.
    endDrag();
    if (!wasDrag) {
        if (geometry_) {
            // A click picks the sheet under the press point, not the release point; a click
            // outside the grid emits nothing.
            if (const auto key = geometry_->sheetAt(frame_, start.x(), start.y())) {
                emit sheetClicked(QString::fromStdString(*key));
            }
        }
    } else if (mode_ == Mode::ChooseWindow) {
        // The corners go out as pressed and released, not ordered; drawingBoxUnder takes their
        // minimum and maximum itself.
        emit windowChosen(PreviewRect{double(start.x()), double(start.y()), double(pointer_.x()),
                                      double(pointer_.y())});
    } else {
        const QPoint d = pointer_ - start;
        emit drawingDragged(d.x(), d.y(), true);
    }
    update();
}

void PreviewCanvas::endDrag() {
    pressedAt_.reset();
    dragging_ = false;
    // Puts back the cursor of the mode, e.g. the open hand after the closed one of a drag.
    setMode(mode_);
}

void PreviewCanvas::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && pressedAt_) {
        // Esc puts the drawing back where the drag began.
        const bool moved = dragging_ && mode_ == Mode::MoveDrawing;
        endDrag();
        if (moved) {
            emit drawingDragged(0, 0, true);
        }
        update();
        return;
    }
    // Other keys, and Esc with no press, go to QWidget's own handling.
    QWidget::keyPressEvent(event);
}

}  // namespace planora
