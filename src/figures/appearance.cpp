#include "appearance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace planora {

namespace {

struct Rgb {
    double r = 0;  // 0 to 255
    double g = 0;
    double b = 0;
};

Rgb rgbOf(std::uint32_t c) {
    return {static_cast<double>(c & 0xFF), static_cast<double>((c >> 8) & 0xFF),
            static_cast<double>((c >> 16) & 0xFF)};
}

std::uint32_t colourOf(const Rgb& c) {
    const auto channel = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    return channel(c.r) | (channel(c.g) << 8) | (channel(c.b) << 16);
}

double linear(double channel) {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const Rgb& c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// Brightness from 0 to 255 (Rec. 601 weights, in integers).
unsigned brightness(std::uint32_t colour) {
    const unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return (299 * r + 587 * g + 114 * b) / 1000;
}

// `c` moved towards `target` (black or white) by the smallest step whose luminance reaches
// `wanted`, so that the hue stays.
Rgb towards(const Rgb& c, const Rgb& target, double wanted) {
    const bool darker = luminance(target) < luminance(c);
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 30; ++i) {
        const double t = (low + high) / 2;
        const Rgb mixed{c.r + (target.r - c.r) * t, c.g + (target.g - c.g) * t,
                        c.b + (target.b - c.b) * t};
        const bool enough = darker ? luminance(mixed) <= wanted : luminance(mixed) >= wanted;
        (enough ? high : low) = t;
    }
    return {c.r + (target.r - c.r) * high, c.g + (target.g - c.g) * high,
            c.b + (target.b - c.b) * high};
}

std::uint32_t darkenedForPaper(std::uint32_t pen) {
    return isGreyish(pen) ? 0u : withLuminance(pen, kDarkened);
}

}  // namespace

double relativeLuminance(std::uint32_t colour) {
    // Every output asks this for each figure it draws: the channels of the 8-bit colours are
    // made linear once.
    static const std::array<double, 256> kLinear = [] {
        std::array<double, 256> table{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] = linear(static_cast<double>(i));
        }
        return table;
    }();
    return 0.2126 * kLinear[colour & 0xFF] + 0.7152 * kLinear[(colour >> 8) & 0xFF] +
           0.0722 * kLinear[(colour >> 16) & 0xFF];
}

bool isGreyish(std::uint32_t colour) {
    const Rgb c = rgbOf(colour);
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 48.0;
}

std::uint32_t withLuminance(std::uint32_t colour, double wanted) {
    const Rgb c = rgbOf(colour);
    const Rgb target = luminance(c) > wanted ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    return colourOf(towards(c, target, wanted));
}

bool isLightColour(std::uint32_t colour) {
    return brightness(colour) >= 128;
}

bool isNearWhite(std::uint32_t colour) {
    return relativeLuminance(colour) >= kNearWhite;
}

std::uint32_t penColourOnPaper(std::uint32_t pen, std::uint32_t paper) {
    if (!isLightColour(paper) || !isNearWhite(pen)) {
        return pen;
    }
    // Drawings use a handful of pens: what each is darkened to is kept per thread.
    thread_local std::array<std::pair<std::uint32_t, std::uint32_t>, 16> seen{};
    const std::uint32_t colour = pen & 0x00FFFFFFu;
    auto& slot = seen[(colour ^ (colour >> 8) ^ (colour >> 16)) & 15u];
    const std::uint32_t key = colour | 0x01000000u;  // an empty slot holds key 0
    if (slot.first != key) {
        slot = {key, darkenedForPaper(colour)};
    }
    return slot.second;
}

}  // namespace planora
