// What the catalogue records of one drawing: the information fields as "Zeichnungsinformationen"
// shows them, layer names, scales, element counts by figure, the extents and every text. Texts
// are taken from the figures. Standard C++ only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drawing_model.h"
#include "catalog_query.h"

namespace planora {

// The information fields in the dialog's order.
enum InfoField : std::size_t {
    kFieldProject,
    kFieldStructure,
    kFieldBuildingPart,
    kFieldSavedAs,
    kFieldDate,
    kFieldRemarks,  // the remark lines, joined by "\n"
    kInfoFieldCount
};

// The query field of each information field, in the order above.
inline constexpr std::array<QueryField, kInfoFieldCount> kInfoQueryFields = {
    QueryField::Project, QueryField::Structure, QueryField::BuildingPart,
    QueryField::SavedAs, QueryField::Date,      QueryField::Remarks};

struct FigureCounts {
    std::size_t lines = 0, outlines = 0, circles = 0, arcs = 0, texts = 0, areas = 0;
};

struct DrawingFacts {
    int version = 0;
    std::array<std::string, kInfoFieldCount> info;  // UTF-8
    std::vector<std::string> layers;                // UTF-8, named layers once each
    std::vector<std::int32_t> scales;               // denominators
    std::size_t elements = 0;
    FigureCounts figures;
    std::optional<GeometryBox> extents;
    std::vector<std::string> texts;  // Windows-1252, one per text figure
};

DrawingFacts collectDrawingFacts(const DrawingModel& model);

}  // namespace planora
