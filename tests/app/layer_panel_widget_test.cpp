/*
 * Tests the layer panel: the fixture builds a three-line drawing on layers 3, 1 and 2, shows the
 * panel in a window and drives it with real mouse and key events. A click on a row flips that
 * layer in the panel's own state (`logic().rows()`), and the drawing's element fields change only
 * when "übernehmen" or "alle ausschalten" is pressed, each emitting `layersChanged` once. Escape
 * and "Schließen" close the panel and show the widget it was opened over again. The last test
 * checks the effect end to end by counting pixels of a rendered example drawing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <QImage>
#include <QPainter>

#include <set>

#include "drawing_file.h"
#include "layer_panel_widget.h"
#include "painter_surface.h"
#include "pen_colours.h"
#include "viewer_state.h"

using namespace planora;

namespace {

// Each test gets a fresh model and window, so earlier flips and sorts never leak into the next
// test.
class LayerPanelWidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Room for three elements, one per layer; before any apply their fields read {4, 2, 3}.
        model.store.createElementStore(3);
        model.store.addLine(0, 0, 1, 1, 3, 1, 1);
        model.store.addLine(0, 0, 1, 1, 1, 1, 1);
        model.store.addLine(0, 0, 1, 1, 2, 1, 1);
        // The name bytes are Latin-1, and the list must show them as "Wände".
        model.layers = {{3, 1, "Dach"}, {1, 1, "W\xe4nde"}, {2, 1, "Achsen"}};
        window.resize(600, 400);
        documentList = new QWidget(&window);
        panel = new LayerPanelWidget(model, &window);
        panel->setGeometry(0, 0, LayerPanelWidget::kWidth, 400);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QTreeWidget* list() { return panel->findChild<QTreeWidget*>("layerList"); }
    QPushButton* button(const QString& text) {
        for (QPushButton* b : panel->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    // Clicks at x = 20 in the middle of the row, so each call is a real click on that row rather
    // than a call into the logic.
    void select(int row) {
        QTreeWidgetItem* item = list()->topLevelItem(row);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          QPoint(20, list()->visualItemRect(item).center().y()));
    }
    // The elements' layer fields in store order; a negative field is how an applied "off" shows
    // here, e.g. {-4, 2, 3} after layer 3 goes off.
    std::vector<std::int32_t> fields() const {
        std::vector<std::int32_t> out;
        for (const Element& e : model.store.elements()) {
            out.push_back(e.layerField);
        }
        return out;
    }

    DrawingModel model;
    QWidget window;
    QWidget* documentList = nullptr;
    LayerPanelWidget* panel = nullptr;
};

using V = std::vector<std::int32_t>;

}  // namespace

TEST_F(LayerPanelWidgetTest, SelectingFlipsAndUebernehmenApplies) {
    QSignalSpy changed(panel, &LayerPanelWidget::layersChanged);
    panel->openPanel(documentList);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(documentList->isVisible());
    EXPECT_EQ(panel->width(), 158);
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("   1"));
    EXPECT_EQ(list()->topLevelItem(0)->text(1), QStringLiteral("Wände"));
    EXPECT_EQ(list()->headerItem()->text(1), QStringLiteral("Folienname"));

    // Rows are ordered by layer number, so row 1 is layer 2 and row 2 is layer 3.
    select(1);  // layer 2 off
    select(2);  // layer 3 off
    select(1);  // layer 2 on again
    EXPECT_TRUE(panel->logic().rows()[1].on);
    EXPECT_FALSE(panel->logic().rows()[2].on);
    EXPECT_NE(list()->topLevelItem(2)->icon(0).pixmap(16).toImage(),
              list()->topLevelItem(1)->icon(0).pixmap(16).toImage())
        << "the off picture differs from the on picture";
    // Flips alone leave the drawing and the signal untouched.
    EXPECT_EQ(fields(), (V{4, 2, 3}));
    EXPECT_EQ(changed.count(), 0);

    // Only layer 3 is still off, so only the first element, added on layer 3, is negated.
    button(QStringLiteral("übernehmen"))->click();
    EXPECT_EQ(fields(), (V{-4, 2, 3}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(panel->isOpen());

    // This button applies at once, with no separate "übernehmen".
    button(QStringLiteral("alle ausschalten"))->click();
    EXPECT_EQ(fields(), (V{-4, -2, -3}));
    EXPECT_EQ(changed.count(), 2);

    QSignalSpy closed(panel, &LayerPanelWidget::closed);
    button(QStringLiteral("Schließen"))->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(documentList->isVisible());
}

TEST_F(LayerPanelWidgetTest, EscapeClosesWithoutApplying) {
    QSignalSpy changed(panel, &LayerPanelWidget::layersChanged);
    QSignalSpy closed(panel, &LayerPanelWidget::closed);
    panel->openPanel(documentList);
    select(0);
    select(2);
    // Escape goes to the list, which has focus after the clicks.
    QTest::keyClick(list(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(fields(), (V{4, 2, 3}));
    EXPECT_TRUE(documentList->isVisible());

    // Opening again shows the drawing's state, not the flips that were thrown away.
    panel->openPanel(documentList);
    // Both rows flipped before Escape are on again, so `openPanel` rebuilds the rows from the
    // model.
    EXPECT_TRUE(panel->logic().rows()[0].on);
    EXPECT_TRUE(panel->logic().rows()[2].on);
}

TEST_F(LayerPanelWidgetTest, HeaderClicksSortAndTheSelectionStaysWithItsLayer) {
    panel->openPanel(documentList);
    select(0);  // layer 1 off, selected
    QHeaderView* header = list()->header();
    // Clicks 5 pixels inside the section's left edge, at half the header's height.
    const auto clickHeader = [&](int section) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    // The list starts ascending by number, so the first header click leaves the order as it is.
    clickHeader(0);  // ascending: unchanged
    clickHeader(0);  // descending
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("   3"));
    ASSERT_EQ(list()->selectedItems().size(), 1);
    EXPECT_EQ(list()->selectedItems()[0]->text(0), QStringLiteral("   1"));
    // After the descending sort, row 2 is layer 1, so `logic().rows()` follows the shown order and
    // layer 1 is still off.
    EXPECT_FALSE(panel->logic().rows()[2].on) << "sorting flips nothing";

    clickHeader(1);  // by name, ascending: Achsen, Dach, Wände
    EXPECT_EQ(list()->topLevelItem(0)->text(1), QStringLiteral("Achsen"));
    EXPECT_EQ(list()->topLevelItem(2)->text(1), QStringLiteral("Wände"));

    // In name order, row 1 is Dach (layer 3) and row 2 is Wände (layer 1).
    select(1);  // Dach off
    select(2);  // Wände, off since the first click, on again
    EXPECT_TRUE(panel->logic().rows()[2].on);
    button(QStringLiteral("übernehmen"))->click();
    // Dach off, Wände back on: the same fields as in the first test, reached through a sorted
    // list.
    EXPECT_EQ(fields(), (V{-4, 2, 3}));
}

TEST_F(LayerPanelWidgetTest, ClickOnTheSelectedRowSwitchesItBackAndNoOtherRow) {
    panel->openPanel(documentList);
    // Snapshot of every row's on flag, in shown order.
    const auto states = [this] {
        std::vector<bool> on;
        for (const LayerRow& row : panel->logic().rows()) {
            on.push_back(row.on);
        }
        return on;
    };
    using B = std::vector<bool>;
    // Off and on again with two clicks, then the same on the next row: the first row stays on.
    select(1);
    EXPECT_EQ(states(), (B{true, false, true}));
    select(1);
    EXPECT_EQ(states(), (B{true, true, true}));
    select(2);
    select(2);
    EXPECT_EQ(states(), (B{true, true, true}));
    select(1);
    EXPECT_EQ(states(), (B{true, false, true}));
    const QImage offPicture = list()->topLevelItem(1)->icon(0).pixmap(16).toImage();
    select(1);
    EXPECT_NE(list()->topLevelItem(1)->icon(0).pixmap(16).toImage(), offPicture);

    // A double click is two clicks.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                       QPoint(20, list()->visualItemRect(list()->topLevelItem(0)).center().y()));
    // Two clicks on row 0 flip it off and on, leaving every row on.
    EXPECT_EQ(states(), (B{true, true, true}));

    // Keys move the selection without switching; the space bar switches the current row.
    list()->setFocus();
    // Down moves from row 0 (current after the double click) to row 1.
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(states(), (B{true, true, true}));
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(states(), (B{true, false, true}));
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(states(), (B{true, true, true}));
}

// Compares rendered pixels before and after switching off "Wände" through the panel.
TEST(LayerPanelOnAnExample, SwitchingALayerOffRemovesItsColourFromTheDrawing) {
    ViewerState state;
    ASSERT_NE(loadDrawing(state.drawing, PLANORA_EXAMPLES_DIR "/haus-2500.akt"), 0);
    // Applies the layer flags read from the file before any colours are counted.
    applyLayerFlags(state.drawing);
    // Pens 1 to 8 on the colours 1 to 8.
    applyPenTable(state.renderer, PenNumbers{1, 2, 3, 4, 5, 6, 7, 8});

    // The colours that only layer 1 ("Wände") draws in.
    std::set<std::uint32_t> wallColours;
    // Colours of the other visible layers; removing them below leaves only colours unique to layer
    // 1.
    std::set<std::uint32_t> otherColours;
    for (const Element& e : state.drawing.store.elements()) {
        if (e.visible()) {
            (e.layer() == 1 ? wallColours : otherColours)
                .insert(state.renderer.penColour(e.penField));
        }
    }
    for (std::uint32_t c : otherColours) {
        wallColours.erase(c);
    }
    // Without at least one such colour, the final pixel count of 0 would prove nothing.
    ASSERT_FALSE(wallColours.empty());

    // Each render zooms to the whole drawing again on a black 400 × 300 image, so the two renders
    // are compared at the same view.
    const auto render = [&state] {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::black);
        state.view.zoomAll(400, 300, state.drawing.store);
        QPainter painter(&image);
        {
            // The inner scope ends the surface before the image is returned.
            PainterSurface surface(painter, 400, 300);
            state.renderer.renderDrawing(surface, state.view, state.drawing);
        }
        return image;
    };
    // Counts the pixels whose colour is in the given set.
    const auto countColours = [](const QImage& image, const std::set<std::uint32_t>& colours) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Packs red into the low byte, green above it and blue above that, the form the
                // test compares with `penColour` values.
                const std::uint32_t ref = static_cast<std::uint32_t>(c.red()) |
                                          (static_cast<std::uint32_t>(c.green()) << 8) |
                                          (static_cast<std::uint32_t>(c.blue()) << 16);
                n += colours.count(ref) != 0;
            }
        }
        return n;
    };
    // More than 100 pixels means the walls' colours clearly show before the change.
    EXPECT_GT(countColours(render(), wallColours), 100);

    QWidget window;
    window.resize(600, 400);
    LayerPanelWidget panel(state.drawing, &window);
    panel.setGeometry(0, 0, LayerPanelWidget::kWidth, 400);
    window.show();
    // No document list is given to hide here.
    panel.openPanel(nullptr);
    auto* list = panel.findChild<QTreeWidget*>("layerList");
    ASSERT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Wände"));
    // Row 0 is Wände, as asserted just above, so this click switches layer 1 off.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(20, list->visualItemRect(list->topLevelItem(0)).center().y()));
    for (QPushButton* b : panel.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("übernehmen")) {
            b->click();
        }
    }
    // One fewer visible layer than the file had.
    EXPECT_EQ(state.drawing.visibleLayerCount(), 6u) << "7 was off in the file, 1 now";
    // With layer 1 off, none of its own colours are left anywhere in the image.
    EXPECT_EQ(countColours(render(), wallColours), 0);
}
