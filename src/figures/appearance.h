// How figures look on an output, decided once for the screen, printing, the clipboard and every
// file format: the colour of each figure (pen table, black output, the light-paper rule for white
// pens), the fill rule of areas and the order figures are drawn in.
#pragma once

#include <cstdint>

namespace planora {

// Areas (polygon elements) are filled in this colour (0x00BBGGRR: red 255, green 0, blue 128)
// whatever their pen, with no outline.
inline constexpr std::uint32_t kAreaFillColour = 0x008000FFu;

// How areas are coloured: a drawing's areas fill in kAreaFillColour whatever their pen; an output
// whose pens stand for something other than the drawing's own (two revisions compared, one pen
// for each kind of difference) fills them in their pen's colour like every other figure.
enum class AreaColouring : std::uint8_t { Fixed, ByPen };

inline std::uint32_t areaFillColour(AreaColouring how, std::uint32_t penColour) {
    return how == AreaColouring::ByPen ? penColour : kAreaFillColour;
}

// Areas are filled by the even-odd rule: where an area crosses itself, the overlap stays open.
enum class FillRule { EvenOdd };
inline constexpr FillRule kAreaFillRule = FillRule::EvenOdd;

// Figures are drawn in the order of the drawing's elements (array order): a later figure covers
// an earlier one, whatever their layers. Outputs that group by layer start a new group whenever
// the layer changes rather than reorder.

// Relative luminance of a colour (0x00BBGGRR), from 0 for black to 1 for white: the sRGB
// channels made linear, then 0.2126 R + 0.7152 G + 0.0722 B.
double relativeLuminance(std::uint32_t colour);

// A colour whose channels lie so close together that it counts as grey.
bool isGreyish(std::uint32_t colour);

// `colour` moved towards black or white just far enough to reach the luminance `wanted`, in its
// own hue.
std::uint32_t withLuminance(std::uint32_t colour, double wanted);

// A colour (0x00BBGGRR) whose brightness is at least half: white, light grey, cream paper.
bool isLightColour(std::uint32_t colour);

// A pen of at least this luminance hardly shows on white paper (less than about 2.3 : 1
// contrast); on light paper it draws at kDarkened.
inline constexpr double kNearWhite = 0.4;
inline constexpr double kDarkened = 0.1;

// A pen that would hardly show on light paper: white, near-white and light colours, of a
// luminance of kNearWhite or more.
bool isNearWhite(std::uint32_t colour);

// The colour a pen draws in on the given paper or background. On light paper a near-white pen
// draws dark: a grey one black, a coloured one in its own hue darkened to the luminance
// kDarkened. Every other pen keeps its colour. The screen's view colours "Hell" are this rule on
// white paper.
std::uint32_t penColourOnPaper(std::uint32_t pen, std::uint32_t paper);

// What an output draws strokes and texts in: black for black output, else the pen's colour on
// that paper.
inline std::uint32_t strokeColour(std::uint32_t pen, bool blackOutput, std::uint32_t paper) {
    return blackOutput ? 0u : penColourOnPaper(pen, paper);
}

}  // namespace planora
