// Grouping differences into change sets.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <tuple>

#include "drawing_compare.h"

namespace planora {

namespace {

// A box that spans more cells than this stays out of the grid and is tested against every
// difference instead.
constexpr double kMostCellsPerBox = 64;

// Union-find over difference indices, with path halving in root.
class Groups {
  public:
    explicit Groups(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
    std::uint32_t root(std::uint32_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    void join(std::uint32_t a, std::uint32_t b) {
        a = root(a);
        b = root(b);
        if (a != b) {
            // The smaller root becomes the parent, so every group's root is its lowest-numbered
            // member.
            parent_[std::max(a, b)] = std::min(a, b);
        }
    }

  private:
    std::vector<std::uint32_t> parent_;
};

// One cell covered by one difference. Sorting these puts the entries of each cell next to each
// other.
struct CellEntry {
    std::int64_t x, y;
    std::uint32_t item;
};

GeometryBox grown(const GeometryBox& b, double by) {
    return {b.xmin - by, b.ymin - by, b.xmax + by, b.ymax + by};
}

bool overlap(const GeometryBox& a, const GeometryBox& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// The cell size of the index: the gap, or the usual size of a difference's box when that is
// larger, so that most boxes cover a few cells.
double cellSize(const std::vector<Difference>& d, double gap) {
    // Each side is the larger of the box's width and height. The value taken is the one at three
    // quarters of the sorted list: for sides {1, 2, 3, 10} and gap 0.5, index 3 holds 10, so the
    // cell size is 10.5.
    std::vector<double> sides;
    sides.reserve(d.size());
    for (const Difference& x : d) {
        sides.push_back(std::max(x.box.xmax - x.box.xmin, x.box.ymax - x.box.ymin));
    }
    if (sides.empty()) {
        return gap;
    }
    auto q = sides.begin() + static_cast<std::ptrdiff_t>(sides.size() * 3 / 4);
    std::nth_element(sides.begin(), q, sides.end());
    // A non-finite value at that position falls back to the gap, so the cell size stays finite and
    // positive.
    return std::isfinite(*q) ? std::max(gap, *q + gap) : gap;
}

// Joins the differences of one cell whose grown boxes meet. A crowded cell is joined whole:
// its differences lie within about one usual box of each other.
void joinCell(const std::vector<Difference>& d, const CellEntry* first, const CellEntry* end,
              double gap, Groups& groups) {
    // Joining a crowded cell whole keeps the work linear there. Such a cell may join differences
    // whose boxes lie further apart than the gap.
    constexpr std::ptrdiff_t kCrowded = 64;
    if (end - first > kCrowded) {
        for (const CellEntry* e = first + 1; e != end; ++e) {
            groups.join(first->item, e->item);
        }
        return;
    }
    for (const CellEntry* a = first; a != end; ++a) {
        // One box is grown by the whole gap and the other is left as it is, so the test passes
        // exactly when the two boxes come within the gap.
        const GeometryBox reach = grown(d[a->item].box, gap);
        for (const CellEntry* b = a + 1; b != end; ++b) {
            if (overlap(reach, d[b->item].box)) {
                groups.join(a->item, b->item);
            }
        }
    }
}

// Joins the differences whose boxes come within the gap, by a grid index; returns those whose
// boxes cover too many cells of it.
std::vector<std::uint32_t> joinByCells(const std::vector<Difference>& d, double gap,
                                       Groups& groups) {
    const double size = cellSize(d, gap);
    std::vector<CellEntry> cells;
    std::vector<std::uint32_t> big;
    for (std::uint32_t i = 0; i < d.size(); ++i) {
        // Both boxes are grown by half the gap, so any two that come within the gap overlap and
        // share at least one cell.
        const GeometryBox b = grown(d[i].box, gap / 2);
        const double x0 = std::floor(b.xmin / size), x1 = std::floor(b.xmax / size);
        const double y0 = std::floor(b.ymin / size), y1 = std::floor(b.ymax / size);
        // Computed in double so that it cannot overflow. The negated test also sends NaN counts
        // from non-finite boxes to `big`. The 1e15 limit keeps the cell numbers within int64.
        // Example: size 10 and x from -5 to 25 give columns -1 to 2.
        const double count = (x1 - x0 + 1) * (y1 - y0 + 1);
        if (!(count <= kMostCellsPerBox) || std::abs(x0) > 1e15 || std::abs(y0) > 1e15) {
            big.push_back(i);
            continue;
        }
        for (double x = x0; x <= x1; ++x) {
            for (double y = y0; y <= y1; ++y) {
                cells.push_back({static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), i});
            }
        }
    }
    std::sort(cells.begin(), cells.end(), [](const CellEntry& a, const CellEntry& b) {
        return std::tie(a.x, a.y, a.item) < std::tie(b.x, b.y, b.item);
    });
    // Each run of entries with the same cell is handed to joinCell.
    for (std::size_t i = 0; i < cells.size();) {
        std::size_t j = i + 1;
        while (j < cells.size() && cells[j].x == cells[i].x && cells[j].y == cells[i].y) {
            ++j;
        }
        joinCell(d, cells.data() + i, cells.data() + j, gap, groups);
        i = j;
    }
    return big;
}

ChangeSet startSet(const Difference& d) {
    ChangeSet s;
    s.box = d.box;
    return s;
}

void addToSet(ChangeSet& s, const Difference& d) {
    s.box = {std::min(s.box.xmin, d.box.xmin), std::min(s.box.ymin, d.box.ymin),
             std::max(s.box.xmax, d.box.xmax), std::max(s.box.ymax, d.box.ymax)};
    // Both layers are pushed; finishSet sorts them and removes duplicates.
    s.layers.push_back(d.layerA);
    s.layers.push_back(d.layerB);
    switch (d.change) {
        case ElementChange::Added:
            ++s.added;
            break;
        case ElementChange::Removed:
            ++s.removed;
            break;
        default:
            ++s.changed;
            break;
    }
}

void finishSet(ChangeSet& s) {
    std::sort(s.layers.begin(), s.layers.end());
    s.layers.erase(std::unique(s.layers.begin(), s.layers.end()), s.layers.end());
    // Added only when every member was added, Removed only when every one was removed. A mix, even
    // of only added and removed members, is Changed.
    s.kind = s.removed == 0 && s.changed == 0 ? ChangeKind::Added
             : s.added == 0 && s.changed == 0 ? ChangeKind::Removed
                                              : ChangeKind::Changed;
}

}  // namespace

std::vector<ChangeSet> groupDifferences(const std::vector<Difference>& d, double gap) {
    // The floor keeps the cell size positive, so touching boxes still join when the gap is zero or
    // negative.
    gap = std::max(gap, 1e-9);
    Groups groups(d.size());
    // Each big difference is compared with every difference, so boxes left out of the grid are
    // still grouped.
    for (const std::uint32_t b : joinByCells(d, gap, groups)) {
        const GeometryBox reach = grown(d[b].box, gap);
        for (std::uint32_t i = 0; i < d.size(); ++i) {
            if (overlap(reach, d[i].box)) {
                groups.join(b, i);
            }
        }
    }
    std::vector<ChangeSet> sets;
    // Maps a group's root to its set; UINT32_MAX means no set yet. Sets are created in the order
    // of each group's first member.
    std::vector<std::uint32_t> setOfRoot(d.size(), UINT32_MAX);
    for (std::uint32_t i = 0; i < d.size(); ++i) {
        std::uint32_t& s = setOfRoot[groups.root(i)];
        if (s == UINT32_MAX) {
            s = static_cast<std::uint32_t>(sets.size());
            // startSet only takes the box; addToSet then counts this first member like any other.
            sets.push_back(startSet(d[i]));
        }
        addToSet(sets[s], d[i]);
    }
    for (ChangeSet& s : sets) {
        finishSet(s);
    }
    // Ordered by lower edge, then left edge, then upper and right edges, which gives the numbering
    // used by the step helpers.
    std::sort(sets.begin(), sets.end(), [](const ChangeSet& a, const ChangeSet& b) {
        return std::tie(a.box.ymin, a.box.xmin, a.box.ymax, a.box.xmax) <
               std::tie(b.box.ymin, b.box.xmin, b.box.ymax, b.box.xmax);
    });
    return sets;
}

}  // namespace planora
