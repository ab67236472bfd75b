// The screen's view colours ("Ansichtsfarben"): a scheme turns the configured pen palette and
// background into the colours the graphics window draws with. Printing, the clipboard, export
// and the thumbnails keep the configured colours; only the window's picture changes.
//
// Colours are 0x00BBGGRR. Luminance is the relative luminance of sRGB colours (the channels
// made linear, then 0.2126 R + 0.7152 G + 0.0722 B), from 0 for black to 1 for white.
//
// - "Wie eingestellt": the configured pens and background, unchanged.
// - "Hell": white paper. Every pen as it draws on white paper on every output
//   (`penColourOnPaper`, src/figures/appearance.h): a pen that is white or near white, of a
//   luminance of at least kNearWhite, is drawn dark: a grey one black, a coloured one in its own
//   hue darkened to luminance kDarkened. Other pens keep their colour.
// - "Dunkel": a dark grey background. A pen of a luminance below kNearBlack is drawn light: a
//   grey one light grey, a coloured one in its own hue lightened to luminance kLightened.
// - "Hoher Kontrast": black background; every pen white (the grey ones) or the nearest in hue of
//   a few saturated colours, each at least 4.5 : 1 against the black.
// - "Graustufen": every colour and the background the grey of the same luminance.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "appearance.h"

namespace planora {

enum class ViewColours { AsConfigured, Light, Dark, HighContrast, Greyscale };

inline constexpr ViewColours kAllViewColours[] = {ViewColours::AsConfigured, ViewColours::Light,
                                                  ViewColours::Dark, ViewColours::HighContrast,
                                                  ViewColours::Greyscale};

inline constexpr double kNearBlack = 0.1;
inline constexpr double kLightened = 0.35;

struct ScreenColours {
    std::vector<std::uint32_t> palette;
    std::uint32_t background = 0;
};

// The colours the screen draws with under `scheme`, for the configured palette and background.
ScreenColours screenColours(ViewColours scheme, std::span<const std::uint32_t> palette,
                            std::uint32_t background);

// The contrast ratio of two colours, 1 to 21 (WCAG's measure).
double contrastRatio(std::uint32_t a, std::uint32_t b);

// The name shown in "Optionen > Allgemein ..." (UTF-8).
const char* viewColoursLabel(ViewColours scheme);
// The value kept in the settings, and back; an unknown value gives nothing.
const char* viewColoursKey(ViewColours scheme);
std::optional<ViewColours> viewColoursFromKey(std::string_view key);

}  // namespace planora
