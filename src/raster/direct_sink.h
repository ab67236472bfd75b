// The figure sink of raster images: small figures written straight into the pixels from the
// pixel stamps, everything else handed to the surface.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "drawing_surface.h"
#include "pixel_stamps.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace planora::raster {

// Receives the figures of an element for a raster surface: lines, circles and arcs that lie
// wholly inside the writable pixels and have a stamp are written straight into them (a figure
// that shrinks to one pixel as that pixel), which gives the pixels the surface itself gives them
// (the surface takes the same stamps); everything else goes to the surface, whose pen is set
// only then. The stamps of short lines and of circles are turned into offsets in this raster's
// rows once per style, so that writing one is a lookup and a few stores.
class DirectSink {
  public:
    DirectSink(DrawingSurface& surface, const DirectRaster& raster)
        : surface_(surface),
          raster_(raster),
          stamps_(*raster.stamps),
          fitLeft_(raster.left + PixelStamps::kMargin),
          fitTop_(raster.top + PixelStamps::kMargin),
          fitRight_(raster.right - PixelStamps::kMargin),
          fitBottom_(raster.bottom - PixelStamps::kMargin),
          // Offsets are kept in 32 bits: a stamp reaches less than kMaxCircleBox + 2 * kMargin
          // rows from its reference point.
          offsetsUsable_(raster.stride > 0 && raster.stride <= (std::ptrdiff_t{1} << 24)) {
        for (std::size_t s = 0; s < dotIsOnePixel_.size(); ++s) {
            std::span<const StampPixel> pixels;
            dotIsOnePixel_[s] = stamps_.line(static_cast<DashStyle>(s), 0, 0, pixels) &&
                                pixels.size() == 1 && pixels[0].dx == 0 && pixels[0].dy == 0;
        }
    }

    // The pen of the next element: its colour and that colour as a raster pixel.
    [[gnu::always_inline]] void setPen(std::uint32_t colour, std::uint32_t pixel, DashStyle style) {
        colour_ = colour;
        style_ = style;
        pixel_ = pixel;
        penSet_ = false;
    }

    // The common case inline: a short line whose stamp lies inside the writable pixels.
    [[gnu::always_inline]] void line(const DeviceLine& l) {
        const int dx = l.x2 - l.x1;
        const int dy = l.y2 - l.y1;
        constexpr int span = PixelStamps::kBulkLineSpan;
        if (static_cast<unsigned>(dx + span) <= 2u * span &&
            static_cast<unsigned>(dy + span) <= 2u * span && offsetsUsable_ && endsFit(l)) {
            plotOffsets(lineOffsets(static_cast<std::size_t>(style_)),
                        static_cast<std::size_t>(dy + span) * (2 * span + 1) +
                            static_cast<std::size_t>(dx + span),
                        l.x1, l.y1);
            return;
        }
        anyLine(l);
    }

    [[gnu::noinline]] void anyLine(const DeviceLine& l) {
        const int dx = l.x2 - l.x1;
        const int dy = l.y2 - l.y1;
        if ((dx | dy) == 0 && dotIsOnePixel_[static_cast<std::size_t>(style_)]) {
            // A line within one pixel: that pixel, unless it lies outside the writable pixels,
            // where the surface would clip it away.
            if (l.x1 >= raster_.left && l.x1 < raster_.right && l.y1 >= raster_.top &&
                l.y1 < raster_.bottom) {
                raster_.pixels[l.y1 * raster_.stride + l.x1] = pixel_;
            }
            return;
        }
        const int left = std::min(l.x1, l.x2), top = std::min(l.y1, l.y2);
        const int right = std::max(l.x1, l.x2), bottom = std::max(l.y1, l.y2);
        if (missesRaster(left, top, right, bottom)) {
            return;
        }
        if (fitsImage(left, top, right, bottom)) {
            std::span<const StampPixel> pixels;
            if (stamps_.line(style_, dx, dy, pixels)) {
                plotClipped(l.x1, l.y1, pixels, fits(left, top, right, bottom));
                return;
            }
        }
        applyPen();
        surface_.moveTo(l.x1, l.y1);
        surface_.lineTo(l.x2, l.y2);
    }

    [[gnu::always_inline]] void ellipse(int left, int top, int right, int bottom) {
        const int l = std::min(left, right);
        const int t = std::min(top, bottom);
        const int size = std::max(left, right) - l;
        if (size == std::max(top, bottom) - t && size <= PixelStamps::kMaxCircleBox &&
            offsetsUsable_ && fits(l, t, l + size, t + size)) {
            plotOffsets(circleOffsets(static_cast<std::size_t>(style_)),
                        static_cast<std::size_t>(size), l, t);
            return;
        }
        anyEllipse(left, top, right, bottom);
    }

    [[gnu::noinline]] void anyEllipse(int left, int top, int right, int bottom) {
        const int l = std::min(left, right);
        const int t = std::min(top, bottom);
        const int r = std::max(left, right);
        const int b = std::max(top, bottom);
        if (missesRaster(l, t, r, b)) {
            return;
        }
        std::span<const StampPixel> pixels;
        if (r - l == b - t && fitsImage(l, t, r, b) && stamps_.circle(style_, r - l, pixels)) {
            plotClipped(l, t, pixels, fits(l, t, r, b));
            return;
        }
        applyPen();
        surface_.drawEllipse(left, top, right, bottom);
    }

    void arc(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
        const int l = std::min(left, right);
        const int t = std::min(top, bottom);
        const int size = std::max(left, right) - l;
        if (missesRaster(l, t, std::max(left, right), std::max(top, bottom))) {
            return;
        }
        if (size == std::max(top, bottom) - t && fitsImage(l, t, l + size, t + size)) {
            std::span<const StampPixel> pixels;
            if (stamps_.arc(style_, size, xs - l, ys - t, xe - l, ye - t, pixels)) {
                plotClipped(l, t, pixels, fits(l, t, l + size, t + size));
                return;
            }
        }
        applyPen();
        surface_.drawArc(left, top, right, bottom, xs, ys, xe, ye);
    }

    // An arc of radius below one pixel about (cx, cy) that spans half a turn or more. Where both
    // its ends fall on one pixel it is the circle of size 0, else the arc of size 0 between
    // them; when every such arc has the circle's pixels and that stamp lies inside the image,
    // it is written without working out the ends. False when the arc needs its ends.
    bool tinyArc(int cx, int cy) {
        std::int8_t& dots = tinyArcsAreDots_[static_cast<std::size_t>(style_)];
        if (dots < 0) {
            dots = stamps_.tinyArcsAreDots(style_) ? 1 : 0;
        }
        if (dots == 0 || !fitsImage(cx, cy, cx, cy)) {
            return false;
        }
        ellipse(cx, cy, cx, cy);
        return true;
    }

    void text(int x, int y, std::string_view utf8, int pixelHeight, int escapement) {
        applyPen();
        surface_.drawText(x, y, utf8, pixelHeight, escapement);
    }

    void fill(std::span<const DevicePoint> points, std::uint32_t colour) {
        applyPen();
        surface_.fillPolygon(points, colour);
    }

  private:
    // Stamps as offsets in the raster, relative to their reference pixel. Most stamps of short
    // figures have at most kShort pixels: their offsets are kept with the stamp, the unused
    // places repeating the last (writing a pixel twice changes nothing), so that they are
    // written without a loop. Every stamp's offsets are also kept in `offsets`, from `start`.
    static constexpr std::uint32_t kShort = 4;
    struct OffsetStamp {
        std::array<std::int32_t, kShort> first;
        std::uint32_t start;
        std::uint32_t count;
    };
    struct OffsetStamps {
        std::vector<OffsetStamp> stamps;
        std::vector<std::int32_t> offsets;
    };

    void applyPen() {
        if (!penSet_) {
            surface_.setPen(colour_, style_);
            penSet_ = true;
        }
    }

    // Whether the box, with the margin every stamp keeps within, lies inside the writable
    // pixels (the test the surface makes before it writes a stamp).
    bool fits(int left, int top, int right, int bottom) const {
        return left >= fitLeft_ && top >= fitTop_ && right < fitRight_ && bottom < fitBottom_;
    }

    // fits() of the line's box: both ends inside the writable pixels less the margin.
    [[gnu::always_inline]] bool endsFit(const DeviceLine& l) const {
#if defined(__SSE2__)
        // Each coordinate less the first fitting one, compared without sign (by flipping the
        // sign bits) with the number of fitting ones.
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&l));
        const __m128i shifted = _mm_xor_si128(_mm_sub_epi32(ends, fitFirst_), signBits_);
        return _mm_movemask_epi8(_mm_cmplt_epi32(shifted, fitCount_)) == 0xFFFF;
#else
        return fits(std::min(l.x1, l.x2), std::min(l.y1, l.y2), std::max(l.x1, l.x2),
                    std::max(l.y1, l.y2));
#endif
    }

    // Whether the box, with that margin, lies inside the image: the stamp then gives every pixel
    // the figure has on the whole picture, of which only those inside the writable pixels are
    // written (the others belong to another band, or to the part of a window kept as it is).
    bool fitsImage(int left, int top, int right, int bottom) const {
        constexpr int m = PixelStamps::kMargin;
        return left - m >= 0 && top - m >= 0 && right + m < raster_.imageWidth &&
               bottom + m < raster_.imageHeight;
    }

    // Whether the box, with that margin, lies wholly outside the writable pixels: the figure
    // then leaves them as they are. Lets a paint without culling pass over far-away figures.
    bool missesRaster(int left, int top, int right, int bottom) const {
        constexpr int m = PixelStamps::kMargin;
        return right + m < raster_.left || bottom + m < raster_.top || left - m >= raster_.right ||
               top - m >= raster_.bottom;
    }

    void plot(int x, int y, std::span<const StampPixel> pixels) const {
        std::uint32_t* origin = raster_.pixels + y * raster_.stride + x;
        for (const StampPixel& p : pixels) {
            origin[p.dy * raster_.stride + p.dx] = pixel_;
        }
    }

    // The stamp's pixels inside the writable pixels (all of them when `inside`).
    void plotClipped(int x, int y, std::span<const StampPixel> pixels, bool inside) const {
        if (inside) {
            plot(x, y, pixels);
            return;
        }
        for (const StampPixel& p : pixels) {
            const int px = x + p.dx, py = y + p.dy;
            if (px >= raster_.left && px < raster_.right && py >= raster_.top &&
                py < raster_.bottom) {
                raster_.pixels[py * raster_.stride + px] = pixel_;
            }
        }
    }

    [[gnu::always_inline]] void plotOffsets(const OffsetStamps& table, std::size_t k, int x,
                                            int y) const {
        std::uint32_t* origin = raster_.pixels + y * raster_.stride + x;
        const OffsetStamp& stamp = table.stamps[k];
        if (stamp.count - 1u < kShort) {
            origin[stamp.first[0]] = pixel_;
            origin[stamp.first[1]] = pixel_;
            origin[stamp.first[2]] = pixel_;
            origin[stamp.first[3]] = pixel_;
            return;
        }
        const std::int32_t* offsets = table.offsets.data() + stamp.start;
        for (std::uint32_t i = 0; i < stamp.count; ++i) {
            origin[offsets[i]] = pixel_;
        }
    }

    void addOffsets(OffsetStamps& table, std::span<const StampPixel> pixels) const {
        OffsetStamp stamp{};
        stamp.start = static_cast<std::uint32_t>(table.offsets.size());
        stamp.count = static_cast<std::uint32_t>(pixels.size());
        for (const StampPixel& p : pixels) {
            table.offsets.push_back(static_cast<std::int32_t>(p.dy * raster_.stride + p.dx));
        }
        for (std::uint32_t i = 0; i < kShort && stamp.count > 0; ++i) {
            stamp.first[i] = table.offsets[stamp.start + std::min(i, stamp.count - 1)];
        }
        table.stamps.push_back(stamp);
    }

    // The offset stamps of a style in `tables`, made by `make` when first asked for.
    [[gnu::always_inline]] const OffsetStamps& offsetsOf(std::array<OffsetStamps, 5>& tables,
                                                         std::size_t style,
                                                         void (DirectSink::*make)(std::size_t,
                                                                                  OffsetStamps&)) {
        OffsetStamps& table = tables[style];
        if (table.stamps.empty()) [[unlikely]] {
            (this->*make)(style, table);
        }
        return table;
    }

    // The short lines of a style, by (dy + span) * (2 * span + 1) + dx + span.
    [[gnu::always_inline]] const OffsetStamps& lineOffsets(std::size_t style) {
        return offsetsOf(lineOffsets_, style, &DirectSink::makeLineOffsets);
    }

    [[gnu::noinline]] void makeLineOffsets(std::size_t style, OffsetStamps& table) {
        constexpr int span = PixelStamps::kBulkLineSpan;
        for (int dy = -span; dy <= span; ++dy) {
            for (int dx = -span; dx <= span; ++dx) {
                std::span<const StampPixel> pixels;
                stamps_.line(static_cast<DashStyle>(style), dx, dy, pixels);
                addOffsets(table, pixels);
            }
        }
    }

    // The circles of a style, by box size.
    [[gnu::always_inline]] const OffsetStamps& circleOffsets(std::size_t style) {
        return offsetsOf(circleOffsets_, style, &DirectSink::makeCircleOffsets);
    }

    [[gnu::noinline]] void makeCircleOffsets(std::size_t style, OffsetStamps& table) {
        for (int size = 0; size <= PixelStamps::kMaxCircleBox; ++size) {
            std::span<const StampPixel> pixels;
            stamps_.circle(static_cast<DashStyle>(style), size, pixels);
            addOffsets(table, pixels);
        }
    }

    DrawingSurface& surface_;
    const DirectRaster& raster_;
    PixelStamps& stamps_;
    const int fitLeft_;
    const int fitTop_;
    const int fitRight_;
    const int fitBottom_;
    const bool offsetsUsable_;
#if defined(__SSE2__)
    const __m128i signBits_ = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
    const __m128i fitFirst_ = _mm_setr_epi32(fitLeft_, fitTop_, fitLeft_, fitTop_);
    const __m128i fitCount_ = _mm_xor_si128(
        _mm_setr_epi32(std::max(fitRight_ - fitLeft_, 0), std::max(fitBottom_ - fitTop_, 0),
                       std::max(fitRight_ - fitLeft_, 0), std::max(fitBottom_ - fitTop_, 0)),
        signBits_);
#endif
    std::array<bool, 5> dotIsOnePixel_{};
    std::array<std::int8_t, 5> tinyArcsAreDots_{-1, -1, -1, -1, -1};  // -1: not asked yet
    std::array<OffsetStamps, 5> lineOffsets_;
    std::array<OffsetStamps, 5> circleOffsets_;
    std::uint32_t colour_ = 0;
    DashStyle style_ = DashStyle::Solid;
    std::uint32_t pixel_ = 0;
    bool penSet_ = false;
};

}  // namespace planora::raster
