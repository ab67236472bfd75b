// The find bar as a person uses it: type, Enter and Shift+Enter through the hits, the list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "find_bar.h"
#include "text_encoding.h"

namespace planora {
namespace {

// The texts whose eighth argument is 2 sit on layer 2, which is switched off. They are still
// found, but the list marks them.
DrawingModel drawing() {
    DrawingModel m;
    m.store.createElementStore(8);
    m.store.addText(1, 1, toCp1252FromUtf8("Raum 2.14"), 0, 0.5, 1, 1, 1, 0);
    m.store.addText(9, 9, toCp1252FromUtf8("Hauptstraße"), 0, 0.5, 1, 2, 1, 0);
    m.store.addText(5, 5, toCp1252FromUtf8("Raum 2.15"), 0, 0.5, 1, 2, 1, 0);
    m.layers = {{1, 1, toCp1252FromUtf8("Räume")}, {2, 0, "Alt"}};
    m.setLayerVisible(2, false);
    return m;
}

// The search runs over several event-loop turns. The cap of 100 turns stops the test from hanging
// if the session never finishes.
void finish(FindBar& bar) {
    for (int i = 0; i < 100 && !bar.session().done(); ++i) {
        QApplication::processEvents();
    }
}

TEST(FindBar, TypingShowsTheFirstHitAndEnterWalksRoundTheRest) {
    const DrawingModel m = drawing();
    FindBar bar;
    bar.setDrawing(&m);
    bar.show();
    QSignalSpy chosen(&bar, &FindBar::hitChosen);
    // Lower-case "raum" still finds both "Raum" texts, elements 0 and 2.
    QTest::keyClicks(bar.patternField(), "raum");
    finish(bar);
    ASSERT_GE(chosen.count(), 1);
    EXPECT_EQ(chosen.last().at(0).value<TextHit>().element, 0u);
    EXPECT_EQ(bar.statusLabel()->text(), QStringLiteral("1 von 2"));
    // Enter moves to the next hit, Shift+Enter to the previous one, and F3 on the bar also moves
    // forward.
    QTest::keyClick(bar.patternField(), Qt::Key_Return);
    EXPECT_EQ(chosen.last().at(0).value<TextHit>().element, 2u);
    EXPECT_EQ(bar.statusLabel()->text(), QStringLiteral("2 von 2"));
    QTest::keyClick(bar.patternField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(chosen.last().at(0).value<TextHit>().element, 0u);
    QTest::keyClick(&bar, Qt::Key_F3);
    EXPECT_EQ(chosen.last().at(0).value<TextHit>().element, 2u);
    // Upper-case "STRASSE" matches "Hauptstraße", which lies on the switched-off layer.
    bar.patternField()->setText(QStringLiteral("STRASSE"));
    finish(bar);
    EXPECT_EQ(chosen.last().at(0).value<TextHit>().element, 1u);
    // A pattern that is only a wildcard is refused with a message instead of listing every text.
    bar.patternField()->setText(QStringLiteral("*"));
    finish(bar);
    EXPECT_TRUE(bar.statusLabel()->text().contains(QStringLiteral("Platzhalter")));
}

TEST(FindBar, TheListGreysHitsOnLayersThatAreOffAndAClickGoesThere) {
    const DrawingModel m = drawing();
    FindBar bar;
    bar.setDrawing(&m);
    bar.show();
    QSignalSpy chosen(&bar, &FindBar::hitChosen);
    // "?" stands for one character, so "r?um" matches both "Raum" texts but not "Hauptstraße".
    bar.patternField()->setText(QStringLiteral("r?um"));
    finish(bar);
    // The list opens from the button labelled "Alle", found by its text.
    for (QPushButton* b : bar.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Alle")) {
            b->click();
        }
    }
    ASSERT_EQ(bar.hitList()->topLevelItemCount(), 2);
    QTreeWidgetItem* hidden = bar.hitList()->topLevelItem(1);
    EXPECT_TRUE(hidden->text(1).contains(QStringLiteral("(aus)")));
    EXPECT_EQ(hidden->text(0), QStringLiteral("Raum 2.15"));
    EXPECT_TRUE(bar.hitList()->topLevelItem(0)->text(1).contains(QStringLiteral("Räume")));
    // Emitting the signal directly stands in for a mouse click on the row.
    emit bar.hitList()->itemClicked(hidden, 0);
    EXPECT_EQ(chosen.last().at(0).value<TextHit>().element, 2u);
    QSignalSpy closed(&bar, &FindBar::closed);
    QTest::keyClick(&bar, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(bar.isVisible());
}

}  // namespace
}  // namespace planora
