/*
 * Runs the export of the current drawing as a chain of questions: first the file and format, then
 * the paper for PDF or the meaning of the coordinates for DXF, then exportDrawing with the shared
 * renderer. Every question goes through an ExportHooks member. fillDefaultHooks puts standard Qt
 * dialogs into the members left empty, so each step can be answered without a dialog. A cancel at
 * any step returns nothing and writes nothing.
 */
#include "export_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <array>
#include <vector>

#include "drawing_export.h"
#include "local_file_names.h"
#include "viewer_state.h"

namespace planora {

namespace {

struct PaperChoice {
    const char* label;
    double widthMm;  // 0: the drawing's own size
    double heightMm;
    bool trueScale;
};

// The order here is the order of the labels shown, and the index the paper hook returns picks the
// entry. The first entry has width 0, and choosePaper then leaves page size, scale mode and
// background as they were.
constexpr std::array<PaperChoice, 11> kPaperChoices = {{
    {"Zeichnungsgröße (1 Einheit = 1 cm)", 0, 0, false},
    {"A4, eingepasst", 210, 297, false},
    {"A4, maßstabsgetreu (1 Einheit = 1 cm)", 210, 297, true},
    {"A3, eingepasst", 297, 420, false},
    {"A3, maßstabsgetreu (1 Einheit = 1 cm)", 297, 420, true},
    {"A2, eingepasst", 420, 594, false},
    {"A2, maßstabsgetreu (1 Einheit = 1 cm)", 420, 594, true},
    {"A1, eingepasst", 594, 841, false},
    {"A1, maßstabsgetreu (1 Einheit = 1 cm)", 594, 841, true},
    {"A0, eingepasst", 841, 1189, false},
    {"A0, maßstabsgetreu (1 Einheit = 1 cm)", 841, 1189, true},
}};

// The formats of the table in the order the dialog offers them: the exact formats for other
// programs first (DXF, PDF, SVG), then the picture; the first is selected.
std::vector<ExportFormat> offeredFormats() {
    // The format table is walked backwards, so its last entry is offered first and serves as the
    // preselected filter and the fallback in exportTargetFor.
    std::vector<ExportFormat> formats;
    const auto all = exportFormats();
    for (auto f = all.rbegin(); f != all.rend(); ++f) {
        formats.push_back(f->format);
    }
    return formats;
}

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

QStringList filterTexts() {
    QStringList texts;
    for (ExportFormat f : offeredFormats()) {
        texts << text(exportFormatInfo(f).dialogLabel);
    }
    return texts;
}

std::optional<int> askItem(QWidget* parent, const QString& label, const QStringList& items) {
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(parent, QStringLiteral("Exportieren"), label, items, 0, false, &ok);
    // The chosen text is mapped back to its position in items; a closed dialog gives nothing.
    return ok ? std::optional<int>(static_cast<int>(items.indexOf(chosen))) : std::nullopt;
}

void fillDefaultHooks(ExportHooks& hooks, QWidget* parent) {
    // Only missing hooks are filled; a caller's own hook for any step is kept.
    if (!hooks.chooseFile) {
        hooks.chooseFile = [parent](const QString& proposed, const QStringList& filters,
                                    const QString& selected) {
            QString chosenFilter = selected;
            const QString path =
                QFileDialog::getSaveFileName(parent, QStringLiteral("Exportieren"), proposed,
                                             filters.join(QStringLiteral(";;")), &chosenFilter);
            return ExportFileChoice{path, chosenFilter};
        };
    }
    if (!hooks.choosePaper) {
        hooks.choosePaper = [parent](const QStringList& labels) {
            return askItem(parent, QStringLiteral("Papier:"), labels);
        };
    }
    if (!hooks.chooseUnits) {
        hooks.chooseUnits = [parent](const QStringList& labels) {
            return askItem(parent, QStringLiteral("Einheiten:"), labels);
        };
    }
    if (!hooks.message) {
        hooks.message = [parent](QMessageBox::Icon icon, const QString& caption,
                                 const QString& message) {
            QMessageBox box(icon, caption, message, QMessageBox::Ok, parent);
            box.exec();
        };
    }
}

// The paper of a PDF; false when the user cancelled.
bool choosePaper(ExportOptions& options, const ExportHooks& hooks) {
    QStringList labels;
    for (const PaperChoice& choice : kPaperChoices) {
        labels << QString::fromUtf8(choice.label);
    }
    const auto index = hooks.choosePaper(labels);
    // An index outside the table counts as a cancel.
    if (!index || *index < 0 || *index >= static_cast<int>(kPaperChoices.size())) {
        return false;
    }
    const PaperChoice& choice = kPaperChoices[static_cast<std::size_t>(*index)];
    if (choice.widthMm > 0) {
        options.pageWidthMm = choice.widthMm;
        options.pageHeightMm = choice.heightMm;
        options.trueScale = choice.trueScale;
        options.background.reset();  // paper stays white
    }
    return true;
}

// What a DXF's coordinates mean; false when the user cancelled.
bool chooseUnits(ExportOptions& options, const DrawingModel& model, int denominator,
                 const ExportHooks& hooks) {
    // With no scale given, the first positive scale in the drawing's list is used: scales 0 and
    // 100 give 1:100. A given positive scale keeps its value.
    for (const auto& entry : model.scales.entries()) {
        if (denominator <= 0 && entry.denominator > 0) {
            denominator = entry.denominator;
            break;
        }
    }
    const QStringList labels{
        denominator > 0
            ? QStringLiteral("Millimeter in Wirklichkeit (Maßstab 1:%1)").arg(denominator)
            : QStringLiteral("Millimeter in Wirklichkeit"),
        QStringLiteral("Zentimeter auf dem Papier")};
    const auto index = hooks.chooseUnits(labels);
    // Index 0 means real-world millimetres and 1 means paper centimetres; anything else counts as
    // a cancel.
    if (!index || *index < 0 || *index > 1) {
        return false;
    }
    options.units = *index == 1 ? DxfUnits::Paper : DxfUnits::RealWorld;
    // When no scale is known at all, scaleDenominator keeps its default.
    if (denominator > 0) {
        options.scaleDenominator = denominator;
    }
    return true;
}

}  // namespace

ExportTarget exportTargetFor(const QString& typed, const QString& selectedFilter) {
    const std::vector<ExportFormat> formats = offeredFormats();
    // A typed extension wins over the filter and is compared without case: "plan.PDF" with the SVG
    // filter stays "plan.PDF" and is written as PDF. Formats are tried in offered order, and the
    // first match is taken.
    for (ExportFormat f : formats) {
        if (typed.endsWith(text(exportFormatInfo(f).extension), Qt::CaseInsensitive)) {
            return {typed, f};
        }
    }
    // Without a known extension, the selected filter's extension is appended: "plan" with the SVG
    // filter becomes "plan" followed by the SVG extension.
    for (ExportFormat f : formats) {
        if (selectedFilter == text(exportFormatInfo(f).dialogLabel)) {
            return {typed + text(exportFormatInfo(f).extension), f};
        }
    }
    // A filter that matches no label falls back to the first offered format.
    return {typed + text(exportFormatInfo(formats.front()).extension), formats.front()};
}

std::optional<QString> exportWithDialog(ViewerState& state, QWidget* parent,
                                        const QString& startFolder, ExportHooks hooks,
                                        int scaleDenominator) {
    // Without a loaded drawing nothing is asked.
    if (!state.drawing.loaded) {
        return std::nullopt;
    }
    fillDefaultHooks(hooks, parent);
    const QFileInfo drawing(
        fileNameFromLocal(QByteArray::fromStdString(state.drawing.currentDrawingPath)));
    const QStringList filters = filterTexts();
    // The proposal always ends in .dxf, and the first filter is preselected to match it.
    const ExportFileChoice choice = hooks.chooseFile(
        startFolder + QLatin1Char('/') + drawing.completeBaseName() + QStringLiteral(".dxf"),
        filters, filters.front());
    if (choice.path.isEmpty()) {
        return std::nullopt;
    }
    const ExportTarget target = exportTargetFor(choice.path, choice.filter);
    // Never over the drawing itself.
    if (QFileInfo(target.path).canonicalFilePath() == drawing.canonicalFilePath()) {
        hooks.message(QMessageBox::Warning, QStringLiteral("Fehler"),
                      QStringLiteral("Die Zeichnung kann nicht mit sich selbst "
                                     "überschrieben werden."));
        return std::nullopt;
    }
    // A confirmTarget hook that answers false stops here, before the paper or units question.
    if (hooks.confirmTarget && !hooks.confirmTarget(target.path)) {
        return std::nullopt;
    }
    ExportOptions options;
    options.format = target.format;
    // The screen's background goes into the file unless a PDF paper size resets it.
    options.background = state.renderer.backgroundColour();
    if (options.format == ExportFormat::Pdf && !choosePaper(options, hooks)) {
        return std::nullopt;
    }
    if (options.format == ExportFormat::Dxf &&
        !chooseUnits(options, state.drawing, scaleDenominator, hooks)) {
        return std::nullopt;
    }
    // The shared renderer's element cache is dropped on both sides of the export. The export
    // therefore does not start from the window's cached boxes, and the window does not go on with
    // what the export left behind.
    state.renderer.invalidateElementCache();
    const ExportResult result =
        exportDrawing(state.drawing, state.renderer, localFileName(target.path), options);
    state.renderer.invalidateElementCache();
    if (!result.error.empty()) {
        hooks.message(QMessageBox::Warning, QStringLiteral("Fehler"),
                      QString::fromStdString(result.error));
        return std::nullopt;
    }
    // Elements skipped for bad geometry are reported, but the file still counts as written and its
    // path is returned.
    if (result.skipped > 0) {
        hooks.message(
            QMessageBox::Information, QStringLiteral("Planora-Info"),
            QStringLiteral("%1 Element(e) mit ungültiger Geometrie wurden nicht exportiert.")
                .arg(result.skipped));
    }
    return target.path;
}

}  // namespace planora
