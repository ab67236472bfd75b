/*
 * Builds the menus as constant tables of MenuItem values, each main or context menu a Menu that
 * points at its items through a span, so every pointer or span handed out refers to static storage
 * that lasts for the whole program. mainMenu, contextMenus and contextMenu give out those tables.
 * commandFeature maps a command identifier to the area that carries it out, falling back to the
 * ranges of recent files and scales. radioGroupFirst names the first identifier of the radio group
 * an identifier belongs to. MeasureModeMarks tracks the check mark and the enabled state of the
 * measuring menu's mode items as commands 501 to 506 arrive.
 */
#include "command_ids.h"

#include <cstring>

namespace planora {

namespace {

using K = MenuItem::Kind;

// The helpers fill MenuItem's fields in declaration order (kind, id, text, greyed, radio,
// submenu). Fields left out keep their member defaults, so a plain command is neither greyed nor
// radio and has no submenu.
constexpr MenuItem cmd(int id, const char* text) {
    return {K::Command, id, text};
}
// The item is built disabled; "Meßmodus abschalten" below is the one user of this helper.
constexpr MenuItem greyedCmd(int id, const char* text) {
    return {K::Command, id, text, true};
}
// Radio is the fifth field, so greyed has to be passed as false to reach it.
constexpr MenuItem radioCmd(int id, const char* text) {
    return {K::Command, id, text, false, true};
}
// A separator keeps id 0 and a null text.
constexpr MenuItem separator() {
    return {K::Separator};
}
// The submenu itself has id 0, so commandFeature gives it no area. Its items live in a static
// array that the span refers to.
constexpr MenuItem submenu(const char* text, std::span<const MenuItem> items) {
    return {K::Submenu, 0, text, false, false, items};
}

constexpr MenuItem kFileItems[] = {
    cmd(CmdNew, "&Neu"),
    cmd(CmdOpen, "&Öffnen"),
    cmd(CmdSave, "&Speichern"),
    cmd(CmdPrintDialog, "&Drucken"),
    cmd(CmdExport, "&Exportieren ..."),
    separator(),
    cmd(CmdInfo, "&Info"),
    cmd(CmdExit, "E&xit"),
};

constexpr MenuItem kZoomItems[] = {
    cmd(CmdZoomAll, "&Alles"),
    cmd(CmdZoomWindow, "&Fenster"),
    cmd(CmdZoomPrevious, "&Vorher"),
};

constexpr MenuItem kEditItems[] = {
    cmd(CmdEditWithDrawingProgram, "&Bearbeiten mit Zeichenprogramm"),
    cmd(CmdCopyToClipboard, "&Kopieren in Zwischenablage"),
    separator(),
    cmd(CmdSetMeasureMode, "Setze Meßmodus"),
};

constexpr MenuItem kOptionItems[] = {
    cmd(CmdPenColours, "&Stiftfarben"),      cmd(CmdBackgroundColour, "&Hintergrundfarbe"),
    cmd(CmdLayers, "&Folien Layer"),         separator(),
    cmd(CmdGeneralOptions, "Allgemein ..."),
};

// These three items form one radio group. radioGroupFirst depends on their identifiers 510 to 512
// staying contiguous.
constexpr MenuItem kUnitItems[] = {
    radioCmd(CmdUnitMetre, "[m]  Meter "),
    radioCmd(CmdUnitCentimetre, "[cm] Zentimeter"),
    radioCmd(CmdUnitMillimetre, "[mm] Millimeter"),
};

// The radio group 514 to 517. radioGroupFirst maps any of them to 514.
constexpr MenuItem kDecimalItems[] = {
    radioCmd(CmdDecimals3, "(3)   .000 "),
    radioCmd(CmdDecimals2, "(2)   .00"),
    radioCmd(CmdDecimals1, "(1)   .0"),
    radioCmd(CmdDecimals0, "keine"),
};

// This starts greyed, matching MeasureModeMarks::offEnabled, which also starts false, until a mode
// command enables it.
constexpr MenuItem kMeasureItems[] = {
    greyedCmd(CmdMeasureOff, "Meßmodus abschalten"),
    separator(),
    cmd(CmdSnapEndPoint, "Endpunkt"),
    cmd(CmdSnapMidPoint, "Mittelpunkt"),
    cmd(CmdSnapCentre, "Zentrum"),
    cmd(CmdSnapIntersection, "Schnittpunkt"),
    separator(),
    submenu("&Einheiten", kUnitItems),
    submenu("&Nachkommastellen", kDecimalItems),
    cmd(CmdShowTexts, "Texte zeigen"),
};

// Finding, inspecting and measuring beyond distances: a menu of its own after the others.
constexpr MenuItem kToolItems[] = {
    cmd(CmdFind, "&Suchen ..."),
    cmd(CmdProperties, "&Eigenschaften"),
    separator(),
    cmd(CmdMeasureAngle, "&Winkel"),
    cmd(CmdMeasureAngleOfLines, "Winkel &zwischen Linien"),
    cmd(CmdMeasureAreaByPoints, "Fläche aus &Punkten"),
    cmd(CmdMeasureAreaByClick, "Fläche durch &Klick"),
    cmd(CmdMeasureLength, "&Länge entlang Punkten"),
    cmd(CmdMeasureCopy, "Messwerte k&opieren"),
    cmd(CmdMeasureClear, "Messwerte lösc&hen"),
    separator(),
    cmd(CmdToolSnapEndPoint, "Fang En&dpunkt"),
    cmd(CmdToolSnapMidPoint, "Fang M&ittelpunkt"),
    cmd(CmdToolSnapCentre, "Fang Zentr&um"),
    cmd(CmdToolSnapIntersection, "Fang Schni&ttpunkt"),
    cmd(CmdToolSnapNearest, "Fang &nächster Punkt"),
    separator(),
    cmd(CmdRooms, "&Räume ..."),
    separator(),
    cmd(CmdCompare, "&Vergleichen mit ..."),
    separator(),
    cmd(CmdPrintToScale, "Drucken mit &Maßstab ..."),
};

// The drawing catalogue: indexing folders and searching it.
constexpr MenuItem kCatalogItems[] = {
    cmd(CmdCatalogIndex, "Ordner &aufnehmen ..."),
    cmd(CmdCatalogSearch, "&Suchen ..."),
};

// mainMenu returns these menus in this order.
constexpr Menu kMainMenu[] = {
    {"&Datei", kFileItems},      {"&Zoom", kZoomItems},      {"&Bearbeiten", kEditItems},
    {"&Optionen", kOptionItems}, {"&Messen", kMeasureItems},    {"&Werkzeuge", kToolItems},
    {"&Katalog", kCatalogItems},
};

constexpr MenuItem kListPopupItems[] = {
    cmd(CmdListDelete, "&Löschen"),           cmd(CmdListRefresh, "&Aktualisieren"), separator(),
    cmd(CmdListInformation, "&Information"),  cmd(CmdListShow, "&Anzeigen"),         separator(),
    cmd(CmdListUnzip, "Zip-Datei entpacken"),
};

constexpr MenuItem kSecondPopupItems[] = {
    cmd(CmdNew, "&Neu"),
    cmd(CmdOpen, "&Öffnen"),
    cmd(CmdCompactThumbnails, "AktForm"),
    separator(),
    cmd(CmdPrintDefault, "&Drucken"),
    cmd(CmdPrintDialog, "Dr&ucken"),
    cmd(CmdInfo, "&Info"),
    separator(),
    cmd(CmdExit, "E&xit"),
};

constexpr MenuItem kGraphicsPopupItems[] = {
    cmd(CmdZoomWindow, "&Fenster zoomen"),
    cmd(CmdZoomPrevious, "&Vorher zoomen"),
    cmd(CmdZoomAll, "&Alles zoomen"),
    separator(),
    cmd(CmdRedraw, "&Bild neuzeichnen"),
    separator(),
    cmd(CmdEditWithDrawingProgram, "&starte Zeichenprogramm"),
    cmd(CmdCopyToClipboard, "&in die Zwischenablage"),
};

// contextMenu finds these entries by title. A title renamed here makes a lookup by the old name
// return nullptr.
constexpr Menu kContextMenus[] = {
    {"erstes", kListPopupItems},
    {"zweites", kSecondPopupItems},
    {"drittes", kGraphicsPopupItems},
};

}  // namespace

std::span<const Menu> mainMenu() {
    return kMainMenu;
}

std::span<const Menu> contextMenus() {
    return kContextMenus;
}

// Searches the three context menus one by one with strcmp, so title must be a non-null, terminated
// string. The result points into the static table, or is nullptr when no title matches.
const Menu* contextMenu(const char* title) {
    for (const Menu& m : kContextMenus) {
        if (std::strcmp(m.title, title) == 0) {
            return &m;
        }
    }
    return nullptr;
}

// Named identifiers are settled by the switch. The recent-file and scale entries have no case of
// their own and reach the range checks below. For example, 152 falls to default and then lies in
// 150 to 153, giving Shell. Identifiers in neither, such as 0, the separators 154 and 519, or the
// scale submenu 507, give nothing.
std::optional<Feature> commandFeature(int id) {
    switch (id) {
        case CmdOpenCommandLineFiles:
        case CmdOpen:
        case CmdInfo:
        case CmdExit:
        case CmdZoomAll:
        case CmdZoomWindow:
        case CmdZoomPrevious:
        case CmdRedraw:
        case CmdShowMainWindow:
        case CmdCompare:
            return Feature::Shell;
        case CmdPrintFromCommandLine:
        case CmdPrintDefault:
        case CmdPrintDialog:
        case CmdTogglePrintLog:
        case CmdExport:
        case CmdPrintToScale:
            return Feature::Printing;
        case CmdNew:
        case CmdCompactThumbnails:
        case CmdSaveArchiveUnnamed:
        case CmdLoadArchiveUnnamed:
        case CmdSave:
        case CmdListDelete:
        case CmdListInformation:
        case CmdListShow:
        case CmdListRefresh:
            return Feature::DocumentList;
        case CmdListUnzip:
            return Feature::Zip;
        case CmdDiagnostic1:
        case CmdDiagnostic2:
        case CmdCopyToClipboard:
            return Feature::Clipboard;
        case CmdEditWithDrawingProgram:
            return Feature::DrawingProgram;
        case CmdCatalogIndex:
        case CmdCatalogSearch:
            return Feature::Catalog;
        case CmdPenColours:
        case CmdBackgroundColour:
            return Feature::Colours;
        case CmdLayers:
            return Feature::Layers;
        case CmdGeneralOptions:
            return Feature::Options;
        case CmdSetMeasureMode:
        case CmdFind:
        case CmdProperties:
        case CmdMeasureAngle:
        case CmdMeasureAreaByPoints:
        case CmdMeasureAreaByClick:
        case CmdMeasureLength:
        case CmdMeasureCopy:
        case CmdMeasureClear:
        case CmdRooms:
        case CmdMeasureAngleOfLines:
        case CmdToolSnapEndPoint:
        case CmdToolSnapMidPoint:
        case CmdToolSnapCentre:
        case CmdToolSnapIntersection:
        case CmdToolSnapNearest:
        case CmdMeasureOff:
        case CmdSnapEndPoint:
        case CmdSnapMidPoint:
        case CmdSnapCentre:
        case CmdSnapIntersection:
        case CmdShowTexts:
        case CmdUnitMetre:
        case CmdUnitCentimetre:
        case CmdUnitMillimetre:
        case CmdDecimals3:
        case CmdDecimals2:
        case CmdDecimals1:
        case CmdDecimals0:
            return Feature::Measuring;
        default:
            break;
    }
    // The entries of the recent-file list, 150 to 153.
    if (id >= CmdRecentFirst && id <= CmdRecentLast) {
        return Feature::Shell;
    }
    // One entry per scale of the drawing, 520 to 534. For example, 527 gives Measuring.
    if (id >= CmdScaleFirst && id <= CmdScaleLast) {
        return Feature::Measuring;
    }
    return std::nullopt;
}

// Each group is a contiguous range, and the lowest identifier of the range is returned. For
// example, 516 gives 514 and 527 gives 520, while 513 (the gap after the units) and 501 give 0.
int radioGroupFirst(int id) {
    if (id >= CmdUnitMetre && id <= CmdUnitMillimetre) {
        return CmdUnitMetre;
    }
    if (id >= CmdDecimals3 && id <= CmdDecimals0) {
        return CmdDecimals3;
    }
    if (id >= CmdScaleFirst && id <= CmdScaleLast) {
        return CmdScaleFirst;
    }
    return 0;
}

}  // namespace planora

namespace planora {

// The range test uses the numeric values 502 to 506, so the mode commands must stay contiguous.
// For example, mark(504) checks 504 and enables 501, and a later mark(501) clears the check and
// greys 501 again.
void MeasureModeMarks::mark(int command) {
    if (command == CmdMeasureOff) {
        checked = 0;
        offEnabled = false;
    } else if (command >= CmdSnapEndPoint && command <= CmdShowTexts) {
        checked = command;
        offEnabled = true;
    }
}

}  // namespace planora
