// The general way from the figures of an element (figures.h) to calls on a drawing surface:
// FigureMapper maps every figure to device pixels and hands it to a sink with one contract
// (line, ellipse, arc, text, fill); SegmentSink is the sink for surfaces whose pen is set
// already, DirectSink (direct_sink.h) the one for raster images.
#pragma once

#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device_mapping.h"
#include "drawing_model.h"
#include "drawing_surface.h"
#include "figures.h"
#include "renderer.h"
#include "text_encoding.h"
#include "view_transform.h"

namespace planora::raster {

// Receives the figures of an element for a surface whose pen is already set: segments either
// straight to the surface as move/line pairs, or into a batch of lines with one pen.
class SegmentSink {
  public:
    SegmentSink(DrawingSurface& surface, bool batch) : surface_(surface), batch_(batch) {}

    void line(const DeviceLine& line) {
        if (batch_) {
            lines_.push_back(line);
        } else {
            surface_.moveTo(line.x1, line.y1);
            surface_.lineTo(line.x2, line.y2);
        }
    }
    void ellipse(int left, int top, int right, int bottom) {
        surface_.drawEllipse(left, top, right, bottom);
    }
    void arc(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
        surface_.drawArc(left, top, right, bottom, xs, ys, xe, ye);
    }
    void text(int x, int y, std::string_view utf8, int pixelHeight, int escapement) {
        surface_.drawText(x, y, utf8, pixelHeight, escapement);
    }
    void fill(std::span<const DevicePoint> points, std::uint32_t colour) {
        surface_.fillPolygon(points, colour);
    }

    void flush() {
        if (!lines_.empty()) {
            surface_.drawLines(lines_);
            lines_.clear();
        }
    }

  private:
    DrawingSurface& surface_;
    bool batch_;
    std::vector<DeviceLine> lines_;
};

// Turns the figures of one visible element into calls on `out` (a SegmentSink or a DirectSink
// with the element's pen): the general steps, which every figure can take.
template <typename Out>
class FigureMapper {
  public:
    FigureMapper(Out& out, const ViewTransform& v, std::vector<DevicePoint>& points,
                 std::uint32_t fill = Renderer::kPolygonFill)
        : out_(out), v_(v), points_(points), fill_(fill) {}

    void line(double x1, double y1, double x2, double y2) {
        DeviceLine line;
        if (mapSegment(v_, x1, y1, x2, y2, line)) {
            out_.line(line);
        }
    }

    void outline(const OutlineFigure& o) {
        o.forEachSide([&](double x1, double y1, double x2, double y2) { line(x1, y1, x2, y2); });
    }

    // A circle whose radius is below one pixel is its centre pixel, as a line within it.
    void circle(const CircleFigure& c) {
        int cx, cy, r;
        if (!centreAndRadius(c.centreX, c.centreY, c.radius, cx, cy, r)) {
            return;
        }
        if (r == 0) {
            out_.line(DeviceLine{cx, cy, cx, cy});
            return;
        }
        out_.ellipse(cx - r, cy - r, cx + r, cy + r);
    }

    void arc(const ArcFigure& arc) {
        int cx, cy, r;
        if (!centreAndRadius(arc.centreX, arc.centreY, arc.radius, cx, cy, r)) {
            return;
        }
        const double s = v_.scale;
        const double a1 = radians(arc.startAngle);
        const double a2 = radians(arc.endAngle);
        const int xs = truncToPixel(cx + std::cos(a1) * arc.radius * s);
        const int ys = truncToPixel(cy - std::sin(a1) * arc.radius * s);
        const int xe = truncToPixel(cx + std::cos(a2) * arc.radius * s);
        const int ye = truncToPixel(cy - std::sin(a2) * arc.radius * s);
        if (xs == xe && ys == ye) {
            // Both ends on one pixel: a tiny arc draws nothing, a large one (half a turn or
            // more) is the whole ellipse at this zoom.
            if (arcSpan(arc.startAngle, arc.endAngle) >= 180.0) {
                out_.ellipse(cx - r, cy - r, cx + r, cy + r);
            }
            return;
        }
        out_.arc(cx - r, cy - r, cx + r, cy + r, xs, ys, xe, ye);
    }

    void text(const TextFigure& t) {
        const int height = truncToPixel(-v_.scale * t.fontHeight);
        if (height == 0 || std::abs(static_cast<long>(height)) > kMaxTextPixels) {
            return;
        }
        const DeviceXY anchor = mapExact(v_, t.anchorX, t.anchorY);
        if (!withinLimit(anchor)) {
            return;
        }
        const std::string utf8 = toUtf8FromCp1252(t.bytes);
        out_.text(truncToPixel(anchor.x), truncToPixel(anchor.y), utf8, std::abs(height),
                  truncToPixel(t.angle * 10.0));
    }

    void area(const AreaFigure& a) {
        const std::size_t n = a.points.size();
        points_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            DeviceXY d = mapExact(v_, a.points.x[i], a.points.y[i]);
            d.x = std::clamp(d.x, -kDeviceLimit, kDeviceLimit);
            d.y = std::clamp(d.y, -kDeviceLimit, kDeviceLimit);
            points_[i] = {truncToPixel(d.x), truncToPixel(d.y)};
        }
        out_.fill(points_, fill_);
    }

  private:
    // The centre and radius of a circle or an arc in pixels; false when the centre lies beyond
    // the device limit or the radius exceeds it.
    bool centreAndRadius(double x, double y, double radius, int& cx, int& cy, int& r) const {
        const DeviceXY c = mapExact(v_, x, y);
        const double rr = radius * v_.scale;
        if (!withinLimit(c) || !(std::abs(rr) <= kDeviceLimit)) {
            return false;
        }
        cx = truncToPixel(c.x);
        cy = truncToPixel(c.y);
        r = truncToPixel(rr);
        return true;
    }

    Out& out_;
    const ViewTransform& v_;
    std::vector<DevicePoint>& points_;
    std::uint32_t fill_;
};

// Draws one visible element into `out` through the general steps.
template <typename Out>
void drawFigures(Out& out, const ViewTransform& v, const ElementStore& store, const Element& e,
                 std::vector<DevicePoint>& points, std::uint32_t fill = Renderer::kPolygonFill) {
    FigureMapper<Out> mapper(out, v, points, fill);
    emitFigures(store, e, mapper);
}

}  // namespace planora::raster
