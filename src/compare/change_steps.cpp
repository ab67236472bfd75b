/*
 * Decides which change sets are shown, steps through them, and words them. Both shown-tests and
 * stepping read only the added, removed and changed counts of each set against the group
 * visibility. changeSetLine joins the title, the kind word and the layer list with the centre and
 * size of the set's box, each number written with two decimals.
 */
#include "change_steps.h"

#include <cstdio>

namespace planora {

namespace {

std::string number(double v) {
    char buf[64];
    // Always two decimals: 10 becomes "10.00".
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

bool changeSetShown(const ChangeSet& set, const GroupVisibility& visibility) {
    return (set.added > 0 && visibility[CompareGroup::Added]) ||
           (set.removed > 0 && visibility[CompareGroup::Removed]) ||
           (set.changed > 0 && visibility[CompareGroup::Changed]);
}

std::optional<std::size_t> stepChangeSet(const std::vector<ChangeSet>& sets,
                                         std::optional<std::size_t> current, int direction,
                                         const GroupVisibility& visibility) {
    const std::size_t n = sets.size();
    if (n == 0) {
        return std::nullopt;
    }
    const bool forward = direction >= 0;
    // From nowhere the walk starts just outside the end it begins at: before the first going on,
    // after the last going back.
    const std::size_t at = current && *current < n ? *current : (forward ? n - 1 : 0);
    // Visits every set once, the current one last. With five sets and current 3 going forward, the
    // order is 4, 0, 1, 2, 3. With no current set, forward starts at 0 and back starts at 4.
    for (std::size_t k = 1; k <= n; ++k) {
        const std::size_t i = forward ? (at + k) % n : (at + n - k) % n;
        if (changeSetShown(sets[i], visibility)) {
            return i;
        }
    }
    return std::nullopt;
}

const char* changeKindWord(ChangeKind kind) {
    return kind == ChangeKind::Added     ? "hinzugefügt"
           : kind == ChangeKind::Removed ? "entfernt"
                                         : "geändert";
}

std::string layerListText(const std::vector<int>& layers) {
    std::string s = layers.size() == 1 ? "Folie " : "Folien ";
    for (std::size_t i = 0; i < layers.size(); ++i) {
        s += (i ? ", " : "") + std::to_string(layers[i]);
    }
    return s;
}

std::string changeSetTitle(std::size_t index, std::size_t count) {
    // The index counts from 0, while the title counts from 1.
    return "Änderung " + std::to_string(index + 1) + " von " + std::to_string(count);
}

std::string changeSetLine(std::size_t index, std::size_t count, const ChangeSet& c) {
    return changeSetTitle(index, count) + ": " + changeKindWord(c.kind) + ", " +
           layerListText(c.layers) + ", bei x " + number(0.5 * (c.box.xmin + c.box.xmax)) + " y " +
           number(0.5 * (c.box.ymin + c.box.ymax)) + " (Bereich " +
           number(c.box.xmax - c.box.xmin) + " × " + number(c.box.ymax - c.box.ymin) + "; " +
           std::to_string(c.changed) + " geändert, " + std::to_string(c.added) + " hinzugefügt, " +
           std::to_string(c.removed) + " entfernt)";
}

}  // namespace planora
