// Raster images drawn in array order: the elements near the area asked for, and large paints
// split into two bands of rows drawn at once on two threads.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "band_worker.h"
#include "device_mapping.h"
#include "element_cache.h"
#include "element_drawer.h"
#include "renderer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace planora {

using namespace raster;

bool Renderer::collectCandidates(const ViewTransform& view, const DeviceArea& area, std::size_t n) {
    // The elements near the area: the area widened by a margin, in drawing units.
    const WorldPoint lowerLeft =
        deviceToWorld(view, area.left - kCullMargin, area.bottom + kCullMargin);
    const WorldPoint upperRight =
        deviceToWorld(view, area.right + kCullMargin, area.top - kCullMargin);
    const WorldBox visible{lowerLeft.x, lowerLeft.y, upperRight.x, upperRight.y};
    const std::span<const ElementBox> boxes = cache_->boxes();
    candidates_.clear();
    const bool everything = cache_->allInside(visible);
    if (!everything && !cache_->query(visible, candidates_)) {
        for (std::size_t i = 0; i < n; ++i) {
            if (ElementCache::meets(boxes[i], visible)) {
                candidates_.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    return everything;
}

void Renderer::drawInArrayOrder(DrawingSurface& surface, const ViewTransform& view,
                                const ElementStore& store, bool everything, bool black) {
    const Element* elements = store.elementArray();
    const std::size_t n = store.elementCount();
    ElementDrawer drawer(surface, view, store, penColours(black), areaColouring_);
    // Every candidate's box meets the visible area, so only the layer is looked at here
    // (reading the box again would cost a cache miss per element).
    auto draw = [&](std::size_t i) {
        const Element& e = elements[i];
        if (e.layerField < 1) {
            return;
        }
        drawer.draw(e);
    };
    if (everything) {
        for (std::size_t i = 0; i < n; ++i) {
            draw(i);
        }
        return;
    }
    // The candidates lie scattered over the element array; asking for an element a few steps
    // ahead hides most of the wait for memory.
    constexpr std::size_t kAhead = 8;
    const std::size_t count = candidates_.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) {
            __builtin_prefetch(elements + candidates_[k + kAhead]);
        }
        draw(candidates_[k]);
    }
}

bool Renderer::drawInBands(DrawingSurface& surface, const ViewTransform& view,
                           const ElementStore& store, bool everything, bool black,
                           const DeviceArea& area) {
    const std::size_t work = everything ? store.elementCount() : candidates_.size();
    const int rows = area.bottom - area.top;
    // A small raster (a thumbnail) stays on the calling thread: each band would still look at
    // every box, and the other core is left to the window.
    const long pixels = static_cast<long>(area.right - area.left) * rows;
    if (work < kBandMinElements || rows < 64 || pixels <= kSmallRasterPixels ||
        std::thread::hardware_concurrency() < 2) {
        return false;
    }
    const int middle = area.top + rows / 2;
    std::unique_ptr<DrawingSurface> upper = surface.bandSurface(area.top, middle);
    std::unique_ptr<DrawingSurface> lower = surface.bandSurface(middle, area.bottom);
    if (!upper || !lower || !upper->beginDirectPixels() || !lower->beginDirectPixels()) {
        return false;  // nothing is drawn on a band before both are ready
    }
    if (!bandWorker_) {
        bandWorker_ = std::make_unique<BandWorker>();
    }
    bandWorker_->start([&] {
        drawRows(*lower, view, store, everything, black, middle, area.bottom);
        lower->endDirectPixels();
    });
    try {
        drawRows(*upper, view, store, everything, black, area.top, middle);
    } catch (...) {
        bandWorker_->wait();
        throw;
    }
    upper->endDirectPixels();
    bandWorker_->wait();
    return true;
}

namespace {

#if defined(__SSE2__)
// For each set of four boxes picked (bit k: box k), the positions of the picked ones packed
// to the front, and how many there are.
struct PickedLanes {
    __m128i lanes[16];
    std::array<std::uint8_t, 16> count;
};

const PickedLanes kPickedLanes = [] {
    PickedLanes table{};
    for (unsigned bits = 0; bits < 16; ++bits) {
        std::array<std::int32_t, 4> lanes{};
        unsigned n = 0;
        for (int k = 0; k < 4; ++k) {
            if ((bits >> k) & 1u) {
                lanes[n++] = k;
            }
        }
        table.lanes[bits] = _mm_setr_epi32(lanes[0], lanes[1], lanes[2], lanes[3]);
        table.count[bits] = static_cast<std::uint8_t>(n);
    }
    return table;
}();
#endif

// The boxes of a band's rows: those whose box reaches into [low, high] in y, in drawing units.
// Each pick writes the index and moves on only when the box is in the band, without a branch
// (which would be a coin toss per element where both bands are full).
struct BandPicker {
    std::span<const ElementBox> boxes;
    float low;
    float high;
    std::uint32_t* picked;

    [[gnu::always_inline]] void pick(std::uint32_t i, std::size_t& count) const {
        const ElementBox& b = boxes[i];
        picked[count] = i;
        count += static_cast<std::size_t>(b.ymax >= low) & static_cast<std::size_t>(b.ymin <= high);
    }

    // Elements [start, end) in the band; returns how many.
    [[gnu::always_inline]] std::size_t pickRange(std::size_t start, std::size_t end) const {
        std::size_t count = 0;
        std::size_t i = start;
#if defined(__SSE2__)
        // Four boxes at a time: their lower and upper edges gathered into one vector each,
        // compared at once, and the indices kept by the bits of the result.
        static_assert(sizeof(ElementBox) == 4 * sizeof(float) &&
                      offsetof(ElementBox, ymax) == 3 * sizeof(float));
        const __m128 lowEdge = _mm_set1_ps(low);
        const __m128 highEdge = _mm_set1_ps(high);
        for (; i + 4 <= end; i += 4) {
            const auto* b = reinterpret_cast<const float*>(boxes.data() + i);
            const __m128 b01 =
                _mm_shuffle_ps(_mm_loadu_ps(b), _mm_loadu_ps(b + 4), _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 b23 =
                _mm_shuffle_ps(_mm_loadu_ps(b + 8), _mm_loadu_ps(b + 12), _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 ymin = _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 ymax = _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(3, 1, 3, 1));
            const auto bits = static_cast<unsigned>(_mm_movemask_ps(
                _mm_and_ps(_mm_cmpge_ps(ymax, lowEdge), _mm_cmple_ps(ymin, highEdge))));
            const __m128i index =
                _mm_add_epi32(_mm_set1_epi32(static_cast<int>(i)), kPickedLanes.lanes[bits]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(picked + count), index);
            count += kPickedLanes.count[bits];
        }
#endif
        for (; i < end; ++i) {
            pick(static_cast<std::uint32_t>(i), count);
        }
        return count;
    }

    // Candidates [start, end) in the band; returns how many. The candidates lie scattered over
    // the boxes: each box is asked for from memory some way ahead.
    [[gnu::always_inline]] std::size_t pickCandidates(const std::vector<std::uint32_t>& candidates,
                                                      std::size_t start, std::size_t end) const {
        constexpr std::size_t kBoxesAhead = 16;
        std::size_t count = 0;
        for (std::size_t k = start; k < end; ++k) {
            if (k + kBoxesAhead < candidates.size()) {
                __builtin_prefetch(&boxes[candidates[k + kBoxesAhead]]);
            }
            pick(candidates[k], count);
        }
        return count;
    }
};

}  // namespace

void Renderer::drawRows(DrawingSurface& surface, const ViewTransform& view,
                        const ElementStore& store, bool everything, bool black, int top,
                        int bottom) const {
    const Element* elements = store.elementArray();
    ElementDrawer drawer(surface, view, store, penColours(black), areaColouring_);
    // In chunks: first the elements of the chunk that belong to the band are picked, then they
    // are drawn, each element asked for from memory some way ahead.
    constexpr std::size_t kChunk = 2048;
    constexpr std::size_t kAhead = 28;
    // Room behind the picked elements for the four indices written at once and for the
    // elements asked for ahead of the last (the last one again).
    std::array<std::uint32_t, kChunk + kAhead> picked;
    // An element belongs to the band when its box reaches into the band's rows widened by the
    // margin, taken back to drawing units (and widened by one row more against the rounding of
    // that; an element drawn on both bands is clipped to each). The box is looked at first, so
    // that the elements of the other band are not read at all.
    const double s = view.scale;
    const BandPicker band{
        cache_->boxes(),
        floatBelowOf(view.worldOriginY + (view.deviceOriginY - (bottom + kCullMargin + 1.0)) / s),
        floatAboveOf(view.worldOriginY + (view.deviceOriginY - (top - kCullMargin - 1.0)) / s),
        picked.data()};
    auto drawPicked = [&](std::size_t count) {
        if (count == 0) {
            return;
        }
        std::fill_n(picked.begin() + static_cast<std::ptrdiff_t>(count), kAhead, picked[count - 1]);
        for (std::size_t k = 0; k < count; ++k) {
            __builtin_prefetch(elements + picked[k + kAhead]);
            const Element& e = elements[picked[k]];
            if (e.layerField >= 1) {
                drawer.draw(e);
            }
        }
    };
    const std::size_t total = everything ? store.elementCount() : candidates_.size();
    for (std::size_t start = 0; start < total; start += kChunk) {
        const std::size_t end = std::min(total, start + kChunk);
        drawPicked(everything ? band.pickRange(start, end)
                              : band.pickCandidates(candidates_, start, end));
    }
}

}  // namespace planora
