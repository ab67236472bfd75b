/*
 * Snaps the mouse to element points for the distance measurement and builds its status text.
 * SnapList turns the snap points of visible elements into device pixels inside the client
 * rectangle, and findHit picks the nearest within kSnapRadius. MeasureSession holds the anchor,
 * the index of the current hit, the pixel of the shown hit marker and the text; mouseMove weighs a
 * list hit against an OtherSnap passed in, and leftClick moves the anchor there. start or its two
 * variants must come before mouseMove, rebuild after the view or client area changes, and end pops
 * the cursor that start pushed.
 */
#include "measuring.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <new>

#include "element_geometry.h"
#include "text_encoding.h"

namespace planora {

namespace {

constexpr double kPi = 3.141592653589793;
// In drawing units: a dx this small counts as zero, so the angle comes from dy instead.
constexpr double kTiny = 0.0001;

}  // namespace

// Candidates are in device pixels of the displayed view; rebuilding is needed whenever the view
// changes. On an allocation failure the list is left empty and false returned.
bool SnapList::build(const ClientRect& rect, const ViewTransform& view, const ElementStore& store,
                     std::optional<SnapMode> mode) {
    candidates_.clear();
    try {
        candidates_.reserve(2 * store.elementCount());
    } catch (const std::bad_alloc&) {
        candidates_ = {};
        return false;
    }
    view_ = view;
    // No mode, as from rebuild, keeps the mode of the previous build.
    if (mode) {
        mode_ = *mode;
    }
    rect_ = rect;

    const auto add = [&](std::size_t index, int kind, double x, double y, std::string text) {
        const DevicePoint p = drawingToDevice(view_, x, y);
        // Only points inside the client rectangle are kept, so the list does not grow with what
        // lies off screen.
        if (rect_.contains(p.x, p.y)) {
            candidates_.push_back({p.x, p.y, index, kind, {x, y}, std::move(text)});
        }
    };

    const ElementArray& elements = store.elements();
    try {
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Element& e = elements[i];
            // Elements with a layer field of zero or less are passed over.
            if (e.layerField <= 0) {
                continue;
            }
            if (mode_ == SnapMode::Geometry) {
                const SnapPoints points = geometrySnapPoints(e);
                for (int k = 0; k < points.count; ++k) {
                    const SnapPoint& p = points.points[static_cast<std::size_t>(k)];
                    add(i, static_cast<int>(p.kind), p.at.x, p.at.y, {});
                }
            } else if (mode_ == SnapMode::Texts) {
                const SnapPoints points = textSnapPoints(e);
                if (points.count > 0) {
                    // In text mode each text gives at most one candidate, its first snap point,
                    // carrying the text for the status line.
                    add(i, SnapCandidate::ReferencePoint, points.points[0].at.x,
                        points.points[0].at.y, std::string(store.text(e)));
                }
            }
        }
    } catch (const std::bad_alloc&) {
        candidates_ = {};
        return false;
    }
    return true;
}

void SnapList::clear() {
    candidates_.clear();
}

const SnapCandidate* SnapList::findHit(int x, int y) const {
    const SnapCandidate* hit = nullptr;
    // Long arithmetic: candidates and the mouse may lie anywhere in the int range.
    long long best = kSnapRadius;
    for (const SnapCandidate& c : candidates_) {
        const long long dx = static_cast<long long>(x) - c.x;
        const long long dy = static_cast<long long>(y) - c.y;
        // Only the square around the mouse, its right and bottom edges excluded.
        if (dx > kSnapRadius || dx <= -kSnapRadius || dy > kSnapRadius || dy <= -kSnapRadius) {
            continue;
        }
        // Truncated to whole pixels: dx 3, dy 4 give 5, and dx 1, dy 1 give 1, the same as a
        // candidate straight beside the mouse.
        const auto d = static_cast<long long>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        if (d < best) {
            best = d;
            hit = &c;
        }
    }
    return hit;
}

// Degrees in (−180, 180], the sign from dy: dx −1, dy −1 give acos(−0.707) = 135, so −135. When dx
// is tiny the result is ±90 from asin, and 0 when both are tiny.
double measureAngle(double dx, double dy) {
    const double dist = std::hypot(dx, dy);
    if (std::fabs(dx) > kTiny) {
        // Rounding may put the ratio a hair beyond 1, where acos has no value.
        const double a = std::acos(std::clamp(dx / dist, -1.0, 1.0)) * 180.0 / kPi;
        return dy < 0.0 ? -a : a;
    }
    if (std::fabs(dy) > kTiny) {
        return std::asin(std::clamp(dy / dist, -1.0, 1.0)) * 180.0 / kPi;
    }
    return 0.0;
}

std::string formatMeasureNumber(double value, int decimals) {
    // Decimals outside 0..3 show as six: 2.5 with 2 gives "2.50", with 5 gives "2.500000".
    const int precision = decimals >= 0 && decimals <= 3 ? decimals : 6;
    // Room for the longest fixed form of a double (309 digits, sign, point, six decimals).
    std::array<char, 400> buffer{};
    // Formatted without the process locale, so the decimal separator is always a point.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    if (result.ec != std::errc()) {
        return "?";
    }
    return std::string(buffer.data(), result.ptr);
}

std::string distanceText(double dx, double dy, const MeasureUnits& units) {
    // The angle is taken from the unscaled dx and dy: dx 3, dy −4 at a factor of 1 and two
    // decimals give "Abstände: 5.00 (x 3.00) (y 4.00) (Wnk -53.13°)".
    const double factor = units.unitFactor * units.scaleFactor;
    const double distance = std::hypot(dx, dy) * factor;
    const double x = std::fabs(dx) * factor;
    const double y = std::fabs(dy) * factor;
    const double angle = measureAngle(dx, dy);
    const int n = units.decimals;
    return "Abstände: " + formatMeasureNumber(distance, n) + " (x " + formatMeasureNumber(x, n) +
           ") (y " + formatMeasureNumber(y, n) + ") (Wnk " + formatMeasureNumber(angle, n) + "°)";
}

std::string textHitText(const std::string& cp1252Text) {
    return "Text: [" + toUtf8FromCp1252(cp1252Text) + "]";
}

MeasureSession::CursorAction MeasureSession::start(SnapMode mode, CursorAction push,
                                                   const ClientRect& rect, const View& view,
                                                   const ElementStore& store) {
    // Only the first start pushes a cursor; starting again while measuring switches the mode
    // without pushing a second one.
    const CursorAction action = measuring_ ? CursorAction::None : push;
    hit_.reset();
    other_.reset();
    marker_.reset();
    // The list uses the displayed view while the anchor pixel is taken from the current view.
    list_.build(rect, view.displayedView(), store, mode);
    refreshAnchorPixel(view);
    measuring_ = true;
    return action;
}

MeasureSession::CursorAction MeasureSession::startGeometry(const ClientRect& rect, const View& view,
                                                           const ElementStore& store) {
    return start(SnapMode::Geometry, CursorAction::PushMeasureCursor, rect, view, store);
}

MeasureSession::CursorAction MeasureSession::startTexts(const ClientRect& rect, const View& view,
                                                        const ElementStore& store) {
    return start(SnapMode::Texts, CursorAction::PushCrossHairCursor, rect, view, store);
}

MeasureSession::CursorAction MeasureSession::end() {
    // The anchor is kept, so a later start measures from the same point.
    const CursorAction action = measuring_ ? CursorAction::Pop : CursorAction::None;
    list_.clear();
    hit_.reset();
    other_.reset();
    marker_.reset();
    text_.clear();
    measuring_ = false;
    return action;
}

void MeasureSession::rebuild(const ClientRect& rect, const View& view, const ElementStore& store) {
    // hit_ is an index into the list, which the build replaces, so it must be dropped first.
    hit_.reset();
    other_.reset();
    marker_.reset();
    list_.build(rect, view.displayedView(), store, std::nullopt);
    refreshAnchorPixel(view);
}

void MeasureSession::refreshAnchorPixel(const View& view) {
    anchor_.pixel = worldToDevice(view.currentView(), anchor_.point.x, anchor_.point.y);
}

const SnapCandidate* MeasureSession::currentHit() const {
    // The hit is kept as an index, turned back into a pointer here.
    return hit_ ? &list_.candidates()[*hit_] : nullptr;
}

bool MeasureSession::preferOther(int x, int y, const SnapCandidate* hit,
                                 const std::optional<OtherSnap>& other) const {
    // Outside text mode, the other snap wins when there is no list hit. On a figure it wins only
    // when the list hit is farther than its aperture (a hit at 6 pixels loses to an aperture of
    // 5); otherwise the nearer one in pixels wins, the list hit on a tie.
    if (!other || list_.mode() != SnapMode::Geometry) {
        return false;
    }
    if (hit == nullptr) {
        return true;
    }
    const double toHit = std::hypot(double(hit->x) - x, double(hit->y) - y);
    if (other->onFigure) {
        return toHit > other->aperture;
    }
    return std::hypot(double(other->pixel.x) - x, double(other->pixel.y) - y) < toHit;
}

MeasureSession::MoveResult MeasureSession::mouseMove(int x, int y,
                                                     const std::optional<OtherSnap>& other) {
    MoveResult result;
    // Not measuring, or nothing to snap to, leaves the result untouched.
    if (!measuring_ || (list_.empty() && !other)) {
        return result;
    }
    const SnapCandidate* hit = list_.findHit(x, y);
    if (preferOther(x, y, hit, other)) {
        hit_.reset();
        other_ = other;
        // The hit marker belongs to list hits only, so choosing the other snap takes it off.
        result.markerErasedAt = marker_;
        marker_.reset();
        text_ = distanceText(other->point.x - anchor_.point.x, other->point.y - anchor_.point.y,
                             units_);
        result.text = text_;
        return result;
    }
    other_.reset();
    if (hit == nullptr) {
        hit_.reset();
        if (marker_) {
            result.markerErasedAt = marker_;
            marker_.reset();
        }
        text_.clear();
        result.text = text_;
        return result;
    }
    // The index of the hit within the list, from the pointer findHit returned.
    hit_ = static_cast<std::size_t>(hit - list_.candidates().data());
    const DevicePoint at{hit->x, hit->y};
    if (marker_ == at) {
        // The marker already stands there: the text stays as it is.
        return result;
    }
    // The caller inverts the old pixel back and the new one in; each is an empty optional where
    // there is none.
    result.markerErasedAt = marker_;
    marker_ = at;
    result.markerDrawnAt = at;

    if (list_.mode() == SnapMode::Texts) {
        text_ = textHitText(hit->text);
    } else {
        text_ =
            distanceText(hit->point.x - anchor_.point.x, hit->point.y - anchor_.point.y, units_);
    }
    result.text = text_;
    return result;
}

std::optional<DevicePoint> MeasureSession::leftClick(int x, int y, const View& view) {
    const std::optional<DevicePoint> erased = marker_;
    marker_.reset();
    // The anchor moves to the chosen snap point, else to the drawing point under the mouse pixel.
    if (other_) {
        anchor_.point = other_->point;
        anchor_.pixel = worldToDevice(view.currentView(), other_->point.x, other_->point.y);
    } else if (const SnapCandidate* hit = currentHit()) {
        anchor_.point = hit->point;
        anchor_.pixel = worldToDevice(view.currentView(), hit->point.x, hit->point.y);
    } else {
        anchor_.point = deviceToWorld(view.currentView(), x, y);
        anchor_.pixel = {x, y};
    }
    anchor_.set = true;
    // The pixel of the removed hit marker, for the caller to invert back out.
    return erased;
}

std::optional<DevicePoint> MeasureSession::hideHitMarker() {
    // None when no marker was shown.
    const std::optional<DevicePoint> erased = marker_;
    marker_.reset();
    return erased;
}

}  // namespace planora
