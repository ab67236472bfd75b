/*
 * Checks the menu tables behind command_ids.h. Every command item, including those in nested
 * submenus, must have a routed feature, a non-empty text and an id used once within its menu. The
 * measuring menu must keep its order, its greyed off item and its radio groups. MeasureModeMarks
 * must check one measuring mode at a time, and the off item must clear them all. The added menus
 * must give each command its own accelerator letter. collectCommands flattens a menu tree for the
 * first two checks.
 */
#include <gtest/gtest.h>

#include <QString>
#include <set>
#include <string>

#include "command_ids.h"

using namespace planora;

namespace {

// Depth-first, so a submenu's commands take the submenu's place in the order; items of any other
// kind add nothing.
void collectCommands(std::span<const MenuItem> items, std::vector<const MenuItem*>& out) {
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::Submenu) {
            collectCommands(item.submenu, out);
        } else if (item.kind == MenuItem::Kind::Command) {
            out.push_back(&item);
        }
    }
}

}  // namespace

TEST(CommandTable, EveryMenuCommandIsRoutedAndAppearsOncePerMenu) {
    std::vector<std::span<const Menu>> all{mainMenu(), contextMenus()};
    for (auto menus : all) {
        for (const Menu& menu : menus) {
            std::vector<const MenuItem*> commands;
            collectCommands(menu.items, commands);
            std::set<int> ids;
            for (const MenuItem* item : commands) {
                EXPECT_TRUE(commandFeature(item->id)) << item->id;
                // insert's second is false for an id seen before in this menu or its submenus; ids
                // is fresh per menu, so one id may appear in two menus.
                EXPECT_TRUE(ids.insert(item->id).second) << menu.title << " " << item->id;
                EXPECT_FALSE(menuText(*item).isEmpty());
            }
        }
    }
    // An id outside the table is not routed.
    EXPECT_FALSE(commandFeature(12345));
}

TEST(CommandTable, MeasuringMenuStartsWithItsOffItemGreyedAndRadioGroups) {
    const Menu& measure = mainMenu()[4];
    EXPECT_EQ(QString::fromUtf8(measure.title), QStringLiteral("&Messen"));
    EXPECT_EQ(measure.items[0].id, CmdMeasureOff);
    EXPECT_TRUE(measure.items[0].greyed);
    EXPECT_EQ(menuText(measure.items[0]), QStringLiteral("Meßmodus abschalten"));
    std::vector<const MenuItem*> commands;
    collectCommands(measure.items, commands);
    for (const MenuItem* item : commands) {
        // radio must be set exactly on the items whose id belongs to a radio group;
        // radioGroupFirst gives 0 for none.
        EXPECT_EQ(item->radio, radioGroupFirst(item->id) != 0) << item->id;
    }
    EXPECT_EQ(radioGroupFirst(CmdScaleFirst + 14), CmdScaleFirst);
    // The decimals group starts with CmdDecimals3, so asking for CmdDecimals0 gives CmdDecimals3.
    EXPECT_EQ(radioGroupFirst(CmdDecimals0), CmdDecimals3);
    EXPECT_EQ(radioGroupFirst(513), 0);
}

TEST(MeasureModeMarks, ModesCheckThemselvesAndTheOffItemClearsAll) {
    MeasureModeMarks marks;
    EXPECT_FALSE(marks.offEnabled);
    marks.mark(CmdShowTexts);
    EXPECT_TRUE(marks.isChecked(CmdShowTexts));
    EXPECT_TRUE(marks.offEnabled);
    marks.mark(CmdSnapCentre);
    EXPECT_TRUE(marks.isChecked(CmdSnapCentre));
    EXPECT_FALSE(marks.isChecked(CmdShowTexts));
    marks.mark(CmdZoomAll);  // not a measuring mode
    EXPECT_TRUE(marks.isChecked(CmdSnapCentre));
    marks.mark(CmdMeasureOff);
    // The measuring modes are taken as the ids from CmdSnapEndPoint through CmdShowTexts.
    for (int id = CmdSnapEndPoint; id <= CmdShowTexts; ++id) {
        EXPECT_FALSE(marks.isChecked(id));
    }
    EXPECT_FALSE(marks.offEnabled);
}

// Two items of one menu with the same "&" letter make the key cycle between them instead of
// choosing one (the menus that come after the design's are ours to keep apart).
TEST(CommandTable, AddedMenusGiveTwoItemsTheSameAcceleratorKey) {
    for (const Menu& menu : mainMenu()) {
        const std::string title = menu.title;
        if (title != "&Werkzeuge" && title != "&Katalog") {
            continue;
        }
        std::set<QChar> keys;
        for (const MenuItem& item : menu.items) {
            if (item.kind != MenuItem::Kind::Command) {
                continue;
            }
            const QString text = QString::fromUtf8(item.text);
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            ASSERT_GE(amp, 0) << item.text;
            // The letter after the first '&', lower-cased so "&A" and "&a" clash; the assertion
            // above stops the test for an item with no '&'.
            EXPECT_TRUE(keys.insert(text.at(amp + 1).toLower()).second) << title << ": " << item.text;
        }
    }
}
