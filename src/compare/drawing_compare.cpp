#include "drawing_compare.h"
#include "element_intake.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "compared_figure.h"

namespace planora {

namespace {

// The lookups go to memory at random; batches of elements ask for their table slots and
// candidates ahead, so that the misses overlap instead of following one another.
constexpr std::size_t kBatch = 32;

template <typename T>
void prefetch(const T* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Cells of a grid of the given size, by index; indices stay finite for any coordinate.
struct Grid {
    double size;

    double scaled(double v) const { return std::clamp(v / size, -4e18, 4e18); }
    std::int64_t cell(double v) const { return static_cast<std::int64_t>(std::floor(scaled(v))); }
    // The neighbour on the side of the cell that v lies nearer to.
    std::int64_t nearerNeighbour(double v) const {
        const double s = scaled(v), c = std::floor(s);
        return static_cast<std::int64_t>(c) + (s - c < 0.5 ? -1 : 1);
    }
};

// The hash of a cell for a figure type and the attributes two equal elements share (see
// Matcher::attributeKey): elements drawn alike in one place with other pens or layers then fall
// apart instead of making every search walk past all of them.
std::uint64_t cellHash(FigureType type, std::uint64_t attributes, std::int64_t x, std::int64_t y) {
    return mix(mix(static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(type)) ^
               (static_cast<std::uint64_t>(y) * 0x9E3779B97F4A7C15ULL) ^ attributes);
}

// The new side's elements by the cell of their key point: open addressing, each slot the hash's
// upper half beside the element's index + 1 (0 = empty).
class CellTable {
  public:
    // Two slots for every three elements filed at most: short probes at a third of the memory
    // of a power-of-two table at half load.
    void reset(std::size_t elements) {
        size_ = std::max<std::size_t>(16, elements + elements / 2 + 1);
        slots_.assign(size_, 0);
    }
    // Files the element in the first free slot from `start` on (its home slot, or the slot after
    // the one the same hash took last: every slot between them is taken) and sets `start` to it.
    void insert(std::uint64_t hash, std::uint32_t index, std::size_t& start) {
        std::size_t s = start;
        while (slots_[s] != 0) {
            s = next(s);
        }
        slots_[s] = (hash & kTag) | (std::uint64_t{index} + 1);
        start = s;
    }
    void prefetchSlot(std::uint64_t hash) const { prefetch(&slots_[home(hash)]); }
    // The slot a hash's run begins at: the lower half of the hash scaled to the table (the
    // upper half is the tag).
    // Calls use(index) for the first element filed under a hash like this one within the first
    // few slots of its run: enough to ask for it ahead, without walking a long run.
    template <typename Use>
    void peek(std::uint64_t hash, Use&& use) const {
        const std::uint64_t tag = hash & kTag;
        std::size_t s = home(hash);
        for (int step = 0; step < 8 && slots_[s] != 0; ++step, s = next(s)) {
            if ((slots_[s] & kTag) == tag) {
                use(static_cast<std::uint32_t>((slots_[s] & ~kTag) - 1));
                return;
            }
        }
    }
    std::size_t next(std::size_t s) const { return s + 1 == size_ ? 0 : s + 1; }
    std::size_t home(std::uint64_t hash) const {
        return static_cast<std::size_t>(((hash & ~kTag) * size_) >> 32);
    }
    // As find(), from the slot `start` on, which must lie in the hash's run of slots at or
    // before its first element that is still `open`; `start` is moved on past the elements
    // of the hash that are no longer open, so that the next search skips them.
    template <typename Open, typename Take>
    bool findFrom(std::uint64_t hash, std::size_t& start, Open&& open, Take&& take) const {
        const std::uint64_t tag = hash & kTag;
        bool skipping = true;
        for (std::size_t s = start; slots_[s] != 0; s = next(s)) {
            const auto index = static_cast<std::uint32_t>((slots_[s] & ~kTag) - 1);
            const bool candidate = (slots_[s] & kTag) == tag && open(index);
            skipping = skipping && !candidate;
            if (skipping) {
                start = next(s);
            } else if (candidate && take(index)) {
                return true;
            }
        }
        return false;
    }

  private:
    static constexpr std::uint64_t kTag = 0xFFFFFFFF00000000ULL;
    std::vector<std::uint64_t> slots_;
    std::size_t size_ = 0;
};

// The layer numbers met, without a set node per element.
class LayerNumbers {
  public:
    void add(int layer) {
        if (layer < 0) {
            return;
        }
        if (layer < kDirect) {
            if (seen_.size() <= static_cast<std::size_t>(layer)) {
                seen_.resize(kDirect, 0);
            }
            seen_[layer] = 1;
        } else if (other_.empty() || other_.back() != layer) {
            other_.push_back(layer);
        }
    }
    std::vector<int> sorted() const {
        std::vector<int> all;
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            if (seen_[i]) {
                all.push_back(static_cast<int>(i));
            }
        }
        all.insert(all.end(), other_.begin(), other_.end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }

  private:
    static constexpr int kDirect = 1 << 16;
    std::vector<char> seen_;
    std::vector<int> other_;
};

std::vector<int> layersOf(const DrawingModel& d, LayerNumbers& numbers) {
    for (const LayerEntry& l : d.layers) {
        numbers.add(l.number);
    }
    return numbers.sorted();
}

std::vector<int> onlyInFirst(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// A leftover new element filed by the cell of its key point, for pairing.
struct Leftover {
    std::int64_t cx, cy;
    double x, y;
    std::uint32_t index;
    FigureType type;
};

class OpenEntries;

class Matcher {
  public:
    Matcher(const DrawingModel& o, const DrawingModel& n, const CompareOptions& opt)
        : old_(o.store),
          new_(n.store),
          opt_(opt),
          tol_{std::max(opt.tolerance, 0.0), opt.ignoreText},
          grid_{opt.tolerance > 0 ? 2 * opt.tolerance : 1.0} {}

    std::size_t matchInOrder(CompareResult& r) const;
    void fileNewElements(CompareResult& r, LayerNumbers& layers);
    void matchOldElements(CompareResult& r, LayerNumbers& layers);
    void pairLeftovers(CompareResult& r, std::vector<Difference>& out);
    void collectUnpaired(const CompareResult& r, std::vector<Difference>& out) const;

  private:
    bool sameAttributes(const Element& a, const Element& b) const {
        return a.layer() == b.layer() && a.lineStyle == b.lineStyle &&
               (opt_.ignorePens || a.penField == b.penField);
    }
    // What sameAttributes() compares, in one number.
    std::uint64_t attributeKey(const Element& e) const {
        const auto pen = opt_.ignorePens ? 0u : static_cast<std::uint32_t>(e.penField);
        return mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.layer())) << 32 |
                    static_cast<std::uint32_t>(e.lineStyle)) ^
                   (std::uint64_t{pen} * 0xD6E8FEB86659FD93ULL));
    }
    enum class Match { Found, Missing, NoFigure };
    Match matchOne(const Element& e, CompareResult& r);
    void prefetchCandidates(const CompareResult& r, const std::size_t* indices,
                            std::size_t count) const;
    std::vector<Leftover> newLeftovers(const CompareResult& r, const Grid& grid) const;
    const Leftover* nearestLeftover(const std::vector<Leftover>& left, OpenEntries& open,
                                    const ComparedFigure& f, const Grid& grid) const;

    const ElementStore& old_;
    const ElementStore& new_;
    const CompareOptions& opt_;
    FigureTolerance tol_;
    Grid grid_;
    CellTable table_;
    // Where the last filing or search of a hash may go on from: many elements drawn alike in one
    // place would otherwise make every filing and search walk past all those before it.
    struct Resume {
        std::uint64_t hash = 0;
        std::size_t slot = 0;
        bool set = false;
    };
    std::vector<Resume> resume_ = std::vector<Resume>(4096);
};

// Most revisions keep the record order of the elements they do not touch: one walk over both
// sides matches those, stepping over an element missing on either side. A walk that meets
// nothing for a while (a drawing written anew in another order) ends; the lookup does the rest.
std::size_t Matcher::matchInOrder(CompareResult& r) const {
    const Element* a = old_.elementArray();
    const Element* b = new_.elementArray();
    const std::size_t n = old_.elementCount(), m = new_.elementCount();
    auto same = [&](std::size_t i, const ComparedFigure& fi, std::size_t j,
                    const ComparedFigure& fj) {
        return sameAttributes(a[i], b[j]) && sameFigure(fi, fj, tol_);
    };
    auto figureAt = [](const ElementStore& s, const Element* e, std::size_t i, std::size_t end) {
        return i < end ? comparedFigure(s, e[i]) : ComparedFigure{};
    };
    constexpr std::size_t kGiveUp = 256;
    std::size_t i = 0, j = 0, unchanged = 0, misses = 0;
    while (i < n && j < m && misses < kGiveUp) {
        const ComparedFigure fi = comparedFigure(old_, a[i]), fj = comparedFigure(new_, b[j]);
        if (same(i, fi, j, fj)) {
            unchanged += fi.figure.type != FigureType::None;
            r.oldStatus[i++] = ElementChange::Unchanged;
            r.newStatus[j++] = ElementChange::Unchanged;
            misses = 0;
            continue;
        }
        ++misses;
        // One element removed, one added, or one changed in place.
        if (i + 1 < n && same(i + 1, figureAt(old_, a, i + 1, n), j, fj)) {
            ++i;
        } else if (j + 1 < m && same(i, fi, j + 1, figureAt(new_, b, j + 1, m))) {
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    return unchanged;
}

void Matcher::fileNewElements(CompareResult& r, LayerNumbers& layers) {
    const Element* elements = new_.elementArray();
    const std::size_t n = new_.elementCount();
    table_.reset(static_cast<std::size_t>(
        std::count(r.newStatus.begin(), r.newStatus.end(), ElementChange::Added)));
    std::uint64_t hashes[kBatch];
    bool file[kBatch];
    for (std::size_t first = 0; first < n; first += kBatch) {
        const std::size_t count = std::min(kBatch, n - first);
        for (std::size_t k = 0; k < count; ++k) {
            const Element& e = elements[first + k];
            layers.add(e.layer());
            file[k] = false;
            if (r.newStatus[first + k] != ElementChange::Added) {
                continue;
            }
            const ComparedFigure f = comparedFigure(new_, e);
            if (f.figure.type == FigureType::None) {
                r.newStatus[first + k] = ElementChange::Unchanged;  // draws nothing
                continue;
            }
            file[k] = true;
            hashes[k] =
                cellHash(f.figure.type, attributeKey(e), grid_.cell(f.keyX), grid_.cell(f.keyY));
            table_.prefetchSlot(hashes[k]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (file[k]) {
                Resume& last = resume_[hashes[k] % resume_.size()];
                std::size_t start = last.set && last.hash == hashes[k] ? table_.next(last.slot)
                                                                       : table_.home(hashes[k]);
                table_.insert(hashes[k], static_cast<std::uint32_t>(first + k), start);
                last = {hashes[k], start, true};
            }
        }
    }
    resume_.assign(resume_.size(), Resume{});  // the searches start afresh
}

// Asks for the table slots of the elements' own cells, then for the first element filed there.
void Matcher::prefetchCandidates(const CompareResult& r, const std::size_t* indices,
                                 std::size_t count) const {
    std::uint64_t hashes[kBatch];
    for (std::size_t k = 0; k < count; ++k) {
        const Element& e = old_.elementArray()[indices[k]];
        const ComparedFigure f = comparedFigure(old_, e);
        hashes[k] =
            cellHash(f.figure.type, attributeKey(e), grid_.cell(f.keyX), grid_.cell(f.keyY));
        table_.prefetchSlot(hashes[k]);
    }
    const Element* elements = new_.elementArray();
    for (std::size_t k = 0; k < count; ++k) {
        table_.peek(hashes[k], [&](std::uint32_t j) {
            prefetch(&elements[j]);
            prefetch(&r.newStatus[j]);
        });
    }
}

Matcher::Match Matcher::matchOne(const Element& e, CompareResult& r) {
    const ComparedFigure f = comparedFigure(old_, e);
    if (f.figure.type == FigureType::None) {
        return Match::NoFigure;
    }
    const std::int64_t cx = grid_.cell(f.keyX), cy = grid_.cell(f.keyY);
    const std::int64_t nx = grid_.nearerNeighbour(f.keyX), ny = grid_.nearerNeighbour(f.keyY);
    const std::int64_t cells[4][2] = {{cx, cy}, {nx, cy}, {cx, ny}, {nx, ny}};
    const Element* elements = new_.elementArray();
    auto open = [&](std::uint32_t j) { return r.newStatus[j] == ElementChange::Added; };
    auto take = [&](std::uint32_t j) {
        if (!sameAttributes(e, elements[j]) ||
            !sameFigure(f, comparedFigure(new_, elements[j]), tol_)) {
            return false;
        }
        r.newStatus[j] = ElementChange::Unchanged;
        return true;
    };
    for (const auto& c : cells) {
        const std::uint64_t hash = cellHash(f.figure.type, attributeKey(e), c[0], c[1]);
        Resume& resume = resume_[hash % resume_.size()];
        std::size_t start = resume.set && resume.hash == hash ? resume.slot : table_.home(hash);
        const bool found = table_.findFrom(hash, start, open, take);
        resume = {hash, start, true};
        if (found) {
            return Match::Found;
        }
    }
    return Match::Missing;
}

void Matcher::matchOldElements(CompareResult& r, LayerNumbers& layers) {
    const Element* elements = old_.elementArray();
    const std::size_t n = old_.elementCount();
    std::size_t batch[kBatch];
    for (std::size_t i = 0; i < n;) {
        std::size_t count = 0;
        for (; i < n && count < kBatch; ++i) {
            layers.add(elements[i].layer());
            if (r.oldStatus[i] == ElementChange::Removed) {
                batch[count++] = i;
            }
        }
        prefetchCandidates(r, batch, count);
        for (std::size_t k = 0; k < count; ++k) {
            const Match m = matchOne(elements[batch[k]], r);
            r.unchanged += m == Match::Found;
            if (m != Match::Missing) {
                r.oldStatus[batch[k]] = ElementChange::Unchanged;
            }
        }
    }
}

std::vector<Leftover> Matcher::newLeftovers(const CompareResult& r, const Grid& grid) const {
    std::vector<Leftover> left;
    const Element* elements = new_.elementArray();
    for (std::uint32_t j = 0; j < r.newStatus.size(); ++j) {
        if (r.newStatus[j] == ElementChange::Added) {
            const ComparedFigure f = comparedFigure(new_, elements[j]);
            left.push_back(
                {grid.cell(f.keyX), grid.cell(f.keyY), f.keyX, f.keyY, j, f.figure.type});
        }
    }
    std::sort(left.begin(), left.end(), [](const Leftover& a, const Leftover& b) {
        return a.cx != b.cx ? a.cx < b.cx : a.cy != b.cy ? a.cy < b.cy : a.index < b.index;
    });
    return left;
}

GeometryBox unite(const GeometryBox& a, const GeometryBox& b) {
    return {std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax),
            std::max(a.ymax, b.ymax)};
}

// The leftover new elements still open, in their order: each paired one points on to a later
// entry, the pointers shortened as they are followed.
class OpenEntries {
  public:
    explicit OpenEntries(std::size_t n) : next_(n + 1) {
        std::iota(next_.begin(), next_.end(), std::uint32_t{0});
    }
    // The first open entry at or after i (the count when none).
    std::uint32_t from(std::uint32_t i) {
        std::uint32_t root = i;
        while (next_[root] != root) {
            root = next_[root];
        }
        while (next_[i] != root) {
            i = std::exchange(next_[i], root);
        }
        return root;
    }
    void close(std::uint32_t i) { next_[i] = i + 1; }

  private:
    std::vector<std::uint32_t> next_;
};

// The nearest open leftover of the figure's kind within reach, among the first 64 open entries
// of each cell column around it (many elements drawn alike in one place cost no more).
const Leftover* Matcher::nearestLeftover(const std::vector<Leftover>& left, OpenEntries& open,
                                         const ComparedFigure& f, const Grid& grid) const {
    constexpr int kLook = 64;
    const double reach = grid.size;
    const std::int64_t cx = grid.cell(f.keyX), cy = grid.cell(f.keyY);
    const Leftover* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::int64_t x = cx - 1; x <= cx + 1; ++x) {
        const Leftover probe{x, cy - 1, 0, 0, 0, FigureType::None};
        const auto first = std::lower_bound(left.begin(), left.end(), probe,
                                            [](const Leftover& a, const Leftover& b) {
                                                return a.cx != b.cx ? a.cx < b.cx : a.cy < b.cy;
                                            });
        auto k = open.from(static_cast<std::uint32_t>(first - left.begin()));
        for (int looked = 0;
             k < left.size() && left[k].cx == x && left[k].cy <= cy + 1 && looked < kLook;
             k = open.from(k + 1), ++looked) {
            const Leftover& c = left[k];
            const double d = std::hypot(c.x - f.keyX, c.y - f.keyY);
            if (c.type == f.figure.type && d <= reach && d < bestDistance) {
                best = &c;
                bestDistance = d;
            }
        }
    }
    return best;
}

void Matcher::pairLeftovers(CompareResult& r, std::vector<Difference>& out) {
    const Grid grid{std::max(opt_.pairDistance, 1e-9)};
    const std::vector<Leftover> left = newLeftovers(r, grid);
    OpenEntries open(left.size());
    const Element* oldElements = old_.elementArray();
    for (std::size_t i = 0; i < r.oldStatus.size(); ++i) {
        if (r.oldStatus[i] != ElementChange::Removed) {
            continue;
        }
        const ComparedFigure f = comparedFigure(old_, oldElements[i]);
        const Leftover* best = nearestLeftover(left, open, f, grid);
        if (best == nullptr) {
            continue;
        }
        open.close(static_cast<std::uint32_t>(best - left.data()));
        const Element& ne = new_.elementArray()[best->index];
        r.oldStatus[i] = ElementChange::Changed;
        r.newStatus[best->index] = ElementChange::Changed;
        out.push_back({unite(figureBox(f), figureBox(comparedFigure(new_, ne))),
                       oldElements[i].layer(), ne.layer(), ElementChange::Changed});
    }
}

void Matcher::collectUnpaired(const CompareResult& r, std::vector<Difference>& out) const {
    for (std::size_t i = 0; i < r.oldStatus.size(); ++i) {
        if (r.oldStatus[i] == ElementChange::Removed) {
            const Element& e = old_.elementArray()[i];
            out.push_back(
                {figureBox(comparedFigure(old_, e)), e.layer(), e.layer(), ElementChange::Removed});
        }
    }
    for (std::size_t j = 0; j < r.newStatus.size(); ++j) {
        if (r.newStatus[j] == ElementChange::Added) {
            const Element& e = new_.elementArray()[j];
            out.push_back(
                {figureBox(comparedFigure(new_, e)), e.layer(), e.layer(), ElementChange::Added});
        }
    }
}

}  // namespace

CompareResult compareDrawings(const DrawingModel& oldDrawing, const DrawingModel& newDrawing,
                              const CompareOptions& options) {
    CompareResult r;
    LayerNumbers oldLayers, newLayers;
    std::vector<Difference> differences;
    {
        Matcher m(oldDrawing, newDrawing, options);
        r.oldStatus.assign(oldDrawing.store.elementCount(), ElementChange::Removed);
        r.newStatus.assign(newDrawing.store.elementCount(), ElementChange::Added);
        r.unchanged = m.matchInOrder(r);
        m.fileNewElements(r, newLayers);
        m.matchOldElements(r, oldLayers);
        m.pairLeftovers(r, differences);
        m.collectUnpaired(r, differences);
    }
    r.changes = groupDifferences(differences, options.groupGap);
    const std::vector<int> o = layersOf(oldDrawing, oldLayers);
    const std::vector<int> n = layersOf(newDrawing, newLayers);
    r.layersOnlyInOld = onlyInFirst(o, n);
    r.layersOnlyInNew = onlyInFirst(n, o);
    const std::optional<GeometryBox> a = drawingExtentsOf(oldDrawing.store);
    const std::optional<GeometryBox> b = drawingExtentsOf(newDrawing.store);
    r.commonArea = a && b && a->xmin <= b->xmax && b->xmin <= a->xmax && a->ymin <= b->ymax &&
                   b->ymin <= a->ymax;
    return r;
}

}  // namespace planora
