/*
 * Keeps the state of one measurement under way and the labels of finished ones. click dispatches
 * on the kind set with setKind and either collects points, reads a straight line near the click,
 * or adds a region to a running total; finish closes point areas and paths and resets the totals.
 * Each result becomes a MeasureLabel with its text and outline, formatted by length() and area()
 * at the scale, unit and decimals from setUnits.
 */
#include "measure_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "snap_geometry.h"

namespace planora {

namespace {

// Averages the points, dividing each coordinate by the count as it is summed: (0,0), (2,0), (2,2),
// (0,2) give (1,1). An empty list gives (0,0).
GeometryPoint middle(const std::vector<GeometryPoint>& points) {
    GeometryPoint m{0, 0};
    for (const GeometryPoint& p : points) {
        m.x += p.x / static_cast<double>(points.size());
        m.y += p.y / static_cast<double>(points.size());
    }
    return m;
}

// The sum of the segment lengths in click order, 0 for fewer than two points: (0,0), (3,4), (3,10)
// give 5 + 6 = 11.
double pathLength(const std::vector<GeometryPoint>& points) {
    double sum = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        sum += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    }
    return sum;
}

}  // namespace

// Drops the measurement under way but keeps the labels and the "+"/"−" choice.
void MeasureTool::setKind(MeasureToolKind kind) {
    kind_ = kind;
    points_.clear();
    firstLine_.reset();
    regions_ = 0;
    totalArea_ = totalPerimeter_ = 0.0;
}

void MeasureTool::setUnits(int scaleDenominator, LengthUnit unit, int decimals) {
    // A scale denominator of zero or less falls back to 1:100.
    denominator_ = scaleDenominator > 0 ? scaleDenominator : 100;
    unit_ = unit;
    decimals_ = decimals;
}

std::string MeasureTool::length(double units) const {
    return germanNumber(units * unitsPerDrawingUnit(unit_, denominator_), decimals_) + " " +
           unitName(unit_);
}

std::string MeasureTool::area(double units2) const {
    // The length factor is squared for areas: with a factor of 0.5, 10 square units show as 2,5.
    const double f = unitsPerDrawingUnit(unit_, denominator_);
    return germanNumber(units2 * f * f, decimals_) + " " + unitName(unit_) + "²";
}

std::string MeasureTool::click(const ElementStore& store, GeometryPoint at,
                               const ElementLocator* locator) {
    switch (kind_) {
        case MeasureToolKind::Angle:
            return clickAngle(at);
        case MeasureToolKind::AngleOfLines:
            return clickLine(store, at, locator);
        case MeasureToolKind::AreaByClick:
            return clickRegion(store, at, locator);
        case MeasureToolKind::AreaByPoints:
            // From the third point on, each click reports the area of the polygon collected so
            // far.
            points_.push_back(at);
            return points_.size() < 3 ? "Weitere Punkte klicken; Doppelklick schließt die Fläche."
                                      : "Fläche bisher: " + area(regionOfPoints(points_)->area);
        case MeasureToolKind::Length:
            // Each click extends the path and reports its running length; finish() ends it.
            points_.push_back(at);
            return "Länge bisher: " + length(pathLength(points_)) +
                   " (Doppelklick beendet den Weg)";
    }
    return {};
}

// Three clicks: the angle at the second point between the rays to the first and the third.
std::string MeasureTool::clickAngle(GeometryPoint at) {
    points_.push_back(at);
    // The first two clicks only prompt; the second click is the vertex.
    if (points_.size() < 3) {
        return points_.size() == 1 ? "Scheitelpunkt klicken." : "Dritten Punkt klicken.";
    }
    const std::optional<double> angle = angleAtVertex(points_[0], points_[1], points_[2]);
    std::vector<GeometryPoint> path = points_;
    // Cleared before the check so that a failed angle also starts over with the next click.
    points_.clear();
    if (!angle) {
        return "Zwei der Punkte fallen zusammen; es gibt keinen Winkel.";
    }
    const std::string text = "Winkel: " + germanNumber(*angle, decimals_) + "°";
    // The label stands at the vertex, outlined by the three clicked points as one open path.
    labels_.push_back({path[1], text, {path}});
    return text;
}

// Two clicks on lines: the angle they make, and its supplement.
std::string MeasureTool::clickLine(const ElementStore& store, GeometryPoint at,
                                   const ElementLocator* locator) {
    // Only elements in the square of half side reach_ around the click are offered; without a
    // locator every element index is.
    std::vector<std::uint32_t> near;
    if (locator != nullptr) {
        locator->elementsIn({at.x - reach_, at.y - reach_, at.x + reach_, at.y + reach_}, near);
    } else {
        near.resize(store.elementCount());
        for (std::uint32_t i = 0; i < near.size(); ++i) {
            near[i] = i;
        }
    }
    const std::optional<StraightPiece> line = straightPieceNear(store, near, at, reach_);
    if (!line) {
        return "Hier liegt keine gerade Linie.";
    }
    if (!firstLine_) {
        firstLine_ = line;
        points_ = {line->a, line->b};
        return "Zweite Linie klicken.";
    }
    // Another piece of the same element, with other end points, counts as a second line.
    const bool same = line->element == firstLine_->element && line->a.x == firstLine_->a.x &&
                      line->a.y == firstLine_->a.y && line->b.x == firstLine_->b.x &&
                      line->b.y == firstLine_->b.y;
    if (same) {
        return "Das ist dieselbe Linie; bitte eine zweite Linie klicken.";
    }
    return angleOfLines(*firstLine_, *line, at);
}

std::string MeasureTool::angleOfLines(const StraightPiece& first, const StraightPiece& second,
                                      GeometryPoint at) {
    const std::optional<double> angle = angleBetweenLines(first.a, first.b, second.a, second.b);
    const std::optional<GeometryPoint> meet = lineCrossing(first.a, first.b, second.a, second.b);
    // Nearly parallel lines meet far off, at an angle that is only rounding.
    if (!angle || !meet || std::min(*angle, 180.0 - *angle) < 1e-9) {
        return "Die Linien sind parallel und schließen keinen Winkel ein; bitte eine andere "
               "zweite Linie klicken.";
    }
    // Reduces to the angle up to 90°: 120° shows as "Winkel: 60,00°, Nebenwinkel: 120,00°".
    const double acute = std::min(*angle, 180.0 - *angle);
    const std::string text = "Winkel: " + germanNumber(acute, decimals_) +
                             "°, Nebenwinkel: " + germanNumber(180.0 - acute, decimals_) + "°";
    // The lines drawn out to where they meet, so that the angle shows.
    std::vector<Ring> outline;
    // Each outline runs from the piece's end farther from the crossing to the crossing: for
    // (0,0)–(4,0) meeting at (10,0), from (0,0) to (10,0).
    for (const StraightPiece& p : {first, second}) {
        const bool aNearer = std::hypot(p.a.x - meet->x, p.a.y - meet->y) <
                             std::hypot(p.b.x - meet->x, p.b.y - meet->y);
        outline.push_back({aNearer ? p.b : p.a, *meet});
    }
    const double size = std::hypot(first.b.x - first.a.x, first.b.y - first.a.y) +
                        std::hypot(second.b.x - second.a.x, second.b.y - second.a.y);
    // The crossing counts as near when within ten times the summed piece lengths of the click
    // (lengths 3 and 4 allow 70 units); otherwise the label stands at the click and only the
    // pieces are outlined.
    const bool meetNear = std::hypot(meet->x - at.x, meet->y - at.y) <= 10.0 * size;
    if (!meetNear) {
        outline = {{first.a, first.b}, {second.a, second.b}};
    }
    labels_.push_back({meetNear ? *meet : at, text, outline});
    firstLine_.reset();
    points_.clear();
    return text;
}

std::string MeasureTool::clickRegion(const ElementStore& store, GeometryPoint at,
                                     const ElementLocator* locator) {
    const RegionResult r = regionAround(store, at, locator);
    if (!r.region) {
        return regionProblemText(r.problem);
    }
    // The first region of a total is always added, even with "−" chosen.
    const double sign = subtracting_ && regions_ > 0 ? -1.0 : 1.0;
    totalArea_ += sign * r.region->area;
    // Only added regions count towards the perimeter, and the perimeter is shown only while the
    // total holds one region.
    totalPerimeter_ += sign > 0 ? r.region->perimeter : 0.0;
    ++regions_;
    std::vector<Ring> outline{r.region->outer};
    outline.insert(outline.end(), r.region->holes.begin(), r.region->holes.end());
    std::string text = "Fläche: " + area(totalArea_);
    if (regions_ == 1) {
        text += ", Umfang: " + length(totalPerimeter_);
    } else {
        text += " (" + std::to_string(regions_) + " Bereiche)";
        // Relies on the previous region's label being the last one pushed: a room of 20 then a
        // shaft of 1 taken off leave one label "19 (2 Bereiche)", outlined by the latest region
        // only.
        labels_.pop_back();  // the total replaces the label of the regions before
    }
    labels_.push_back({at, text, outline});
    return text;
}

std::string MeasureTool::finish() {
    std::string text;
    // regionOfPoints gives none for fewer than three points; the label stands at the average of
    // the points.
    if (kind_ == MeasureToolKind::AreaByPoints) {
        const std::optional<Region> r = regionOfPoints(points_);
        if (!r) {
            text = "Für eine Fläche sind mindestens drei Punkte nötig.";
        } else {
            text = "Fläche: " + area(r->area) + ", Umfang: " + length(r->perimeter);
            labels_.push_back({middle(points_), text, {r->outer}});
        }
    } else if (kind_ == MeasureToolKind::Length && points_.size() >= 2) {
        text = "Länge: " + length(pathLength(points_));
        labels_.push_back({points_.back(), text, {points_}});
    }
    points_.clear();
    firstLine_.reset();
    regions_ = 0;
    totalArea_ = totalPerimeter_ = 0.0;
    // Unlike setKind and clear, also resets "−", so the next total adds again.
    subtracting_ = false;
    return text;
}

// Keeps the kind, units, pick reach and the "+"/"−" choice.
void MeasureTool::clear() {
    labels_.clear();
    points_.clear();
    firstLine_.reset();
    regions_ = 0;
    totalArea_ = totalPerimeter_ = 0.0;
}

std::string MeasureTool::clipboardText() const {
    std::string out;
    // Every text ends with a line break; no labels give an empty text.
    for (const MeasureLabel& label : labels_) {
        out += label.text + "\n";
    }
    return out;
}

}  // namespace planora
