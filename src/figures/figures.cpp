/*
 * Maps each ElementKind to its name with a switch that has no default, so a value outside the
 * named enumerators falls through to "Unknown".
 */
#include "figures.h"

namespace planora {

const char* elementKindName(ElementKind kind) {
    switch (kind) {
        case ElementKind::Line:
            return "Line";
        case ElementKind::Circle:
            return "Circle";
        case ElementKind::Arc:
            return "Arc";
        case ElementKind::Text:
            return "Text";
        case ElementKind::RegularPolygon:
            return "RegularPolygon";
        case ElementKind::Rectangle:
            return "Rectangle";
        case ElementKind::Polygon:
            return "Polygon";
    }
    return "Unknown";
}

}  // namespace planora
