#include "appearance.h"

namespace planora {

namespace {

// Brightness from 0 to 255 (Rec. 601 weights, in integers).
unsigned brightness(std::uint32_t colour) {
    const unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return (299 * r + 587 * g + 114 * b) / 1000;
}

}  // namespace

bool isLightColour(std::uint32_t colour) {
    return brightness(colour) >= 128;
}

bool isNearWhite(std::uint32_t colour) {
    return brightness(colour) >= 224;
}

std::uint32_t penColourOnPaper(std::uint32_t pen, std::uint32_t paper) {
    return isLightColour(paper) && isNearWhite(pen) ? 0u : pen;
}

}  // namespace planora
