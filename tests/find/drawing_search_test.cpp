// Finding texts in a drawing: which elements are hits, where they are, and on which layer.
#include <gtest/gtest.h>

#include <vector>

#include "drawing_search.h"
#include "find_session.h"
#include "text_encoding.h"

namespace planora {
namespace {

// The texts are elements 1, 2 and 4 and are stored as cp1252 bytes. Layer 4 is switched off, so
// hits on it can be checked for their visibility flag.
DrawingModel drawingWithTexts() {
    DrawingModel m;
    m.store.createElementStore(8);
    m.store.addLine(0, 0, 10, 10, 0, 1, 0);
    m.store.addText(1, 2, toCp1252FromUtf8("Raum 2.14 Büro"), 0, 0.5, 1, 3, 1, 0);
    m.store.addText(5, 6, toCp1252FromUtf8("Straße"), 90, 0.5, 1, 4, 1, 0);
    m.store.addCircle(0, 0, 1, 0, 1, 0);
    m.store.addText(7, 8, toCp1252FromUtf8("Raum 2.15"), 0, 0.5, 1, 3, 1, 0);
    m.layers = {{3, 1, "Räume"}, {4, 0, "Beschriftung"}};
    m.setLayerVisible(4, false);
    return m;
}

// The callback returns true after each hit, so every hit is collected.
std::vector<TextHit> hitsOf(const DrawingModel& m, const char* pattern) {
    std::vector<TextHit> hits;
    findTexts(m, TextPattern(pattern), [&](const TextHit& h) {
        hits.push_back(h);
        return true;
    });
    return hits;
}

TEST(DrawingSearch, HitsNameTheirElementLayerAndBasePointAlsoOnHiddenLayers) {
    const DrawingModel m = drawingWithTexts();
    // The lower-case pattern hits "Raum 2.14 Büro" as well as "Raum 2.15". Case is ignored, "?"
    // stands for one character, and the pattern need not reach the end of the text.
    const auto raum = hitsOf(m, "raum 2.1?");
    ASSERT_EQ(raum.size(), 2u);
    EXPECT_EQ(raum[0].element, 1u);
    EXPECT_EQ(raum[1].element, 4u);
    EXPECT_EQ(raum[0].layer, 3);
    EXPECT_TRUE(raum[0].layerVisible);
    EXPECT_NEAR(raum[0].base.x, 1.0, 1e-12);
    EXPECT_NEAR(raum[0].base.y, 2.0, 1e-12);
    EXPECT_LE(raum[0].box.xmin, 1.0);
    EXPECT_GT(raum[0].box.xmax, 1.0);
    // "STRASSE" hits "Straße", so ß is matched as "SS". The hit lies on hidden layer 4 and is
    // still reported, with layerVisible false.
    const auto strasse = hitsOf(m, "STRASSE");
    ASSERT_EQ(strasse.size(), 1u);
    EXPECT_EQ(strasse[0].element, 2u);
    EXPECT_FALSE(strasse[0].layerVisible);
    EXPECT_EQ(layerName(m, 4), "Beschriftung");
    EXPECT_TRUE(hitsOf(m, "Küche").empty());
}

TEST(DrawingSearch, StopsAtTheFirstHitWhenAskedTo) {
    const DrawingModel m = drawingWithTexts();
    int calls = 0;
    // A callback that returns false ends the search. The result counts only the hits delivered up
    // to then.
    const std::size_t n = findTexts(m, TextPattern("raum"), [&](const TextHit&) {
        ++calls;
        return false;
    });
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(calls, 1);
}

TEST(DrawingSearch, FindSessionGoesRoundTheHitsAndReportsProblems) {
    DrawingModel m;
    // kStepElements lines separate the two texts, so the first step cannot reach the second text.
    m.store.createElementStore(FindSession::kStepElements + 8);
    m.store.addText(0, 0, "Raum 1", 0, 0.5, 1, 0, 1, 0);
    for (std::size_t i = 0; i < FindSession::kStepElements; ++i) {
        m.store.addLine(0, 0, 1, 1, 0, 1, 0);
    }
    m.store.addText(5, 5, "Raum 2", 0, 0.5, 1, 0, 1, 0);
    FindSession session;
    session.start(m, "raum");
    EXPECT_TRUE(session.step());  // the first step finds the first hit, more is left
    EXPECT_EQ(session.hits().size(), 1u);
    // While step still has elements left, the status ends in "…".
    EXPECT_EQ(session.statusText(), "1 von 1 …");
    while (session.step()) {
    }
    EXPECT_EQ(session.statusText(), "1 von 2");
    // next and previous return positions in the hit list, not element numbers, and they wrap round
    // at either end. The status shows the current position counted from 1.
    EXPECT_EQ(*session.next(), 1u);
    EXPECT_EQ(*session.next(), 0u);  // round the end
    EXPECT_EQ(*session.previous(), 1u);
    EXPECT_EQ(session.statusText(), "2 von 2");
    // A pattern of only "*" makes step return false at once and leaves no hits, but the status
    // still carries a message.
    session.start(m, "*");
    EXPECT_FALSE(session.step());
    EXPECT_FALSE(session.next());
    EXPECT_FALSE(session.statusText().empty());
    session.start(m, "Küche");
    while (session.step()) {
    }
    EXPECT_EQ(session.statusText(), "Keine Treffer");
}

}  // namespace
}  // namespace planora
