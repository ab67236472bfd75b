/*
 * Converts between drawing coordinates and window pixels through a ViewTransform, which holds a
 * scale and a pair of origins, with y growing upwards in the drawing and downwards on the device.
 * View keeps a working transform, which every operation changes, and copies it to the displayed
 * one on publishView. Zoom window, wheel zoom, drag panning, zoom all and zoom back all end in
 * fit, which records each fitted box in the history ring. ZoomWindowTool is a small state machine
 * that returns the drawing actions for its caller to carry out. Thumbnails are fitted on a scratch
 * View and then shifted by the margin.
 */
#include "view_transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "element_intake.h"

namespace planora {

// Undoes worldToDevice without truncating. Example: scale 2, world origin (10,20) and device
// origin (0,100) take pixel (4,60) to x 4/2+10 = 12 and y (100-60)/2+20 = 40.
WorldPoint deviceToWorld(const ViewTransform& view, double px, double py) {
    return {(px - view.deviceOriginX) / view.scale + view.worldOriginX,
            (view.deviceOriginY - py) / view.scale + view.worldOriginY};
}

// With the transform of the example above, (12,40) goes back to pixel (4,60). The y axis is
// flipped because device rows count downwards.
DevicePoint worldToDevice(const ViewTransform& view, double x, double y) {
    return {truncToPixel((x - view.worldOriginX) * view.scale + view.deviceOriginX),
            truncToPixel(view.deviceOriginY - (y - view.worldOriginY) * view.scale)};
}

// The extra pixel is added before truncation, so (12,40) lands on column 5, not 4.
DevicePoint drawingToDevice(const ViewTransform& view, double x, double y) {
    return {truncToPixel((x - view.worldOriginX) * view.scale + view.deviceOriginX + 1),
            truncToPixel(view.deviceOriginY - (y - view.worldOriginY) * view.scale)};
}

namespace {

// An empty optional yields the zero box and 0, so the caller's box is written in either case.
int result(const std::optional<GeometryBox>& box, WorldBox& extents) {
    extents = box.value_or(WorldBox{});
    return box ? 1 : 0;
}

}  // namespace

int drawingExtents(const ElementStore& store, WorldBox& extents) {
    // A store that keeps its extents can still hold an empty optional, which gives 0 without
    // measuring.
    if (const std::optional<GeometryBox>* kept = keptExtents(store)) {
        return result(*kept, extents);
    }
    return result(measureExtents(store), extents);
}

int measureDrawingExtents(const ElementStore& store, WorldBox& extents) {
    return result(measureExtents(store), extents);
}

// ---- View ----

void View::resetView() {
    current_ = ViewTransform{};
    publishView();
}

void View::publishView() {
    displayed_ = current_;
}

void View::setCurrentView(const ViewTransform& view) {
    current_ = view;
    publishView();
}

bool View::fitBox(int width, int height, const WorldBox& box) {
    return fit(width, height, box, FitRule::Edges);
}

bool View::fitInside(int width, int height, const WorldBox& box) {
    return fit(width, height, box, FitRule::Inside);
}

bool View::fit(int width, int height, const WorldBox& box, FitRule rule) {
    const double w = box.xmax - box.xmin;
    const double h = box.ymax - box.ymin;
    // A box without area (or an inverted or non-finite one) and an empty client area would make
    // the scale zero or infinite: the previous view stays.
    if (!(w > 0.0) || !(h > 0.0) || width <= 0 || height <= 0) {
        return false;
    }
    // Edges: the box's edges on the client area's edges, so that a window rectangle keeps its
    // pixels (panning and zoom window rely on it). Inside: every point of the box on a pixel of
    // the area. The drawing maps x one pixel to the right, so the right edge may reach column
    // width - 1 from column 1, and the lowest point must stay on row height - 1.
    const int room = rule == FitRule::Inside ? std::max(height - 1, 1) : height;
    const double sx = (rule == FitRule::Inside ? std::max(width - 2, 1) : width) / w;
    const double sy = room / h;
    const double scale = sx < sy ? sx : sy;
    if (!std::isfinite(scale) || !(scale > 0.0)) {
        return false;
    }
    current_.scale = scale;
    const int hp = truncToPixel(h * scale);
    // Example, Edges, 800x600 area, box 100x50: sx 8, sy 12, scale 8, hp 400, origin row
    // 400+(600-400)/2 = 500, so the box spans rows 100 to 500. The halving is integer division.
    current_.deviceOriginY = truncToPixel(static_cast<double>(hp) + (room - hp) / 2);
    current_.deviceOriginX = 0;
    current_.worldOriginX = box.xmin;
    current_.worldOriginY = box.ymin;
    // The new box goes into the slot after the cursor, so zoomPrevious finds the earlier box one
    // step back.
    history_.forward();
    history_.store(box, rule == FitRule::Inside);
    publishView();
    return true;
}

bool View::zoomToDeviceRect(int width, int height, int x1, int y1, int x2, int y2) {
    const int left = std::min(x1, x2);
    const int right = std::max(x1, x2);
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    // The bottom pixel row maps to the lower drawing y, so the lower-left corner comes from (left,
    // bottom). A rect without width or height is refused by fitBox.
    const WorldPoint lowerLeft = deviceToWorld(current_, left, bottom);
    const WorldPoint upperRight = deviceToWorld(current_, right, top);
    return fitBox(width, height, WorldBox{lowerLeft.x, lowerLeft.y, upperRight.x, upperRight.y});
}

bool View::zoomAll(int width, int height, const ElementStore& store) {
    WorldBox extents;
    if (drawingExtents(store, extents) == 0) {
        return false;
    }
    return fitInside(width, height, extents);
}

bool View::zoomPrevious(int width, int height) {
    // A slot never filled holds the initial zero box, which has no area, so fit refuses it.
    history_.back();
    const WorldBox box = history_.current();
    const FitRule rule = history_.currentFitsInside() ? FitRule::Inside : FitRule::Edges;
    // A successful fit moves the cursor forwards again (and stores the box there); step back so
    // that the next call goes on from here. A refused box leaves the cursor where it is.
    if (fit(width, height, box, rule)) {
        history_.back();
        return true;
    }
    return false;
}

bool View::zoomAtPoint(int width, int height, int mouseX, int mouseY, double factor) {
    if (!(factor > 0.0) || width <= 0 || height <= 0) {
        return false;
    }
    // Example, 800x600 and factor 1.25: dx 80, dy 60, and a centred mouse gives the rect
    // (80,60)-(720,540). With the mouse at x 800, sx is 80 and the rect becomes 160..800. Factor
    // 0.8 gives dx -100, a rect wider than the window, which zooms out.
    const double dx = std::trunc((width - width / factor) * 0.5);
    const double dy = std::trunc((height - height / factor) * 0.5);
    const double sx = (mouseX - 0.5 * width) / width * 2.0 * dx;
    const double sy = (mouseY - 0.5 * height) / height * 2.0 * dy;
    return zoomToDeviceRect(width, height, truncToPixel(dx + sx), truncToPixel(dy + sy),
                            truncToPixel(width - dx + sx), truncToPixel(height - dy + sy));
}

void View::panDragPress(int x, int y) {
    panLast_ = {x, y};
}

DevicePoint View::panDragMove(int width, int height, int x, int y) {
    const int dx = x - panLast_.x;
    const int dy = y - panLast_.y;
    // A drag of 10 pixels to the right asks for columns -10..width-10, so the drawing follows the
    // mouse. Each move adds a history entry through fitBox.
    zoomToDeviceRect(width, height, -dx, -dy, width - dx, height - dy);
    panLast_ = {x, y};
    return {dx, dy};
}

void View::panDragRelease(int x, int y) {
    panLast_ = {x, y};
}

bool View::panStep(int width, int height, int x, int y) {
    // A quarter of the window in drawing units. For example, width 800 at scale 2 gives 100. A
    // click in a corner third moves both axes.
    const double ux = 0.25 * width / current_.scale;
    const double uy = 0.25 * height / current_.scale;
    const ViewTransform before = current_;
    if (x < width / 3) {
        current_.worldOriginX += ux;
    }
    if (x > 2 * width / 3) {
        current_.worldOriginX -= ux;
    }
    if (y < height / 3) {
        current_.worldOriginY -= uy;
    }
    if (y > 2 * height / 3) {
        current_.worldOriginY += uy;
    }
    // A click in the middle third changes nothing, and nothing is published.
    if (current_ == before) {
        return false;
    }
    publishView();
    return true;
}

void View::scaleStep(double factor) {
    current_.scale *= factor;
    publishView();
}

void View::saveViewForOutput(int deviceOriginX) {
    backup_ = current_;
    // Not published: the displayed view stays as it was while output is rendered.
    current_.deviceOriginX = deviceOriginX;
}

void View::scaleView(double k) {
    current_.scale *= k;
    // The device y origin scales with the scale, so the drawing keeps its place relative to the
    // larger output surface.
    current_.deviceOriginY = truncToPixel(current_.deviceOriginY * k);
    publishView();
}

void View::restoreViewAfterOutput() {
    current_.scale = backup_.scale;
    current_.worldOriginX = backup_.worldOriginX;
    current_.worldOriginY = backup_.worldOriginY;
    current_.deviceOriginY = backup_.deviceOriginY;
    // The x origin goes back to 0, the value every fit sets, and is not taken from the backup.
    current_.deviceOriginX = 0;
    publishView();
}

// ---- Zoom window ----

ZoomWindowTool::Rect ZoomWindowTool::band() const {
    return Rect{std::min(first_.x, second_.x), std::min(first_.y, second_.y),
                std::max(first_.x, second_.x), std::max(first_.y, second_.y)};
}

ZoomWindowTool::Actions ZoomWindowTool::command() {
    View unused;
    // Cancel and Start never zoom, so a scratch View is enough.
    Actions cancel = handle(Event::Cancel, 0, 0, unused, 0, 0);
    Actions start = handle(Event::Start, 0, 0, unused, 0, 0);
    // The cancel's cursor pop and band erase come first, then the new start.
    start.popCursor = cancel.popCursor;
    start.eraseBand = cancel.eraseBand;
    return start;
}

ZoomWindowTool::Actions ZoomWindowTool::handle(Event event, int x, int y, View& view, int width,
                                               int height) {
    Actions actions;
    // Off goes to FirstPoint on Start, the first Button goes to SecondPoint, and the second Button
    // zooms and goes back to Off. A Button or Move while Off does nothing.
    switch (event) {
        case Event::Start:
            state_ = State::FirstPoint;
            actions.pushCursor = true;
            actions.statusText = "Fenster zoomen: 1. Punkt";
            break;
        case Event::Button:
            if (state_ == State::FirstPoint) {
                first_ = second_ = {x, y};
                state_ = State::SecondPoint;
                actions.statusText = "Fenster zoomen: 2. Punkt";
            } else if (state_ == State::SecondPoint) {
                // The band on screen was drawn with the old second point, so it is erased before
                // that point changes.
                actions.eraseBand = band();
                second_ = {x, y};
                state_ = State::Off;
                actions.zoomed =
                    view.zoomToDeviceRect(width, height, first_.x, first_.y, second_.x, second_.y);
                actions.popCursor = true;
                actions.statusText = "";
            }
            break;
        case Event::Move:
            if (state_ == State::SecondPoint) {
                actions.eraseBand = band();
                second_ = {x, y};
                actions.drawBand = band();
            }
            break;
        case Event::Cancel:
            if (state_ == State::SecondPoint) {
                actions.eraseBand = band();
            }
            if (state_ != State::Off) {
                actions.popCursor = true;
            }
            state_ = State::Off;
            break;
    }
    return actions;
}

std::optional<DrawingFrame> wholeDrawingFrame(const ElementStore& store) {
    WorldBox box;
    if (drawingExtents(store, box) == 0) {
        return std::nullopt;
    }
    const double w = box.xmax - box.xmin;
    const double h = box.ymax - box.ymin;
    if (!(w > 0.0) || !(h > 0.0)) {
        // Example: a line from (0,5) to (10,5) gives side 10 and the square 0..10 by 0..10. A
        // single point gives side 1.
        const double side = std::max({w, h, 1.0});
        const double cx = (box.xmin + box.xmax) / 2.0;
        const double cy = (box.ymin + box.ymax) / 2.0;
        return DrawingFrame{
            WorldBox{cx - side / 2.0, cy - side / 2.0, cx + side / 2.0, cy + side / 2.0}, side};
    }
    return DrawingFrame{box, w};
}

ViewTransform squareThumbnailView(const ElementStore& store, int size, int margin) {
    View view;
    const std::optional<DrawingFrame> frame = wholeDrawingFrame(store);
    if (!frame) {
        return view.currentView();
    }
    const WorldBox& box = frame->box;
    const double w = frame->width;
    const int inner = std::max(1, size - 2 * margin);
    if (!view.fitBox(inner, inner, box)) {
        return view.currentView();
    }
    ViewTransform t = view.currentView();
    const int wp = truncToPixel(w * t.scale);
    // Example: size 100 and margin 10 give inner 80. A 200x100 box gets scale 0.4, the origin row
    // 40+20 = 60 and then 70, wp 80 and column 10, so the drawing is centred on both axes.
    t.deviceOriginX = margin + std::max(0, (inner - wp) / 2);
    t.deviceOriginY += margin;
    return t;
}

}  // namespace planora
