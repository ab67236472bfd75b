/*
 * These tests pin down how ElementStore and DrawingModel keep a drawing in memory, together with
 * the small helpers for drawing info, scales, size codes and text encoding. A store gets a fixed
 * capacity from createElementStore, and every add returns the element count afterwards. When the
 * store is full, an add returns the unchanged count and writes nothing. Layers are stored one
 * higher than given, and hiding a layer negates that stored value, so hiding works for layer 0
 * too. An observer set with observe is replaced by a fresh() copy when the store is created or
 * released, and it hears of each finished element.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "drawing_info.h"
#include "drawing_model.h"
#include "text_encoding.h"

using namespace planora;

TEST(ElementStore, RefusesAddsBeyondItsCapacity) {
    ElementStore store;
    // createElementStore returns the capacity it granted.
    ASSERT_EQ(store.createElementStore(3), 3u);
    EXPECT_EQ(store.addLine(0, 0, 1, 1, 0, 1, 1), 1u);
    EXPECT_EQ(store.addCircle(0, 0, 1, 0, 1, 1), 2u);
    EXPECT_EQ(store.addText(0, 0, "abc", 0, 0.25, 1.0, 0, 1, 0), 3u);
    // The store already holds three elements, so the arc is refused and the count stays 3.
    EXPECT_EQ(store.addArc(0, 0, 1, 0, 90, 0, 1, 1), 3u);
    EXPECT_EQ(store.addText(0, 0, "x", 0, 0.25, 1.0, 0, 1, 0), 3u);
    // Beginning a polygon is refused in a full store as well.
    EXPECT_EQ(store.polygonBuilder(ElementStore::PolygonStep::Begin, 3, 0, 0, 1, 0), 3u);
    EXPECT_EQ(store.elementCount(), 3u);
    EXPECT_EQ(store.text(store.elementArray()[2]), "abc");

    ElementStore empty;
    // A capacity of 0 gives a store in which every add returns 0.
    empty.createElementStore(0);
    EXPECT_EQ(empty.addLine(0, 0, 1, 1, 0, 1, 1), 0u);
}

TEST(ElementStore, StoresLayerPlusOneAndTextAnchorAboveTheBasePoint) {
    ElementStore store;
    store.createElementStore(4);
    store.addLine(1, 2, 3, 4, 5, 3, 2);
    const Element& line = store.elementArray()[0];
    EXPECT_EQ(line.layerField, 6);
    EXPECT_EQ(line.penField, 3);
    EXPECT_EQ(line.lineStyle, 2);

    store.addText(10, 20, "T", 90, 0.5, 1.0, 0, 1, 0);
    const Element& text = store.elementArray()[1];
    // The anchor moves 1.2 letter heights along the text's upward direction: 1.2 × 0.5 = 0.6, so x
    // goes from 10 to 9.4 and y stays 20.
    EXPECT_NEAR(text.g[0], 10 - 1.2 * 0.5, 1e-12);  // at 90 degrees "above" is towards -x
    EXPECT_NEAR(text.g[1], 20, 1e-12);
    // g[3] holds the letter height divided by 0.75: 0.5 / 0.75 ≈ 0.667. g[4] holds the 1.0
    // argument unchanged.
    EXPECT_DOUBLE_EQ(text.g[3], 0.5 / 0.75);
    EXPECT_DOUBLE_EQ(text.g[4], 1.0);

    store.addRegularPolygon(0, 0, 1, 45, 5.9, 0, 0, 0);
    // A corner count of 5.9 is cut down to 5, not rounded up to 6.
    EXPECT_EQ(store.elementArray()[2].g[4], 5);
}

TEST(ElementStore, PolygonKeepsOnlyThePointsItWasBegunFor) {
    using Step = ElementStore::PolygonStep;
    ElementStore store;
    store.createElementStore(2);
    store.polygonBuilder(Step::Begin, 3, 0, 2, 4, 0);
    EXPECT_EQ(store.elementCount(), 0u) << "the count is raised only when the polygon finishes";
    for (int i = 0; i < 5; ++i) {
        // Five points are fed in. Only the first three, (0,10), (1,11) and (2,12), are kept.
        store.polygonBuilder(Step::Point, i, 10 + i, 2, 4, 0);
    }
    store.polygonBuilder(Step::Finish, 0, 0, 2, 4, 0);
    ASSERT_EQ(store.elementCount(), 1u);
    const Element& e = store.elementArray()[0];
    EXPECT_EQ(e.kind, ElementKind::Polygon);
    EXPECT_EQ(e.layerField, 3);
    // The points are not kept in the Element; polygon(e) fetches them from the store.
    const PolygonPoints& p = store.polygon(e);
    EXPECT_EQ(p.x, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(p.y, (std::vector<double>{10, 11, 12}));
    // g[2] holds the number of points the polygon was begun for.
    EXPECT_EQ(e.g[2], 3);
    // A point or finish without a begun polygon does nothing.
    store.polygonBuilder(Step::Finish, 0, 0, 2, 4, 0);
    EXPECT_EQ(store.elementCount(), 1u);
}

// Arrays of a few megabytes and more live in blocks of huge pages: growing a store from a small
// block into one and from one to a larger one must keep every element, and a block must be
// aligned to a huge page and writable to its last byte.
TEST(ElementStore, KeepsItsElementsWhenGrowingIntoHugePageBlocks) {
    ElementStore s;
    ASSERT_EQ(s.createElementStore(1000), 1000u);
    auto add = [&](std::size_t upTo) {
        while (s.elementCount() < upTo) {
            const double i = static_cast<double>(s.elementCount());
            s.addLine(i, -i, i + 0.5, i * 3, static_cast<int>(s.elementCount() % 50), 2, 1);
        }
    };
    add(1000);
    // A capacity of twice the huge-block threshold, counted in elements, makes the first growth
    // move the data from a small block into a huge-page block. The second growth, to 3 × large,
    // moves it from one such block into a larger one.
    const std::size_t large = 2 * kLargeBlockMinBytes / sizeof(Element);
    for (std::size_t capacity : {large, 3 * large}) {
        ASSERT_TRUE(s.growCapacity(capacity));
        add(capacity);
        ASSERT_EQ(s.elementCount(), capacity);
    }
    // 2 << 20 is 2 MiB, the huge-page alignment checked here.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.elementArray()) % (std::size_t{2} << 20), 0u);
    for (std::size_t k = 0; k < s.elementCount(); ++k) {
        const Element& e = s.elementArray()[k];
        const double i = static_cast<double>(k);
        // The layer was added as k % 50, so the store holds k % 50 + 1.
        ASSERT_TRUE(e.kind == ElementKind::Line && e.g[0] == i && e.g[1] == -i &&
                    e.g[2] == i + 0.5 && e.g[3] == i * 3 &&
                    e.layerField == static_cast<int>(k % 50) + 1 && e.penField == 2)
            << "element " << k;
    }
    s.releaseElementStore();
    // After a release the store counts no elements.
    EXPECT_EQ(s.elementCount(), 0u);

    LargeArrayAllocator<std::uint8_t> allocator;
    // 12345 extra bytes make the size no multiple of a huge page, so writing the last byte checks
    // that the rounded-up block covers the whole request.
    const std::size_t bytes = kLargeBlockMinBytes + 12345;
    std::uint8_t* block = allocator.allocate(bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::size_t{2} << 20), 0u);
    block[0] = 1;
    block[bytes - 1] = 2;
    EXPECT_EQ(block[0] + block[bytes - 1], 3);
    allocator.deallocate(block, bytes);
}

// Records the elements it is told of, and how many fresh observers were made from it.
struct CountingObserver final : ElementObserver {
    // Kinds in the order they were reported; this list starts empty in every fresh observer.
    std::vector<ElementKind> kinds;
    // The counter is shared by an observer and every observer made from it by fresh(), so it
    // counts fresh observers across generations.
    std::shared_ptr<int> freshOnes = std::make_shared<int>(0);
    void elementAdded(const ElementStore& store, const Element& e) override {
        // The element reported must be the last one in the array, so the report comes after the
        // count has been raised.
        EXPECT_EQ(&e, store.elementArray() + store.elementCount() - 1) << "not the element added";
        kinds.push_back(e.kind);
    }
    // Each call raises the shared counter and returns a new observer with an empty kinds list.
    std::unique_ptr<ElementObserver> fresh() const override {
        ++*freshOnes;
        auto next = std::make_unique<CountingObserver>();
        next->freshOnes = freshOnes;
        return next;
    }
};

// An add that forgets its observer leaves that kind out of the extents and the boxes made while
// reading; a release that keeps the old observer carries the extents of one drawing into the next.
TEST(ElementStore, TellsItsObserverOfEveryAddedElementOnceAndStartsItAfreshOnRelease) {
    using Step = ElementStore::PolygonStep;
    ElementStore store;
    store.observe(std::make_unique<CountingObserver>());
    // Creating the store replaces the observer passed to observe with its fresh() copy. From then
    // on observer() returns that copy, and the counter is 1.
    store.createElementStore(16);
    const auto* first = dynamic_cast<const CountingObserver*>(store.observer());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first->freshOnes, 1) << "creating the store starts a fresh observer";
    store.addLine(0, 0, 1, 1, 0, 1, 1);
    store.addCircle(0, 0, 1, 0, 1, 1);
    store.addArc(0, 0, 1, 0, 90, 0, 1, 1);
    store.addRectangle(0, 0, 2, 1, 0, 0, 1, 1);
    store.addRegularPolygon(0, 0, 1, 0, 6, 0, 1, 1);
    store.addText(0, 0, "abc", 0, 0.25, 1.0, 0, 1, 0);
    store.polygonBuilder(Step::Begin, 2, 0, 0, 1, 0);
    store.polygonBuilder(Step::Point, 1, 1, 0, 1, 0);
    EXPECT_EQ(first->kinds.size(), 6u) << "a polygon is told of once it is finished";
    store.polygonBuilder(Step::Finish, 0, 0, 0, 1, 0);
    // A polygon built as a point run is reported too, as the eighth element.
    store.beginPointRun();
    store.addRunPoint(2, 2);
    store.addPolygonOfRun(0, 1, 0);
    const std::vector<ElementKind> expected{
        ElementKind::Line,      ElementKind::Circle,         ElementKind::Arc,
        ElementKind::Rectangle, ElementKind::RegularPolygon, ElementKind::Text,
        ElementKind::Polygon,   ElementKind::Polygon};
    EXPECT_EQ(first->kinds, expected);

    // The release swaps in another fresh observer: the counter becomes 2 and nothing is recorded
    // yet.
    store.releaseElementStore();
    const auto* next = dynamic_cast<const CountingObserver*>(store.observer());
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->kinds.empty());
    EXPECT_EQ(*next->freshOnes, 2);
    EXPECT_NE(store.freshObserver(), nullptr);
}

TEST(DrawingModel, SwitchesEveryElementAndEntryOfALayer) {
    DrawingModel model;
    model.store.createElementStore(4);
    model.store.addLine(0, 0, 1, 1, 3, 1, 1);
    model.store.addCircle(0, 0, 1, 2, 1, 1);
    model.store.addLine(0, 0, 2, 2, 3, 1, 1);
    // Each entry is made of a layer number, a visible flag and a name. Layer 3 appears twice here,
    // so one switch must reach both entries.
    model.layers = {{3, 1, "a"}, {2, 1, "b"}, {3, 1, "c"}};

    // Elements on layer 3 go from 4 to -4, while layer() still gives 3. The circle on layer 2
    // keeps its stored 3.
    model.setLayerVisible(3, false);
    const Element* e = model.store.elementArray();
    EXPECT_EQ(e[0].layerField, -4);
    EXPECT_EQ(e[1].layerField, 3);
    EXPECT_EQ(e[2].layerField, -4);
    EXPECT_FALSE(e[0].visible());
    EXPECT_EQ(e[0].layer(), 3);
    EXPECT_EQ(model.layers[0].visible, 0);
    EXPECT_EQ(model.layers[1].visible, 1);
    EXPECT_EQ(model.layers[2].visible, 0);
    // Only the entry for layer 2 stays on, so one of the three entries counts as visible.
    EXPECT_EQ(model.visibleLayerCount(), 1u);

    model.setLayerVisible(3, true);
    EXPECT_EQ(e[0].layerField, 4);
    EXPECT_EQ(e[2].layerField, 4);
    EXPECT_EQ(model.visibleLayerCount(), 3u);

    std::vector<std::string> names;
    // nextLayer(true) starts again from the first entry, nextLayer(false) moves on, and null ends
    // the walk. Entries come in list order.
    for (const LayerEntry* l = model.nextLayer(true); l; l = model.nextLayer(false)) {
        names.push_back(l->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

// Sixteen keys, 10 to 160, are offered to a table that keeps 15 of them, in the order they first
// came.
TEST(ScaleStatistics, KeepsTheFirstFifteenKeysInOrder) {
    ScaleStatistics scales;
    for (int key = 1; key <= 16; ++key) {
        scales.recordScale(key * 10);
    }
    // A key that is already in the table raises its count, so 10 now counts 2.
    scales.recordScale(10);
    scales.recordScale(160);  // dropped: the table is full
    // With no buffer, listScales returns how many keys there are. With a buffer, it copies at most
    // the given number of keys and returns how many it copied.
    EXPECT_EQ(scales.listScales(nullptr, 0), 15u);
    std::int32_t keys[4] = {};
    EXPECT_EQ(scales.listScales(keys, 4), 4u);
    EXPECT_EQ(keys[0], 10);
    EXPECT_EQ(keys[3], 40);
    EXPECT_EQ(scales.entries()[0].count, 2);
    EXPECT_EQ(scales.entries().back().denominator, 150);
}

// Both "*" and an empty text come out as no value. Slot 19 was never set, so it is empty too, and
// copyAll hands out at least 20 slots.
TEST(DrawingInfo, StarAndEmptySlotsAreHandedOutAsNone) {
    DrawingInfoTexts info;
    info.set(0, "*");
    info.set(1, "Haus");
    info.set(2, "");
    const auto copy = info.copyAll();
    EXPECT_FALSE(copy[0]);
    EXPECT_EQ(copy[1], "Haus");
    EXPECT_FALSE(copy[2]);
    EXPECT_FALSE(copy[19]);
}

// A leading "*" is dropped. A \x07 starts a new line only when the text also holds a \x06, and a
// trailing \x06 leaves an empty last line.
TEST(DrawingInfo, SplitsRemarkLinesAtTheirSeparators) {
    EXPECT_EQ(splitRemarkLines("*A\x06\x05"
                               "B"),
              (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(splitRemarkLines("A\x07"
                               "B\x06"
                               "C"),
              (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(splitRemarkLines("A\x07"
                               "B"),
              (std::vector<std::string>{"A\x07"
                                        "B"}));
    EXPECT_EQ(splitRemarkLines("A\x06"), (std::vector<std::string>{"A", ""}));
}

// Codes 1 to 7 are looked up in a table: 1 gives 0.1 and 7 gives 1.0. Larger codes are read as
// thousandths, so 8 gives 0.008 and 350 gives 0.35. Zero and negative codes fall back to 0.1.
TEST(SizeCodes, TableCodesThousandthsAndCodesWithoutEntry) {
    EXPECT_DOUBLE_EQ(letterHeightForSizeCode(1), 0.1);
    EXPECT_DOUBLE_EQ(letterHeightForSizeCode(7), 1.0);
    EXPECT_DOUBLE_EQ(letterHeightForSizeCode(8), 0.008);
    EXPECT_DOUBLE_EQ(letterHeightForSizeCode(350), 0.35);
    EXPECT_DOUBLE_EQ(letterHeightForSizeCode(0), 0.1);
    EXPECT_DOUBLE_EQ(letterHeightForSizeCode(-5), 0.1);
}

// Bytes 0x80 to 0x9F map to Windows-1252 characters such as € and Ÿ, not to C1 controls. A
// character with no cp1252 byte becomes "?". Every single byte, including the ones cp1252 leaves
// undefined, survives the round trip.
TEST(TextEncoding, ConvertsWindows1252BothWays) {
    EXPECT_EQ(toUtf8FromCp1252("K\xFC"
                               "che \xF8 \x80 \x9F"),
              "Küche ø € Ÿ");
    EXPECT_EQ(toCp1252FromUtf8("Wände ø €"), "W\xE4nde \xF8 \x80");
    EXPECT_EQ(toCp1252FromUtf8("日"), "?");
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(toCp1252FromUtf8(toUtf8FromCp1252(one)), one) << b;
    }
}

// Control bytes and bytes that are not part of a well-formed UTF-8 sequence become \xHH escapes
// with upper-case hex digits. Valid multi-byte characters are kept, unless they encode a C1
// control.
TEST(TextEncoding, PrintableFileNameSendsNoEscapeSequenceAndKeepsValidUtf8) {
    EXPECT_EQ(printableFileName("ctl\x1b[31mred\x07.akt"), "ctl\\x1B[31mred\\x07.akt");
    EXPECT_EQ(printableFileName("Grundri\xdf.akt"), "Grundri\\xDF.akt");
    EXPECT_EQ(printableFileName("Grundriß.akt"), "Grundriß.akt");
    EXPECT_EQ(printableFileName("\xc2\x9b"
                                "x"),
              "\\xC2\\x9Bx");                                         // C1 CSI
    EXPECT_EQ(printableFileName("\xe2\x82"), "\\xE2\\x82");           // cut sequence
    EXPECT_EQ(printableFileName("\xc0\xaf"), "\\xC0\\xAF");           // overlong "/"
    EXPECT_EQ(printableFileName("\xed\xa0\x80"), "\\xED\\xA0\\x80");  // surrogate
}
