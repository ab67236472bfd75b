// Closed regions of a drawing: the smallest region around a point bounded by any lines, arcs,
// circles, outlines or filled polygons (also walls drawn as separate lines that only touch or
// cross), and every region of a drawing that holds a text (the rooms).
//
// The linework comes from the figures of the visible elements. It is noded and polygonized with
// GEOS; arcs and circles are flattened for that, with every point where other linework crosses
// them put onto the arc exactly, and the areas and perimeters are then corrected by the circular
// segments between the flattened points and the true arcs, so that a circle's area is pi r^2 to
// the last digits and not that of a polygon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drawing_model.h"
#include "element_geometry.h"

namespace planora {

using Ring = std::vector<GeometryPoint>;

struct Region {
    double area = 0.0;       // drawing units squared, holes taken off
    double perimeter = 0.0;  // drawing units, of the outer boundary
    Ring outer;              // flattened, for drawing; closed (last point = first)
    std::vector<Ring> holes;
    GeometryBox box;
};

enum class RegionProblem {
    None,
    NoLinework,     // nothing drawn near the point
    NotClosed,      // no closed outline around the point
    TooMuchWork,    // more linework than can be worked in reasonable time
    Interrupted,    // stopped by the caller
    GeometryFailed  // the geometry library gave up on the linework
};

// A German sentence for the status line.
std::string regionProblemText(RegionProblem problem);

struct RegionResult {
    std::optional<Region> region;
    RegionProblem problem = RegionProblem::None;
};

// Finds the elements whose boxes may meet a box: the window passes its element cache's grid; the
// default works out every element's box once and then filters them.
class ElementLocator {
  public:
    virtual ~ElementLocator() = default;
    // Appends the indices of the elements that may reach into `box` (more is harmless).
    virtual void elementsIn(const GeometryBox& box, std::vector<std::uint32_t>& out) const = 0;
};

// The smallest closed region around `at`, from the visible elements. Looks at the linework near
// the point first and widens the search only when the region found reaches the edge of what was
// looked at.
RegionResult regionAround(const ElementStore& store, GeometryPoint at,
                          const ElementLocator* locator = nullptr);

// A region that holds texts: the room of a floor plan.
struct Room {
    Region region;
    std::size_t nameElement = 0;  // the largest text inside (element index)
    std::string name;             // its Windows-1252 bytes
    std::vector<std::size_t> textElements;  // every text inside, in element order
    int layer = 0;                // the layer of the name text
};

struct RoomsResult {
    std::vector<Room> rooms;  // in the order of their name elements
    RegionProblem problem = RegionProblem::None;
};

// Every region of the visible linework that holds the base point of a visible text; a text
// belongs to the smallest region around it (a text inside a hole names the hole's own region).
// `keepGoing` is asked now and then; returning false stops the work (problem Interrupted).
// Refuses (TooMuchWork) a drawing with more than kMostRoomSegments pieces of linework.
inline constexpr std::size_t kMostRoomSegments = 400000;
RoomsResult findRooms(const ElementStore& store, const std::function<bool()>& keepGoing = {});

// Area and perimeter of the closed figure through picked points (closing on the first), as a
// region without holes; none for fewer than three points.
std::optional<Region> regionOfPoints(const std::vector<GeometryPoint>& points);

}  // namespace planora
