/*
 * Maps the configured pen palette and background to what the screen draws with under each
 * view-colours scheme, and converts schemes to and from their labels and settings keys.
 * screenColours picks a background and one per-colour mapping for the scheme, then applies that
 * mapping to a copy of each palette entry. The mappings build on the luminance helpers and
 * penColourOnPaper from appearance.h.
 */
#include "view_colours.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace planora {

namespace {

double encoded(double linearValue) {
    const double v = linearValue <= 0.0031308 ? linearValue * 12.92
                                              : 1.055 * std::pow(linearValue, 1 / 2.4) - 0.055;
    return v * 255.0;
}

constexpr std::uint32_t kPaper = 0xFFFFFF;
constexpr std::uint32_t kDarkBackground = 0x1E1E1E;
constexpr std::uint32_t kLightGrey = 0xDCDCDC;

std::uint32_t onLightPaper(std::uint32_t colour) {
    return penColourOnPaper(colour, kPaper);
}

std::uint32_t onDarkBackground(std::uint32_t colour) {
    // Pens bright enough to show on the dark background keep their colour.
    if (relativeLuminance(colour) >= kNearBlack) {
        return colour;
    }
    return isGreyish(colour) ? kLightGrey : withLuminance(colour, kLightened);
}

// Hue in degrees, 0 to 360, of a colour that is not grey.
double hueOf(std::uint32_t colour) {
    // Red is the low byte, following the 0x00BBGGRR layout.
    const double r = colour & 0xFF;
    const double g = (colour >> 8) & 0xFF;
    const double b = (colour >> 16) & 0xFF;
    const double max = std::max({r, g, b});
    const double delta = max - std::min({r, g, b});
    double h = 0;
    // These are the usual hue sectors; inHighContrast calls this only for colours that isGreyish
    // rejects.
    if (max == r) {
        h = std::fmod((g - b) / delta, 6.0);
    } else if (max == g) {
        h = (b - r) / delta + 2;
    } else {
        h = (r - g) / delta + 4;
    }
    h *= 60;
    return h < 0 ? h + 360 : h;
}

std::uint32_t inHighContrast(std::uint32_t colour) {
    if (isGreyish(colour)) {
        return 0xFFFFFF;
    }
    // Red, yellow, green, cyan, a light blue (pure blue is too dark on black) and magenta.
    struct Choice {
        double hue;
        std::uint32_t colour;
    };
    // Hues are in degrees, and the colours are in the 0x00BBGGRR layout.
    static constexpr std::array<Choice, 6> kChoices{{{0, 0x0000FF},
                                                     {60, 0x00FFFF},
                                                     {120, 0x00FF00},
                                                     {180, 0xFFFF00},
                                                     {207, 0xFF8C00},
                                                     {300, 0xFF00FF}}};
    const double hue = hueOf(colour);
    // Distance runs around the hue circle: 350 against 0 gives min(350, 10) = 10, so such a hue
    // counts as near the entry at 0.
    const auto distance = [hue](const Choice& choice) {
        const double d = std::fabs(hue - choice.hue);
        return std::min(d, 360 - d);
    };
    // On equal distance, min_element keeps the earlier entry.
    return std::min_element(
               kChoices.begin(), kChoices.end(),
               [&](const Choice& a, const Choice& b) { return distance(a) < distance(b); })
        ->colour;
}

std::uint32_t inGrey(std::uint32_t colour) {
    // Luminance 0.5 goes through encoded() to level 188, which is then put in all three channels;
    // the clamp keeps rounding inside 0 to 255.
    const auto level = static_cast<std::uint32_t>(
        std::clamp(std::lround(encoded(relativeLuminance(colour))), 0L, 255L));
    return level | (level << 8) | (level << 16);
}

}  // namespace

double contrastRatio(std::uint32_t a, std::uint32_t b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 offsets keep the ratio finite for black: white against black gives 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ScreenColours screenColours(ViewColours scheme, std::span<const std::uint32_t> palette,
                            std::uint32_t background) {
    // The palette is copied; AsConfigured returns that copy and the background unchanged, without
    // masking.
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
            // Greyscale keeps the configured background's luminance, where the other schemes set a
            // fixed background.
            out.background = inGrey(background);
            map = inGrey;
            break;
    }
    for (std::uint32_t& c : out.palette) {
        // The top byte is cleared before mapping, so the mappings see only the three channels.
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
    // Reached only for a value outside the enumerators.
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
    // Matching is exact and case-sensitive against each scheme's key.
    for (ViewColours scheme : kAllViewColours) {
        if (key == viewColoursKey(scheme)) {
            return scheme;
        }
    }
    return std::nullopt;
}

}  // namespace planora
