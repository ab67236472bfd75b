// What an element is and how big it is (the inspect panel, `planora-cli inspect`), and which
// element lies nearest to a point (the click of the inspect mode).
//
// Everything is in drawing units and degrees; the caller converts to metres at the drawing's
// scale (realLength()).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "drawing_model.h"
#include "element_geometry.h"

namespace planora {

struct ElementMeasures {
    std::string kindLabel;  // German: "Linie", "Kreis", "Bogen", "Text", "Rechteck", ...
    std::string kindKey;    // for scripts: "line", "circle", "arc", "text", "rectangle", ...
    std::optional<double> length;         // line
    std::optional<double> radius;         // circle, arc, regular polygon (centre to corner)
    std::optional<double> circumference;  // circle
    std::optional<double> startAngle;     // arc
    std::optional<double> endAngle;       // arc
    std::optional<double> arcLength;      // arc
    std::optional<int> corners;           // rectangle, regular polygon, area
    std::optional<double> perimeter;      // rectangle, regular polygon, area
    std::optional<double> area;           // rectangle, regular polygon, area, circle
    std::optional<double> textHeight;     // text: the letter height
    std::optional<double> textAngle;      // text
    std::optional<std::string> text;      // text (Windows-1252)
    GeometryPoint reference;              // start, centre or base point
    GeometryBox box;                      // around the figure
};

// The measures of an element; none for one that draws nothing.
std::optional<ElementMeasures> measureElement(const ElementStore& store, const Element& e);

// The distance from a point to what the element draws (0 inside a text's box or a filled area);
// none for one that draws nothing.
std::optional<double> distanceToElement(const ElementStore& store, const Element& e,
                                        GeometryPoint at);

struct PickedElement {
    std::size_t element = 0;
    double distance = 0.0;
};

// The visible elements within `radius` of the point, nearest first; at equal distance the one
// drawn later (on top) first. Repeated clicks on one spot walk this list.
// With a locator (regions.h), only the elements it names near the point are looked at.
class ElementLocator;
std::vector<PickedElement> pickElements(const ElementStore& store, GeometryPoint at,
                                        double radius, const ElementLocator* locator = nullptr);

// A length in drawing units as metres at the scale 1:denominator (one unit is a centimetre on
// paper), and an area likewise.
inline double realLengthMetres(double units, double denominator) {
    return units * denominator / 100.0;
}
inline double realAreaSquareMetres(double units2, double denominator) {
    const double f = denominator / 100.0;
    return units2 * f * f;
}

// The scale a drawing is measured at when nobody chose one: the first scale it uses (as its scale
// menu offers them), else 1:100.
int defaultScaleDenominator(const DrawingModel& model);

// The unit lengths are shown in, and how many of it one drawing unit is at the scale
// 1:denominator ("m", "cm", "mm").
enum class LengthUnit { Metre, Centimetre, Millimetre };
double unitsPerDrawingUnit(LengthUnit unit, double denominator);
const char* unitName(LengthUnit unit);

// A number in German notation with the decimals given ("12,50").
std::string germanNumber(double value, int decimals);

}  // namespace planora
