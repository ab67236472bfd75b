// The measuring tools beyond the distance: the angle between two picked lines or at three points, the
// area and perimeter of picked points (closing on the first) or of the closed region around a
// click (regions added with "+" and taken off with "−", a room less its shaft), and the length
// along several points. Results stay on the drawing as labels until cleared and can be copied as
// text. Plain logic: the window passes clicks in drawing units (already snapped) and draws what
// labels() and pendingPoints() say.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "drawing_model.h"
#include "element_measures.h"
#include "regions.h"
#include "snap_geometry.h"

namespace planora {

enum class MeasureToolKind { Angle, AreaByPoints, AreaByClick, Length, AngleOfLines };

struct MeasureLabel {
    GeometryPoint at;  // where the label stands
    std::string text;  // UTF-8, German notation: "Fläche: 12,50 m², Umfang: 14,20 m"
    std::vector<Ring> outline;  // the measured figure (regions, picked points, the path)
};

class MeasureTool {
  public:
    void setKind(MeasureToolKind kind);
    MeasureToolKind kind() const { return kind_; }
    void setUnits(int scaleDenominator, LengthUnit unit, int decimals);

    // With the area by click: whether the next region is taken off ("−") or added ("+", the
    // default). A new total starts after finish().
    void setSubtracting(bool on) { subtracting_ = on; }
    // With the angle between lines: how far (drawing units) from a click a line counts as
    // clicked.
    void setPickReach(double units) { reach_ = units; }

    // A click at a drawing point. Returns the text for the status line (a result, the next
    // step, or why nothing was measured).
    std::string click(const ElementStore& store, GeometryPoint at,
                      const ElementLocator* locator = nullptr);
    // Ends the current measurement (double click, Enter): closes picked points into an area,
    // ends a path or a total of regions. Returns the status text.
    std::string finish();
    // Drops the labels and the measurement under way.
    void clear();

    const std::vector<MeasureLabel>& labels() const { return labels_; }
    const std::vector<GeometryPoint>& pendingPoints() const { return points_; }
    // Every label's text, one a line, for the clipboard.
    std::string clipboardText() const;

  private:
    std::string length(double units) const;
    std::string area(double units2) const;
    std::string clickAngle(GeometryPoint at);
    std::string clickLine(const ElementStore& store, GeometryPoint at,
                          const ElementLocator* locator);
    std::string angleOfLines(const StraightPiece& first, const StraightPiece& second,
                             GeometryPoint at);
    std::string clickRegion(const ElementStore& store, GeometryPoint at,
                            const ElementLocator* locator);

    MeasureToolKind kind_ = MeasureToolKind::AreaByClick;
    int denominator_ = 100;
    LengthUnit unit_ = LengthUnit::Metre;
    int decimals_ = 2;
    bool subtracting_ = false;
    std::vector<GeometryPoint> points_;
    double reach_ = 0.0;
    std::optional<StraightPiece> firstLine_;  // the angle between lines: the line picked first
    // The regions of the total under way.
    double totalArea_ = 0.0;
    double totalPerimeter_ = 0.0;
    std::size_t regions_ = 0;
    std::vector<MeasureLabel> labels_;
};

}  // namespace planora
