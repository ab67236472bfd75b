// Walking the change sets of a comparison: which of them are shown while some groups are hidden,
// the next and previous one to go to, and the line that names a set ("Änderung 3 von 12:
// geändert, Folie 4, bei x … y …") in the command line's report and the window's list alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "comparison_drawing.h"
#include "drawing_compare.h"

namespace planora {

// Whether any element of the set belongs to a group that is shown.
bool changeSetShown(const ChangeSet& set, const GroupVisibility& visibility);

// The set to go to from `current` (none: from before the first, or after the last going
// back) in `direction` (+1 next, -1 previous), passing over sets that are not shown and going
// round at either end. None when no set is shown.
std::optional<std::size_t> stepChangeSet(const std::vector<ChangeSet>& sets,
                                         std::optional<std::size_t> current, int direction,
                                         const GroupVisibility& visibility);

// "hinzugefügt", "entfernt" or "geändert".
const char* changeKindWord(ChangeKind kind);
// "Folie 4" or "Folien 2, 5".
std::string layerListText(const std::vector<int>& layers);
// "Änderung 3 von 12" for the set at `index` (from 0) of `count`.
std::string changeSetTitle(std::size_t index, std::size_t count);
// The whole line: "Änderung 3 von 12: geändert, Folie 4, bei x 10.00 y 5.00 (Bereich 2.00 ×
// 1.00; 1 geändert, 0 hinzugefügt, 0 entfernt)".
std::string changeSetLine(std::size_t index, std::size_t count, const ChangeSet& set);

}  // namespace planora
