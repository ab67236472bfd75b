#include "view_colours.h"

#include <algorithm>
#include <array>
#include <cmath>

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

double encoded(double linearValue) {
    const double v = linearValue <= 0.0031308 ? linearValue * 12.92
                                              : 1.055 * std::pow(linearValue, 1 / 2.4) - 0.055;
    return v * 255.0;
}

double luminance(const Rgb& c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// Colours whose channels lie this close together count as grey.
bool greyish(const Rgb& c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 48.0;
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

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr std::uint32_t kPaper = 0xFFFFFF;
constexpr std::uint32_t kDarkBackground = 0x1E1E1E;
constexpr std::uint32_t kLightGrey = 0xDCDCDC;

std::uint32_t onLightPaper(std::uint32_t colour) {
    const Rgb c = rgbOf(colour);
    if (luminance(c) < kNearWhite) {
        return colour;
    }
    return greyish(c) ? 0x000000 : colourOf(towards(c, kBlack, kDarkened));
}

std::uint32_t onDarkBackground(std::uint32_t colour) {
    const Rgb c = rgbOf(colour);
    if (luminance(c) >= kNearBlack) {
        return colour;
    }
    return greyish(c) ? kLightGrey : colourOf(towards(c, kWhite, kLightened));
}

// Hue in degrees, 0 to 360, of a colour that is not grey.
double hueOf(const Rgb& c) {
    const double max = std::max({c.r, c.g, c.b});
    const double delta = max - std::min({c.r, c.g, c.b});
    double h = 0;
    if (max == c.r) {
        h = std::fmod((c.g - c.b) / delta, 6.0);
    } else if (max == c.g) {
        h = (c.b - c.r) / delta + 2;
    } else {
        h = (c.r - c.g) / delta + 4;
    }
    h *= 60;
    return h < 0 ? h + 360 : h;
}

std::uint32_t inHighContrast(std::uint32_t colour) {
    const Rgb c = rgbOf(colour);
    if (greyish(c)) {
        return 0xFFFFFF;
    }
    // Red, yellow, green, cyan, a light blue (pure blue is too dark on black) and magenta.
    struct Choice {
        double hue;
        std::uint32_t colour;
    };
    static constexpr std::array<Choice, 6> kChoices{{{0, 0x0000FF},
                                                     {60, 0x00FFFF},
                                                     {120, 0x00FF00},
                                                     {180, 0xFFFF00},
                                                     {207, 0xFF8C00},
                                                     {300, 0xFF00FF}}};
    const double hue = hueOf(c);
    const auto distance = [hue](const Choice& choice) {
        const double d = std::fabs(hue - choice.hue);
        return std::min(d, 360 - d);
    };
    return std::min_element(
               kChoices.begin(), kChoices.end(),
               [&](const Choice& a, const Choice& b) { return distance(a) < distance(b); })
        ->colour;
}

std::uint32_t inGrey(std::uint32_t colour) {
    const double level = encoded(luminance(rgbOf(colour)));
    return colourOf({level, level, level});
}

}  // namespace

double relativeLuminance(std::uint32_t colour) {
    return luminance(rgbOf(colour));
}

double contrastRatio(std::uint32_t a, std::uint32_t b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ScreenColours screenColours(ViewColours scheme, std::span<const std::uint32_t> palette,
                            std::uint32_t background) {
    ScreenColours out{std::vector<std::uint32_t>(palette.begin(), palette.end()), background};
    std::uint32_t (*map)(std::uint32_t) = nullptr;
    switch (scheme) {
        case ViewColours::AsConfigured:
            return out;
        case ViewColours::Light:
            out.background = kPaper;
            map = onLightPaper;
            break;
        case ViewColours::Dark:
            out.background = kDarkBackground;
            map = onDarkBackground;
            break;
        case ViewColours::HighContrast:
            out.background = 0x000000;
            map = inHighContrast;
            break;
        case ViewColours::Greyscale:
            out.background = inGrey(background);
            map = inGrey;
            break;
    }
    for (std::uint32_t& c : out.palette) {
        c = map(c & 0x00FFFFFF);
    }
    return out;
}

const char* viewColoursLabel(ViewColours scheme) {
    switch (scheme) {
        case ViewColours::AsConfigured:
            return "Wie eingestellt";
        case ViewColours::Light:
            return "Hell";
        case ViewColours::Dark:
            return "Dunkel";
        case ViewColours::HighContrast:
            return "Hoher Kontrast";
        case ViewColours::Greyscale:
            return "Graustufen";
    }
    return "";
}

const char* viewColoursKey(ViewColours scheme) {
    switch (scheme) {
        case ViewColours::AsConfigured:
            return "configured";
        case ViewColours::Light:
            return "light";
        case ViewColours::Dark:
            return "dark";
        case ViewColours::HighContrast:
            return "high-contrast";
        case ViewColours::Greyscale:
            return "greyscale";
    }
    return "";
}

std::optional<ViewColours> viewColoursFromKey(std::string_view key) {
    for (ViewColours scheme : kAllViewColours) {
        if (key == viewColoursKey(scheme)) {
            return scheme;
        }
    }
    return std::nullopt;
}

}  // namespace planora
