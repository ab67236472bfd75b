// The renderer's mapping of drawing units to device pixels: the exact mapping of a point, the
// device limit beyond which coordinates are clipped before they become integers, and a segment
// mapped and clipped to that limit.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "drawing_surface.h"
#include "view_transform.h"

namespace planora::raster {

inline constexpr double kPi = 3.141592653589793;
// Device coordinates beyond this many pixels from the origin are clipped before they are turned
// into integers, so that extreme zoom levels cannot overflow the pixel type.
inline constexpr double kDeviceLimit = 16777216.0;
// Text taller than this many pixels is not drawn.
inline constexpr int kMaxTextPixels = 32768;
// Pixels around the surface within which elements are still drawn by the fast path: a mapped
// point can move by the extra pixel in x and by truncation.
inline constexpr double kCullMargin = 4.0;

inline double radians(double degrees) {
    return degrees * kPi / 180.0;
}

struct DeviceXY {
    double x;
    double y;
};

inline DeviceXY mapExact(const ViewTransform& v, double x, double y) {
    return {(x - v.worldOriginX) * v.scale + v.deviceOriginX + 1,
            v.deviceOriginY - (y - v.worldOriginY) * v.scale};
}

// Clips the segment a-b to the square within kDeviceLimit (Liang-Barsky). False when nothing of
// it remains.
inline bool clipToLimit(DeviceXY& a, DeviceXY& b) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x + kDeviceLimit, kDeviceLimit - a.x, a.y + kDeviceLimit,
                         kDeviceLimit - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0.0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        }
    }
    if (t0 > t1) {
        return false;
    }
    const DeviceXY a0 = a;
    a = {a0.x + t0 * dx, a0.y + t0 * dy};
    b = {a0.x + t1 * dx, a0.y + t1 * dy};
    return true;
}

// A float not above / not below a drawing coordinate (beyond the float range: the infinity on
// that side). Not a number gives the widest value, so that nothing is left out by it.
inline float floatBelowOf(double v) {
    const float f = static_cast<float>(v);
    if (std::isnan(v)) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<double>(f) <= v ? f
                                       : std::nextafter(f, -std::numeric_limits<float>::infinity());
}

inline float floatAboveOf(double v) {
    const float f = static_cast<float>(v);
    if (std::isnan(v)) {
        return std::numeric_limits<float>::infinity();
    }
    return static_cast<double>(f) >= v ? f
                                       : std::nextafter(f, std::numeric_limits<float>::infinity());
}

inline bool withinLimit(const DeviceXY& p) {
    return std::abs(p.x) <= kDeviceLimit && std::abs(p.y) <= kDeviceLimit;
}

// The drawing mapping of the segment (x1, y1)-(x2, y2). False when it lies wholly beyond the
// device limit (or is not a number).
inline bool mapSegment(const ViewTransform& v, double x1, double y1, double x2, double y2,
                       DeviceLine& out) {
    DeviceXY a = mapExact(v, x1, y1);
    DeviceXY b = mapExact(v, x2, y2);
    if (withinLimit(a) && withinLimit(b)) {
        // Within the limit (which also rules out NaN) truncToPixel is the plain conversion.
        out = {static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
               static_cast<int>(b.y)};
        return true;
    }
    if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y) ||
        !clipToLimit(a, b)) {
        return false;
    }
    out = {truncToPixel(a.x), truncToPixel(a.y), truncToPixel(b.x), truncToPixel(b.y)};
    return true;
}

}  // namespace planora::raster
