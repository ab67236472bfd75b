// The main window's menus: built from the tables of command_ids.cpp, each item routed and
// enabled by its row of the command table; the recent files in "&Datei" and the scales of the
// drawing in "&Messen" are rebuilt as they change.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "main_window.h"
#include "status_texts.h"

namespace planora {

void MainWindow::buildMenus() {
    for (const Menu& m : mainMenu()) {
        QMenu* qm = menuBar()->addMenu(QString::fromUtf8(m.title));
        menus_[QString::fromUtf8(m.title)] = qm;
        addMenuItems(qm, m.items);
    }
    // menus_.at throws if mainMenu() has no menu with either title, so both titles must be present
    // in the tables.
    fileMenu_ = menus_.at(QStringLiteral("&Datei"));
    measureMenu_ = menus_.at(QStringLiteral("&Messen"));

    // The graphics window's context menu "drittes" and the frame's "zweites" (shown for a right
    // click anywhere else in the window): their own actions, routed the same way.
    graphicsContextMenu_ = buildContextMenu("drittes");
    // Each context menu gets its own actions from makeCommandAction, which are not stored in
    // actions_. Their enabled state comes only from refreshCommandStates when the menu is about to
    // show.
    frameContextMenu_ = buildContextMenu("zweites");
    listContextMenu_ = buildContextMenu("erstes");
}

QMenu* MainWindow::buildContextMenu(const char* title) {
    auto* menu = new QMenu(this);
    // Enabled states are recomputed each time this menu is about to show.
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::refreshCommandStates);
    // An unknown title yields an empty menu.
    if (const Menu* popup = contextMenu(title)) {
        for (const MenuItem& item : popup->items) {
            if (item.kind == MenuItem::Kind::Separator) {
                menu->addSeparator();
                continue;
            }
            QAction* a = makeCommandAction(menuText(item), item.id, menu);
            a->setData(item.id);
            // The keys that makeCommandAction set are removed again, so no key is bound twice,
            // here and in the main menu.
            a->setShortcuts({});  // the keys belong to the main menu's items
            menu->addAction(a);
        }
    }
    return menu;
}

void MainWindow::addMenuItems(QMenu* menu, std::span<const MenuItem> items) {
    // Every menu, submenus included, recomputes enabled states each time it is about to show.
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::refreshCommandStates);
    // Radio groups are local to one call: items at the same menu level share a group when
    // radioGroupFirst gives the same id.
    std::map<int, QActionGroup*> groups;
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        if (item.kind == MenuItem::Kind::Submenu) {
            QMenu* sub = menu->addMenu(menuText(item));
            // Submenus are recorded by their text as well, so menu(title) finds them.
            menus_[menuText(item)] = sub;
            addMenuItems(sub, item.submenu);
            continue;
        }
        const int id = item.id;
        QAction* a = makeCommandAction(menuText(item), id, menu);
        a->setData(id);
        if (item.radio) {
            a->setCheckable(true);
            // This is a reference into the map, so a group created here is stored in place for the
            // following items of the same group.
            QActionGroup*& group = groups[radioGroupFirst(id)];
            if (!group) {
                group = new QActionGroup(menu);
                group->setExclusive(true);
            }
            group->addAction(a);
        } else if (id >= CmdSnapEndPoint && id <= CmdShowTexts) {
            a->setCheckable(true);  // carries the measuring mode's mark
        }
        menu->addAction(a);
        // Only main-menu items are stored; a later item with the same id replaces the earlier
        // entry.
        actions_[id] = a;
    }
}

QAction* MainWindow::commandAction(int id) const {
    const auto it = actions_.find(id);
    // nullptr for an id without an item, for example the scale ids before buildScaleMenu has run.
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* MainWindow::menu(const QString& title) const {
    const auto it = menus_.find(title);
    return it == menus_.end() ? nullptr : it->second;
}

void MainWindow::setUpMeasureMenu() {
    auto* separator = new QAction(measureMenu_);
    separator->setSeparator(true);
    measureMenu_->insertAction(commandAction(CmdShowTexts), separator);
    // The separator is recorded under CmdScaleSeparator so that removeScaleMenu can take it out
    // later.
    actions_[CmdScaleSeparator] = separator;
    // The default unit and decimals are chosen through executeCommand, which checks the radio item
    // and also informs the measuring session.
    executeCommand(CmdUnitMetre);
    executeCommand(CmdDecimals3);
}

void MainWindow::chooseRadioItem(int id) {
    QAction* chosen = commandAction(id);
    if (!chosen) {
        return;
    }
    // Walk the group from its first identifier until an identifier has no item.
    for (int other = radioGroupFirst(id); other > 0; ++other) {
        QAction* a = commandAction(other);
        if (!a) {
            break;
        }
        a->setChecked(false);
    }
    chosen->setChecked(true);
}

void MainWindow::markMeasureMode(int command) {
    measureMarks_.mark(command);
    for (int id = CmdSnapEndPoint; id <= CmdShowTexts; ++id) {
        if (QAction* a = commandAction(id)) {
            a->setChecked(measureMarks_.isChecked(id));
        }
    }
    refreshCommandStates();
}

void MainWindow::removeScaleMenu() {
    for (int id : {int(CmdScaleSeparator), int(CmdScaleSubmenu)}) {
        if (QAction* a = commandAction(id)) {
            measureMenu_->removeAction(a);
            actions_.erase(id);
            // Only the separator is deleted here; the submenu's action belongs to scaleMenu_ and
            // goes when that menu is deleted below.
            if (id == CmdScaleSeparator) {
                delete a;
            }
        }
    }
    // All scale ids are dropped from actions_, because their actions are owned by the menu deleted
    // next.
    for (int id = CmdScaleFirst; id <= CmdScaleLast; ++id) {
        actions_.erase(id);
    }
    delete scaleMenu_;  // its entries go with it
    scaleMenu_ = nullptr;
}

void MainWindow::buildScaleMenu() {
    const std::vector<int> scales = scaleMenuDenominators(state_.drawing.scales);
    if (scales.empty()) {
        // With no denominators the old menu is kept; it is removed only once a new one is built.
        return;  // the previous menu stays
    }
    removeScaleMenu();
    auto* separator = new QAction(measureMenu_);
    separator->setSeparator(true);
    measureMenu_->insertAction(commandAction(CmdShowTexts), separator);
    actions_[CmdScaleSeparator] = separator;

    scaleMenu_ = new QMenu(QString::fromUtf8(kScaleMenuCaption), measureMenu_);
    connect(scaleMenu_, &QMenu::aboutToShow, this, &MainWindow::refreshCommandStates);
    auto* group = new QActionGroup(scaleMenu_);
    for (std::size_t i = 0; i < scales.size(); ++i) {
        const int id = CmdScaleFirst + static_cast<int>(i);
        QAction* a = makeCommandAction(scaleMenuText(scales[i]), id, scaleMenu_);
        a->setData(scales[i]);
        a->setCheckable(true);
        group->addAction(a);
        scaleMenu_->addAction(a);
        actions_[id] = a;
    }
    // The submenu is inserted before the separator, which sits before the CmdShowTexts item.
    measureMenu_->insertMenu(separator, scaleMenu_);
    actions_[CmdScaleSubmenu] = scaleMenu_->menuAction();
    menus_[QString::fromUtf8(kScaleMenuCaption)] = scaleMenu_;
    // The first scale is chosen at once, so scaleDenominator_ and the measuring session follow the
    // new drawing.
    executeCommand(CmdScaleFirst);
}

void MainWindow::removeRecentItems() {
    // The recent entries and both separators share one id range, ending with
    // CmdRecentSeparatorAfter; each action found is removed and deleted.
    for (int id = CmdRecentFirst; id <= CmdRecentSeparatorAfter; ++id) {
        if (QAction* a = commandAction(id)) {
            fileMenu_->removeAction(a);
            actions_.erase(id);
            delete a;
        }
    }
}

void MainWindow::buildRecentMenu() {
    removeRecentItems();
    QAction* exitAction = commandAction(CmdExit);
    auto* before = new QAction(fileMenu_);
    before->setSeparator(true);
    // Everything is inserted before Exit, so the order is: separator, recent entries, separator,
    // Exit.
    fileMenu_->insertAction(exitAction, before);
    actions_[CmdRecentSeparatorBefore] = before;
    const auto items = recent_.buildRecentMenu();
    for (const RecentMenuItem& item : items) {
        QAction* a = makeCommandAction(item.text, item.id, fileMenu_);
        a->setData(item.id);
        fileMenu_->insertAction(exitAction, a);
        actions_[item.id] = a;
    }
    // The second separator is added only when there are entries, so an empty list leaves one
    // separator before Exit.
    if (!items.empty()) {
        auto* after = new QAction(fileMenu_);
        after->setSeparator(true);
        fileMenu_->insertAction(exitAction, after);
        actions_[CmdRecentSeparatorAfter] = after;
    }
}

}  // namespace planora
