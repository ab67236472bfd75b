/*
 * Finds the snap point near the mouse and turns the set of switched-on snap kinds into its
 * settings text and back. hoverSnap narrows the elements to those the cache's grid returns for the
 * square around the cursor, or to the whole store when no grid answers and the store is small
 * enough, and leaves the choice of point to snapNearAny.
 */
#include "hover_snap.h"

#include <algorithm>
#include <array>
#include <vector>

#include "element_cache.h"

namespace planora {

namespace {

struct KindName {
    SnapKind kind;
    const char* name;
};

constexpr std::array<KindName, 5> kKindNames{{
    {SnapKind::EndPoint, "Endpunkt"},
    {SnapKind::MidPoint, "Mittelpunkt"},
    {SnapKind::Centre, "Zentrum"},
    {SnapKind::Intersection, "Schnittpunkt"},
    {SnapKind::Nearest, "Nächster Punkt"},
}};

}  // namespace

std::optional<SnapResult> hoverSnap(const ElementStore& store, const ElementCache* cache,
                                    GeometryPoint cursor, double radius, SnapKinds kinds) {
    // No kinds, or a radius that is zero, negative or NaN, gives no snap without looking at any
    // element.
    if (kinds == 0 || !(radius > 0)) {
        return std::nullopt;
    }
    // One vector per thread: a mouse move should not allocate.
    thread_local std::vector<std::uint32_t> near;
    near.clear();
    const WorldBox box{cursor.x - radius, cursor.y - radius, cursor.x + radius, cursor.y + radius};
    const bool answered = cache != nullptr && cache->matches(store) && cache->query(box, near);
    if (!answered) {
        // Cleared again so that nothing a query left behind without answering is looked at.
        near.clear();
        if (store.elementCount() > kMostHoverElements) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < store.elementCount(); ++i) {
            near.push_back(i);
        }
    }
    // A grid answer can itself be over the limit when the square around the cursor covers many
    // elements.
    if (near.size() > kMostHoverElements) {
        return std::nullopt;
    }
    return snapNearAny(store, near, cursor, radius, kinds);
}

std::string snapKindsText(SnapKinds kinds) {
    std::string out;
    for (const KindName& k : kKindNames) {
        if (kinds & snapBit(k.kind)) {
            out += (out.empty() ? "" : ",") + std::string(k.name);
        }
    }
    return out;
}

SnapKinds snapKindsFromText(const std::string& text) {
    SnapKinds kinds = 0;
    std::size_t start = 0;
    // The loop runs once per comma plus once more, because a missing comma makes end the text's
    // size: "Mittelpunkt,Schnittpunkt" gives two names, and an empty text gives one empty name
    // that matches no kind.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string name = text.substr(start, end - start);
        for (const KindName& k : kKindNames) {
            if (name == k.name) {
                kinds |= snapBit(k.kind);
            }
        }
        start = end + 1;
    }
    return kinds;
}

}  // namespace planora
