// Draws one visible element at a time in its own pen: on a raster image through the common small
// cases straight into the pixels, everywhere else through the FigureMapper.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "appearance.h"
#include "device_mapping.h"
#include "direct_sink.h"
#include "figure_mapper.h"
#include "figures.h"
#include "renderer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace planora::raster {

// Draws visible elements one by one in the pen of each, straight into the pixels where the
// surface lets the renderer write them. What depends only on the pen (its colour as a raster
// pixel) or the line style code (its dash style) is looked up in tables made once per paint.
// Its figure calls (line ... area) are the sink draw() gives the element's figure to: each takes
// the common small cases in a few steps and hands everything else to a FigureMapper.
class ElementDrawer {
  public:
    ElementDrawer(DrawingSurface& surface, const ViewTransform& view, const ElementStore& store,
                  const std::array<std::uint32_t, Renderer::kPenCount + 1>& colours,
                  AreaColouring areas)
        : surface_(surface),
          view_(view),
          store_(store),
          colours_(colours),
          raster_(surface.directRaster()),
          sink_(surface, false) {
        for (std::size_t pen = 0; pen < colours_.size(); ++pen) {
            pixels_[pen] = rasterPixel(colours_[pen]);
            fills_[pen] = areaFillColour(areas, colours_[pen]);
        }
        for (std::size_t code = 0; code < styles_.size(); ++code) {
            styles_[code] = dashStyleForCode(static_cast<std::int32_t>(code));
        }
        if (raster_) {
            direct_.emplace(surface, *raster_);
        }
    }

    [[gnu::always_inline]] void draw(const Element& e) {
        // Pens outside the table take the last entry.
        const std::size_t pen =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(e.penField), Renderer::kPenCount);
        const DashStyle style = styleOf(e.lineStyle);
        fill_ = fills_[pen];
        if (!direct_) [[unlikely]] {
            surface_.setPen(colours_[pen], style);
            drawFigures(sink_, view_, store_, e, points_, fill_);
            return;
        }
        direct_->setPen(colours_[pen], pixels_[pen], style);
        emitFigures(store_, e, *this);
    }

    DashStyle styleOf(std::int32_t code) const {
        const auto c = static_cast<std::uint32_t>(code);
        return c < styles_.size() ? styles_[c] : DashStyle::Solid;
    }

    // A line whose ends map within the device limit (which rules out ends that are not finite
    // numbers), mapped as the FigureMapper maps it without its general steps.
    static constexpr bool kChecksLineEnds = true;
    [[gnu::always_inline]] void line(double x1, double y1, double x2, double y2) {
        DeviceLine line;
        if (mapLineWithinLimit(x1, y1, x2, y2, line)) [[likely]] {
            direct_->line(line);
            return;
        }
        anyLine(x1, y1, x2, y2);
    }

    // The FigureMapper's circle: the centre within the device limit and a radius no larger,
    // else nothing; below one pixel the centre pixel.
    [[gnu::always_inline]] void circle(const CircleFigure& c) {
        const DeviceXY centre = mapExact(view_, c.centreX, c.centreY);
        const double rr = c.radius * view_.scale;
        if (withinLimit(centre) && std::abs(rr) <= kDeviceLimit) {
            const int cx = static_cast<int>(centre.x);
            const int cy = static_cast<int>(centre.y);
            const int r = static_cast<int>(rr);
            if (r == 0) {
                direct_->line(DeviceLine{cx, cy, cx, cy});
                return;
            }
            direct_->ellipse(cx - r, cy - r, cx + r, cy + r);
        }
    }

    // The FigureMapper's text height: a text less than a pixel high draws nothing.
    [[gnu::always_inline]] bool skipsText(double fontHeight) const {
        return truncToPixel(-view_.scale * fontHeight) == 0;
    }
    [[gnu::always_inline]] void text(const TextFigure& t) { generalText(t); }

    [[gnu::noinline]] void arc(const ArcFigure& arc) {
        // The FigureMapper's arc with a radius below one pixel (r = 0) and a span of half a
        // turn or more, when its ends are not needed. The span is end - start when that lies
        // below a full turn.
        const DeviceXY c = mapExact(view_, arc.centreX, arc.centreY);
        const double rr = arc.radius * view_.scale;
        const double turn = arc.endAngle - arc.startAngle;
        if (withinLimit(c) && std::abs(rr) < 1.0 &&
            ((turn >= 180.0 && turn < 360.0) || arcSpan(arc.startAngle, arc.endAngle) >= 180.0) &&
            direct_->tinyArc(static_cast<int>(c.x), static_cast<int>(c.y))) {
            return;
        }
        general().arc(arc);
    }

    // Rectangles and regular polygons: every corner lies within the outline's box, and the
    // mapping to the device keeps the order of coordinates, so when the box maps into one pixel,
    // every side is a line within that pixel, and all of them together that one dot.
    [[gnu::noinline]] void outline(const OutlineFigure& o) {
        // The corners carry a rounding of a few units in the last place of the figure's
        // coordinates, which the box may not cover: it is widened by far more than that.
        const GeometryBox b = o.box();
        const double slack =
            (std::abs(b.xmin) + std::abs(b.xmax) + std::abs(b.ymin) + std::abs(b.ymax)) * 0x1p-40;
        const DeviceXY low = mapExact(view_, b.xmin - slack, b.ymax + slack);
        const DeviceXY high = mapExact(view_, b.xmax + slack, b.ymin - slack);
        // Within the limit makes the conversion the one the FigureMapper's sides take.
        if (withinLimit(low) && withinLimit(high)) {
            const int x = static_cast<int>(low.x);
            const int y = static_cast<int>(low.y);
            if (x == static_cast<int>(high.x) && y == static_cast<int>(high.y)) {
                direct_->line(DeviceLine{x, y, x, y});
                return;
            }
        }
        general().outline(o);
    }

    [[gnu::noinline]] void area(const AreaFigure& a) { general().area(a); }

  private:
    FigureMapper<DirectSink> general() {
        return FigureMapper<DirectSink>(*direct_, view_, points_, fill_);
    }

    [[gnu::noinline]] void generalText(const TextFigure& t) { general().text(t); }

    [[gnu::noinline]] void anyLine(double x1, double y1, double x2, double y2) {
        if ((x1 - x1) + (y1 - y1) + (x2 - x2) + (y2 - y2) == 0.0) {
            general().line(x1, y1, x2, y2);
        }
    }

    // mapExact of both ends of a line, converted to pixels; false when an end lies beyond the
    // device limit or is not a number. With SSE2 both coordinates of an end are mapped at once:
    // y is mapped as (y - originY) * -scale + deviceOriginY + 0, which is
    // deviceOriginY - (y - originY) * scale to the last bit (a negated product is the product of
    // the negated factor, adding a negated value is subtracting it, and adding 0 only turns a
    // -0 into +0).
    [[gnu::always_inline]] bool mapLineWithinLimit(double x1, double y1, double x2, double y2,
                                                   DeviceLine& out) const {
#if defined(__SSE2__)
        static_assert(sizeof(DeviceLine) == 4 * sizeof(std::int32_t) &&
                      offsetof(DeviceLine, y2) == 3 * sizeof(std::int32_t));
        const __m128d a =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_set_pd(y1, x1), worldOrigin_), scale_),
                                  deviceOrigin_),
                       oneAndZero_);
        const __m128d b =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_set_pd(y2, x2), worldOrigin_), scale_),
                                  deviceOrigin_),
                       oneAndZero_);
        const __m128d within = _mm_and_pd(_mm_cmple_pd(_mm_and_pd(a, magnitude_), limit_),
                                          _mm_cmple_pd(_mm_and_pd(b, magnitude_), limit_));
        if (_mm_movemask_pd(within) != 3) {
            return false;
        }
        const __m128i ends = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out), ends);
        return true;
#else
        const DeviceXY a = mapExact(view_, x1, y1);
        const DeviceXY b = mapExact(view_, x2, y2);
        if (!withinLimit(a) || !withinLimit(b)) {
            return false;
        }
        out = DeviceLine{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
                         static_cast<int>(b.y)};
        return true;
#endif
    }

    DrawingSurface& surface_;
    const ViewTransform view_;  // a copy: kept in registers across the pixel stores
    const ElementStore& store_;
    const std::array<std::uint32_t, Renderer::kPenCount + 1> colours_;
    std::array<std::uint32_t, Renderer::kPenCount + 1> pixels_{};
    std::array<std::uint32_t, Renderer::kPenCount + 1> fills_{};  // the area colour of each pen
    std::uint32_t fill_ = Renderer::kPolygonFill;                 // that of the element drawn
    std::array<DashStyle, 16> styles_{};
#if defined(__SSE2__)
    const __m128d worldOrigin_ = _mm_set_pd(view_.worldOriginY, view_.worldOriginX);
    const __m128d scale_ = _mm_set_pd(-view_.scale, view_.scale);
    const __m128d deviceOrigin_ = _mm_set_pd(view_.deviceOriginY, view_.deviceOriginX);
    const __m128d oneAndZero_ = _mm_set_pd(0.0, 1.0);
    const __m128d magnitude_ = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d limit_ = _mm_set1_pd(kDeviceLimit);
#endif
    const std::optional<DirectRaster> raster_;
    SegmentSink sink_;
    std::optional<DirectSink> direct_;
    std::vector<DevicePoint> points_;
};

// Whether the element's figure is straight segments (a line or an outline), which a batch of
// lines with one pen takes.
inline bool drawsSegments(const Element& e) {
    const FigureType type = figureTypeOf(e);
    return type == FigureType::Line || type == FigureType::Outline;
}

}  // namespace planora::raster
