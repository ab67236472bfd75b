// Times finding, picking and region work on the 1,000,000-record benchmark drawing, each beside
// the machine's limit for the same amount of work: one pass that reads every element once. The
// snapping while the mouse moves (every snap kind on) is timed per mouse move at three zooms,
// beside its own limit: one pass over the elements the grid finds near the cursor.
//
//   planora_measure_bench [FILE]   (FILE defaults to the benchmark drawing in the temp folder)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_drawing.h"
#include "drawing_search.h"
#include "element_cache.h"
#include "element_intake.h"
#include "element_measures.h"
#ifdef PLANORA_HOVER_SNAP
#include "hover_snap.h"
#endif
#include "open_drawing.h"
#include "regions.h"

namespace {

// The elements near a box from the element cache's grid, as the window asks for them.
class GridLocator final : public planora::ElementLocator {
  public:
    explicit GridLocator(const planora::ElementCache& cache) : cache_(cache) {}
    void elementsIn(const planora::GeometryBox& box,
                    std::vector<std::uint32_t>& out) const override {
        cache_.query(box, out);
    }

  private:
    const planora::ElementCache& cache_;
};

using Clock = std::chrono::steady_clock;

template <typename F>
double medianMs(int runs, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

#ifdef PLANORA_HOVER_SNAP
// Mouse moves at random places over the drawing, with every snap kind on, at the zoom that
// shows all of it in a window 1600 pixels wide and at 10 and 100 times that.
void hoverSnapping(const planora::ElementStore& store, const planora::ElementCache& cache,
                   const planora::GeometryBox& box) {
    using namespace planora;
    const SnapKinds every = snapBit(SnapKind::EndPoint) | snapBit(SnapKind::MidPoint) |
                            snapBit(SnapKind::Centre) | snapBit(SnapKind::Intersection) |
                            snapBit(SnapKind::Nearest);
    constexpr int kMoves = 400;
    std::uint64_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 11) / static_cast<double>(1ULL << 53);
    };
    for (const double zoom : {1.0, 10.0, 100.0}) {
        const double radius = kHoverSnapPixels * std::max((box.xmax - box.xmin) / 1600.0,
                                                          (box.ymax - box.ymin) / 1000.0) / zoom;
        std::vector<double> snapMs, passMs;
        std::size_t found = 0, near = 0;
        std::vector<std::uint32_t> list;
        for (int i = 0; i < kMoves; ++i) {
            const GeometryPoint at{box.xmin + next() * (box.xmax - box.xmin),
                                   box.ymin + next() * (box.ymax - box.ymin)};
            auto start = Clock::now();
            found += hoverSnap(store, &cache, at, radius, every) ? 1 : 0;
            snapMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // The limit: the grid's answer and one read of every element in it.
            start = Clock::now();
            cache.query({at.x - radius, at.y - radius, at.x + radius, at.y + radius}, list);
            long s = 0;
            for (std::uint32_t k : list) {
                const Element& e = store.elements()[k];
                s += e.layerField + static_cast<long>(e.g[0]);
            }
            static volatile long sink = 0;
            sink = sink + s;
            passMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            near += list.size();
        }
        std::sort(snapMs.begin(), snapMs.end());
        std::sort(passMs.begin(), passMs.end());
        const auto at = [](const std::vector<double>& v, double q) {
            return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
        };
        std::printf("hover snapping at %5.0fx zoom (radius %.4g): %d moves, %zu snapped, %.0f "
                    "elements near on average; per move median %6.3f ms, 95 %% %6.3f ms, "
                    "max %6.3f ms (goal 16.7, one frame); limit (pass over the elements near) "
                    "median %6.3f ms, max %6.3f ms\n",
                    zoom, radius, kMoves, found, static_cast<double>(near) / kMoves,
                    at(snapMs, 0.5), at(snapMs, 0.95), snapMs.back(), at(passMs, 0.5),
                    passMs.back());
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    using namespace planora;
    const std::string path = argc > 1 ? argv[1] : bench::benchDrawingPath();
    OpenResult opened = openDrawing(path, figureOpenOptions());
    if (!opened.ok()) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 1;
    }
    const DrawingModel& model = *opened.model;
    const ElementStore& store = model.store;
    std::printf("file: %s, %zu elements\n", path.c_str(), store.elementCount());
    // The limit: one pass that reads every element.
    volatile long sink = 0;
    const double passMs = medianMs(7, [&] {
        long s = 0;
        for (const Element& e : store.elements()) {
            s += e.layerField + static_cast<long>(e.g[0]);
        }
        sink = sink + s;
    });
    std::printf("limit: one pass over the elements %8.2f ms\n", passMs);
    // A text the drawing holds, in the middle of the array.
    std::string word;
    for (std::size_t i = store.elementCount() / 2; i < store.elementCount() && word.empty(); ++i) {
        word = std::string(store.text(store.elements()[i]));
    }
    const TextPattern pattern(word.substr(0, std::min<std::size_t>(word.size(), 6)));
    std::size_t hits = 0;
    const double firstMs = medianMs(7, [&] {
        findTexts(model, pattern, [](const TextHit&) { return false; });
    });
    const double allMs = medianMs(7, [&] {
        hits = findTexts(model, pattern, [](const TextHit&) { return true; });
    });
    std::printf("find \"%s\": first hit %8.2f ms (goal 50), all %zu hits %8.2f ms (goal 300), "
                "ratio all / pass %.1f\n",
                word.substr(0, 6).c_str(), firstMs, hits, allMs, allMs / passMs);
    const GeometryBox box = **keptExtents(store);
    const GeometryPoint centre{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2};
    const double radius = (box.xmax - box.xmin) * 0.001;
    std::size_t picked = 0;
    const double pickMs =
        medianMs(7, [&] { picked = pickElements(store, centre, radius).size(); });
    std::printf("pick at the centre: %zu within reach, %8.2f ms (goal 10), ratio / pass %.1f\n",
                picked, pickMs, pickMs / passMs);
    RegionProblem problem = RegionProblem::None;
    const double regionMs = medianMs(3, [&] { problem = regionAround(store, centre).problem; });
    std::printf("region around the centre: %s, %8.2f ms (goal 100)\n",
                problem == RegionProblem::None ? "found" : regionProblemText(problem).c_str(),
                regionMs);
    // As the window does it: the element boxes and their grid exist once the drawing is shown.
    ElementCache cache;
    cache.build(store);
    cache.prepareQueries();
    const GridLocator grid(cache);
    const double gridPickMs =
        medianMs(7, [&] { picked = pickElements(store, centre, radius, &grid).size(); });
    std::printf("pick with the window's grid: %zu within reach, %8.2f ms (goal 10)\n", picked,
                gridPickMs);
    const double gridRegionMs =
        medianMs(3, [&] { problem = regionAround(store, centre, &grid).problem; });
    std::printf("region with the window's grid: %s, %8.2f ms (goal 100)\n",
                problem == RegionProblem::None ? "found" : regionProblemText(problem).c_str(),
                gridRegionMs);
#ifdef PLANORA_HOVER_SNAP
    hoverSnapping(store, cache, box);
#endif
    const double roomsMs = medianMs(1, [&] { problem = findRooms(store).problem; });
    std::printf("rooms: %s, %8.2f ms (goal 3000)\n",
                problem == RegionProblem::None ? "found" : regionProblemText(problem).c_str(),
                roomsMs);
    return 0;
}
