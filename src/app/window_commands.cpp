// The main window's commands as one table: each row names the identifiers it serves, what they
// do, when their menu items can be chosen and the keys that choose them. The menus come from the
// tables in command_ids.cpp; every item of them, and every key, runs through executeCommand().
#include <QAction>
#include <QMenu>

#include "clipboard_copy.h"
#include "colour_dialog.h"
#include "document_list_widget.h"
#include "general_options_dialog.h"
#include "graphics_window.h"
#include "layer_panel_widget.h"
#include "local_file_names.h"
#include "logo_window.h"
#include "main_window.h"
#include "status_texts.h"

namespace planora {

namespace {

// kNoKey is an empty key combination that fills the unused slot of a row's two key slots;
// makeCommandAction skips it, so {} or {key, kNoKey} gives no shortcut or one.
constexpr QKeyCombination kNoKey{};
// Ctrl plus one key, as used in the keys column of the table; it is constexpr so the table can be
// built at compile time.
constexpr QKeyCombination ctrl(Qt::Key key) {
    return QKeyCombination(Qt::ControlModifier, key);
}

// The property of a menu item that holds its command.
constexpr char kCommandProperty[] = "planoraCommand";

}  // namespace

// clang-format off
const MainWindow::CommandRow MainWindow::kCommandRows[] = {
    {CmdShowMainWindow, CmdShowMainWindow, [](MainWindow& w, int) { w.showMainWindow(); },
     nullptr, false, {}},
    {CmdOpenCommandLineFiles, CmdOpenCommandLineFiles,
     [](MainWindow& w, int) { w.openCommandLineFiles(); }, nullptr, true, {}},
    {CmdOpen, CmdOpen, [](MainWindow& w, int) { w.showOpenDialog(); }, nullptr, true,
     {ctrl(Qt::Key_O), kNoKey}},
    {CmdRecentFirst, CmdRecentLast, [](MainWindow& w, int id) { w.openRecentFile(id); }, nullptr,
     true, {}},
    {CmdNew, CmdNew, [](MainWindow& w, int) { w.newList(); }, nullptr, false, {}},
    {CmdSave, CmdSave, [](MainWindow& w, int) { w.saveList(); }, nullptr, false, {}},
    {CmdCompactThumbnails, CmdCompactThumbnails,
     [](MainWindow& w, int) {
         // The list's data is compacted first and the widget is rebuilt afterwards, so the widget
         // reflects the compacted list.
         w.documentList_->list().compactThumbnails();
         w.documentList_->rebuild();
     },
     nullptr, false, {}},
    {CmdListDelete, CmdListDelete, [](MainWindow& w, int) { w.documentList_->removeCurrent(); },
     nullptr, false, {}},
    {CmdListInformation, CmdListInformation, [](MainWindow& w, int) { w.showListInformation(); },
     nullptr, false, {}},
    {CmdListShow, CmdListShow, [](MainWindow& w, int) { w.showCurrentListEntry(); }, nullptr,
     true, {}},
    {CmdListRefresh, CmdListRefresh, [](MainWindow& w, int) { w.refreshListEntry(); }, nullptr,
     true, {}},
    // Only for a drawing that came out of a zip file.
    {CmdListUnzip, CmdListUnzip, [](MainWindow& w, int) { w.copyListEntryOut(); },
     [](const MainWindow& w) { return w.currentEntryFromZip(); }, true, {}},
    {CmdInfo, CmdInfo, [](MainWindow& w, int) { w.showAboutBox(); }, nullptr, false, {}},
    {CmdExit, CmdExit, [](MainWindow& w, int) { w.close(); }, nullptr, false,
     {ctrl(Qt::Key_Q), kNoKey}},
    {CmdZoomAll, CmdZoomAll, [](MainWindow& w, int) { w.graphics_->zoomAll(); }, nullptr, false,
     {QKeyCombination(Qt::Key_Home), ctrl(Qt::Key_0)}},
    {CmdZoomWindow, CmdZoomWindow, [](MainWindow& w, int) { w.graphics_->startZoomWindow(); },
     nullptr, false, {}},
    {CmdZoomPrevious, CmdZoomPrevious, [](MainWindow& w, int) { w.graphics_->zoomPrevious(); },
     nullptr, false, {QKeyCombination(Qt::Key_Backspace), kNoKey}},
    {CmdRedraw, CmdRedraw, [](MainWindow& w, int) { w.graphics_->redraw(); }, nullptr, false, {}},
    {CmdPrintDialog, CmdPrintDialog, [](MainWindow& w, int) { w.printWithDialogCommand(); },
     nullptr, false, {ctrl(Qt::Key_P), kNoKey}},
    {CmdPrintDefault, CmdPrintDefault, [](MainWindow& w, int) { w.printToDefaultCommand(); },
     nullptr, false, {}},
    {CmdExport, CmdExport, [](MainWindow& w, int) { w.exportDrawing(); }, nullptr, false, {}},
    {CmdFind, CmdFind, [](MainWindow& w, int) { w.openFindBar(); },
     [](const MainWindow& w) { return w.state_.drawing.loaded; }, false,
     {ctrl(Qt::Key_F), kNoKey}},
    {CmdProperties, CmdProperties, [](MainWindow& w, int) { w.startInspecting(); },
     [](const MainWindow& w) { return w.state_.drawing.loaded; }, false, {}},
    {CmdMeasureAngle, CmdMeasureLength, [](MainWindow& w, int id) { w.startMeasureTool(id); },
     [](const MainWindow& w) { return w.state_.drawing.loaded; }, false, {}},
    {CmdMeasureCopy, CmdMeasureCopy, [](MainWindow& w, int) { w.copyMeasurements(); },
     [](const MainWindow& w) { return !w.measureTool_.labels().empty(); }, false, {}},
    {CmdMeasureClear, CmdMeasureClear, [](MainWindow& w, int) { w.clearMeasurements(); },
     nullptr, false, {}},
    {CmdRooms, CmdRooms, [](MainWindow& w, int) { w.showRooms(); },
     [](const MainWindow& w) { return w.state_.drawing.loaded; }, false, {}},
    {CmdMeasureAngleOfLines, CmdMeasureAngleOfLines,
     [](MainWindow& w, int id) { w.startMeasureTool(id); },
     [](const MainWindow& w) { return w.state_.drawing.loaded; }, false, {}},
    {CmdToolSnapEndPoint, CmdToolSnapNearest, [](MainWindow& w, int id) { w.toggleSnap(id); },
     nullptr, false, {}},
    {CmdPrintToScale, CmdPrintToScale, [](MainWindow& w, int) { w.openPrintPreview(); },
     [](const MainWindow& w) { return w.state_.drawing.loaded; }, true,
     {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P), kNoKey}},
    {CmdCatalogIndex, CmdCatalogIndex, [](MainWindow& w, int) { w.indexCatalogFolder(); },
     nullptr, false, {}},
    {CmdCatalogSearch, CmdCatalogSearch, [](MainWindow& w, int) { w.openCatalogSearch(); },
     nullptr, false,
     {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F), kNoKey}},
    // Two drawings selected in the list, or the drawing shown against a file.
    {CmdCompare, CmdCompare, [](MainWindow& w, int) { w.compareWith(); },
     [](const MainWindow& w) {
         // Either case enables the item: a drawing is shown, or exactly two list entries are
         // selected. With no drawing loaded, one or three selected entries keep it grey.
         return w.state_.drawing.loaded || w.documentList_->selectedEntryIndexes().size() == 2;
     },
     false, {}},
    {CmdCopyToClipboard, CmdCopyToClipboard,
     [](MainWindow& w, int) {
         // The copy is made from the shared state with the graphics window's current width and
         // height in pixels.
         copyToClipboard(w.state_, w.graphics_->width(), w.graphics_->height());
     },
     nullptr, false, {ctrl(Qt::Key_C), kNoKey}},
    {CmdEditWithDrawingProgram, CmdEditWithDrawingProgram,
     [](MainWindow& w, int) { w.editWithDrawingProgram(); }, nullptr, false, {}},
    {CmdSetMeasureMode, CmdSetMeasureMode, [](MainWindow&, int) {}, nullptr, false, {}},
    {CmdGeneralOptions, CmdGeneralOptions, [](MainWindow& w, int) { w.showGeneralOptions(); },
     nullptr, false, {}},
    {CmdPenColours, CmdPenColours, [](MainWindow& w, int id) { w.editColours(id); }, nullptr,
     false, {}},
    {CmdBackgroundColour, CmdBackgroundColour, [](MainWindow& w, int id) { w.editColours(id); },
     nullptr, false, {}},
    {CmdLayers, CmdLayers, [](MainWindow& w, int) { w.openLayerPanel(); }, nullptr, false, {}},
    {CmdMeasureOff, CmdMeasureOff, [](MainWindow& w, int) { w.endMeasuring(); },
     [](const MainWindow& w) { return w.measureMarks_.offEnabled; }, false, {}},
    // The four snapping commands measure alike; the mark shows which was chosen.
    {CmdSnapEndPoint, CmdSnapIntersection, [](MainWindow& w, int id) { w.startMeasuringMode(id); },
     nullptr, false, {}},
    {CmdShowTexts, CmdShowTexts, [](MainWindow& w, int id) { w.startMeasuringMode(id); }, nullptr,
     false, {}},
    {CmdUnitMetre, CmdUnitMillimetre, [](MainWindow& w, int id) { w.chooseUnit(id); }, nullptr,
     false, {}},
    {CmdDecimals3, CmdDecimals0, [](MainWindow& w, int id) { w.chooseDecimals(id); }, nullptr,
     false, {}},
    {CmdScaleFirst, CmdScaleLast, [](MainWindow& w, int id) { w.chooseScale(id); }, nullptr, false,
     {}},
};
// clang-format on

const MainWindow::CommandRow* MainWindow::commandRow(int id) {
    // Rows are searched in table order, and the first row whose range [first, last] holds id wins.
    // A row with first == last serves one identifier. A range row serves all of its range: every
    // id from CmdRecentFirst to CmdRecentLast reaches openRecentFile with its own value.
    // Overlapping ranges would let the earlier row shadow the later one.
    for (const CommandRow& row : kCommandRows) {
        if (id >= row.first && id <= row.last) {
            return &row;
        }
    }
    // No row covers the identifier; both callers then treat it as no command at all.
    return nullptr;
}

void MainWindow::executeCommand(int id) {
    // Running a command needs both a row and a feature for the identifier, and the feature must be
    // available.
    const CommandRow* row = commandRow(id);
    const auto feature = commandFeature(id);
    if (!row || !feature || !featureAvailable(*feature)) {
        return;  // unknown identifiers, and commands of areas that are not built
    }
    // Rows with the intake flag are refused while loading_ is set. These are the file opening,
    // recent file, list show, list refresh, unzip and print-to-scale commands. Other commands,
    // such as zooming, still run during a load.
    if (loading_ && row->intake) {
        return;  // one load at a time; the menu items are greyed meanwhile
    }
    // The row's enabled test is not applied here; it only greys items through commandEnabled. The
    // exact id is passed on, so range rows know which member of their range was chosen.
    row->run(*this, id);
}

// The same checks as executeCommand, in the same order, so a greyed item and a refused command
// agree.
bool MainWindow::commandEnabled(int id) const {
    const CommandRow* row = commandRow(id);
    const auto feature = commandFeature(id);
    if (!row || !feature || !featureAvailable(*feature)) {
        return false;
    }
    if (row->intake && loading_) {
        return false;
    }
    // A row without an enabled function (nullptr) counts as enabled whenever the checks above
    // pass.
    return !row->enabled || row->enabled(*this);
}

QAction* MainWindow::makeCommandAction(const QString& text, int id, QObject* parent) {
    auto* a = new QAction(text, parent);
    // The identifier is kept as a property so that refreshCommandStates can find every command
    // item in every menu, including context-menu items that are not in actions_.
    a->setProperty(kCommandProperty, id);
    if (const CommandRow* row = commandRow(id)) {
        QList<QKeySequence> keys;
        // Each row has two key slots and the kNoKey slots are dropped. CmdZoomAll gets both Home
        // and Ctrl+0; CmdExit gets only Ctrl+Q.
        for (const QKeyCombination& key : row->keys) {
            if (key != kNoKey) {
                keys << QKeySequence(key);
            }
        }
        a->setShortcuts(keys);  // shown beside the item; the text stays as it is
    }
    // This is only the initial enabled state; later changes appear once refreshCommandStates runs.
    a->setEnabled(commandEnabled(id));
    // The id is captured by value, so every action, in whatever menu it sits, goes through the
    // same checks of executeCommand.
    connect(a, &QAction::triggered, this, [this, id] { executeCommand(id); });
    return a;
}

void MainWindow::refreshCommandStates() {
    // Drops are refused while loading_ or shutDown_ is set, in line with the intake rule for
    // opening files.
    setAcceptDrops(!loading_ && !shutDown_);
    // Every QMenu below the window is walked: main menus, submenus and context menus. Actions
    // without the command property, such as the separators built in window_menus.cpp, are left
    // alone.
    for (QMenu* menu : findChildren<QMenu*>()) {
        for (QAction* a : menu->actions()) {
            const QVariant id = a->property(kCommandProperty);
            if (id.isValid()) {
                a->setEnabled(commandEnabled(id.toInt()));
            }
        }
    }
}

// ---- The commands ----

void MainWindow::showMainWindow() {
    show();
    raise();
    activateWindow();
    // The logo is shown only when a logo window exists; the window itself is shown, raised and
    // activated in any case.
    if (logo_) {
        logo_->showLogo();
    }
}

void MainWindow::newList() {
    // The list's data is cleared first and the widget is then rebuilt from the empty list.
    documentList_->list().clear();
    documentList_->rebuild();
    // What part 0 said belonged to the list just emptied.
    setStatusText(StatusMessagePart, QString());
}

void MainWindow::showCurrentListEntry() {
    // Only a non-negative current index is shown; a negative one leaves the command without
    // effect.
    if (documentList_->currentEntryIndex() >= 0) {
        showListEntry(documentList_->currentEntryIndex());
    }
}

void MainWindow::openRecentFile(int id) {
    // recentPath gives nothing for an id without a remembered file, and the command then does
    // nothing.
    if (const auto path = recent_.recentPath(id)) {
        // A positive result from openFile leads to explainRejectedFiles(1), for the one file this
        // command asked to open.
        if (openFile(*path, false, true) > 0) {
            explainRejectedFiles(1);
        }
    }
}

void MainWindow::chooseScale(int id) {
    // Only a scale id with an existing item is handled. The item's data holds the denominator
    // stored by buildScaleMenu: data 50 sets scaleDenominator_ to 50. That value reaches the
    // measuring session here and the print preview later.
    if (QAction* a = commandAction(id)) {
        chooseRadioItem(id);
        scaleDenominator_ = a->data().toInt();
        graphics_->measureSession().setScaleFactor(scaleDenominator_);
    }
}

void MainWindow::chooseUnit(int id) {
    // The factors are indexed by the offset from CmdUnitMetre, so the three unit ids must be
    // consecutive in this order. CmdUnitMetre gives 0.01, the next id gives 1.0 and
    // CmdUnitMillimetre gives 10.0. Only that range is routed here by the table.
    static constexpr double kFactors[] = {0.01, 1.0, 10.0};
    chooseRadioItem(id);
    unitFactor_ = kFactors[id - CmdUnitMetre];
    graphics_->measureSession().setUnitFactor(unitFactor_);
}

void MainWindow::chooseDecimals(int id) {
    chooseRadioItem(id);
    // The count goes down from CmdDecimals3: that id gives 3, the next one 2, and CmdDecimals0,
    // three ids on, gives 0. This needs the four ids to be consecutive.
    decimals_ = 3 - (id - CmdDecimals3);
    graphics_->measureSession().setDecimals(decimals_);
}

void MainWindow::endMeasuring() {
    graphics_->endMeasuring();  // also empties and hides the tooltip
    // Marking CmdMeasureOff updates the marks of the measuring items and refreshes every command's
    // enabled state.
    markMeasureMode(CmdMeasureOff);
    // A measured value or "Text: [...]" left in part 0 belongs to the mode just ended.
    if (!measureStatusText_.isEmpty() && statusText(StatusMessagePart) == measureStatusText_) {
        // Part 0 is cleared only while it still shows the text the mode left there, so a message
        // written since by another command survives.
        setStatusText(StatusMessagePart, QString());
    }
    // It is cleared in any case, so the next mode starts without an old text to compare against.
    measureStatusText_.clear();
}

void MainWindow::startMeasuringMode(int id) {
    // CmdShowTexts starts showing texts. Each of the four snap ids starts the same measuring, and
    // only markMeasureMode records which one was chosen.
    if (id == CmdShowTexts) {
        graphics_->startShowingTexts();
    } else {
        graphics_->startMeasuring();
    }
    markMeasureMode(id);
}

void MainWindow::editColours(int id) {
    // Both editors report whether anything changed, and coloursChanged runs only then.
    const bool changed = id == CmdPenColours
                             ? editPenColours(state_, settings_, colourHooks_)
                             : editBackgroundColour(state_, settings_, colourHooks_);
    if (changed) {
        coloursChanged();
    }
}

void MainWindow::openLayerPanel() {
    // The panel takes the document list's rectangle, the same one layoutChildren gives it, before
    // it opens over that column.
    layerPanel_->setGeometry(documentListRect());
    layerPanel_->openPanel(documentList_);
}

void MainWindow::printWithDialogCommand() {
    // Printing works on the shared state with the graphics window's pixel size, and the graphics
    // window is redrawn once it returns.
    printWithDialog(state_, graphics_->width(), graphics_->height(), this, printHooks_);
    graphics_->redraw();
}

void MainWindow::printToDefaultCommand() {
    // The same as printWithDialogCommand, but without a dialog; here too the window is redrawn
    // afterwards.
    printToDefaultPrinter(state_, graphics_->width(), graphics_->height(), printHooks_);
    graphics_->redraw();
}

void MainWindow::exportDrawing() {
    // A copy of the stored hooks is adjusted, so exportHooks_ itself is left unchanged.
    ExportHooks hooks = exportHooks_;
    // A message function already given is kept; only a missing one falls back to showMessage.
    if (!hooks.message) {
        hooks.message = [this](QMessageBox::Icon icon, const QString& caption,
                               const QString& text) { showMessage(icon, caption, text); };
    }
    // confirmTarget is always replaced, so each target the dialog accepts goes through
    // confirmOutputTarget.
    hooks.confirmTarget = [this](const QString& path) { return confirmOutputTarget(path); };
    // The dialog starts in the export's remembered folder. Only when exportWithDialog returns a
    // path is its folder remembered, so an export that returns nothing leaves the setting as it
    // was.
    if (const auto written =
            exportWithDialog(state_, this, outputStartFolder(OutputKind::Export), hooks,
                             scaleDenominator_)) {
        outputFolders_.remember(OutputKind::Export, *written);
    }
}

void MainWindow::editWithDrawingProgram() {
    // The drawing's path is kept as local bytes and is converted to a QString for the program
    // call.
    const QString drawing = fileNameFromLocal(
        QByteArray::fromStdString(state_.drawing.currentDrawingPath));
    // startDrawingProgram returns a reason only when it gives one, and that reason is shown as a
    // warning.
    if (const auto why = startDrawingProgram(drawingProgramOpenCommand(), drawing)) {
        showMessage(QMessageBox::Warning, QString::fromUtf8(kDrawingProgramCaption), *why);
    }
}

void MainWindow::showGeneralOptions() {
    const XdgPlaces places = XdgPlaces::fromEnvironment();
    bool printToChecked = false;
    // Without a drawing type name, print-to counts as not found. With one, the box starts checked
    // only when print-to is registered; if it is not registered, printToFound_ keeps its earlier
    // value.
    if (!drawingTypeName(places)) {
        printToFound_ = false;
    } else if (isPrintToRegistered(places)) {
        printToChecked = true;
        printToFound_ = true;
    }
    GeneralOptionsDialog dialog(settings_.titleMode(), printToChecked, this);
    dialog.setViewColours(graphics_->viewColours());
    prepareCatalogOption(dialog);
    // optionsRunner_ runs the dialog; a false result returns before anything is taken, so every
    // setting stays as it was.
    if (!optionsRunner_(dialog)) {
        return;
    }
    takeCatalogOption(dialog);
    // The chosen view colours are saved in the settings and applied to the graphics window at
    // once.
    settings_.setViewColours(dialog.chosenViewColours());
    graphics_->setViewColours(dialog.chosenViewColours());
    // The title follows the new mode with the next opened file.
    if (const auto mode = dialog.chosenTitleMode()) {
        settings_.setTitleMode(*mode);
    }
    // Print-to is registered only when the box is checked and nothing was found. Unchecking the
    // box removes nothing here.
    if (dialog.printToChecked() && !printToFound_) {
        registerPrintToFromOptions(places);
    }
    // The shortcut message appears only when createDesktopShortcut reports success.
    if (dialog.shortcutChecked() && createDesktopShortcut(places, programExecName())) {
        showMessage(QMessageBox::Information, QString::fromUtf8(kShortcutCaption),
                    desktopShortcutText());
    }
}

void MainWindow::registerPrintToFromOptions(const XdgPlaces& places) {
    // An entry that could not be written is reported as such, not as success; without a type
    // for drawings the option cannot be switched on, and the user is told why.
    switch (registerPrintTo(places, programExecName())) {
        case PrintToResult::NoDrawingType:
            showMessage(QMessageBox::Warning, QString::fromUtf8(kPrintToFailedCaption),
                        printToNoDrawingTypeText());
            break;
        // Written is the only result reported without a warning icon.
        case PrintToResult::Written:
            showMessage(QMessageBox::NoIcon, QString::fromUtf8(kPrintToCaption),
                        printToRegisteredText());
            break;
        case PrintToResult::WriteFailed:
            showMessage(QMessageBox::Warning, QString::fromUtf8(kPrintToFailedCaption),
                        printToFailedText(places));
            break;
    }
}

}  // namespace planora
