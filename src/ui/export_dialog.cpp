#include "export_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <array>

#include "drawing_export.h"
#include "local_file_names.h"
#include "vector_export.h"
#include "viewer_state.h"

namespace planora {

namespace {

struct PaperChoice {
    const char* label;
    double widthMm;  // 0: the drawing's own size
    double heightMm;
    bool trueScale;
};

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

// The formats in the order the dialog offers them; the first is selected.
struct ExportFilter {
    ExportKind kind;
    const char* filter;
    const char* extension;
};

constexpr std::array<ExportFilter, 4> kFilters = {{
    {ExportKind::Dxf, "DXF-Zeichnung (*.dxf)", ".dxf"},
    {ExportKind::Pdf, "PDF-Dokument (*.pdf)", ".pdf"},
    {ExportKind::Svg, "SVG-Grafik (*.svg)", ".svg"},
    {ExportKind::Png, "PNG-Bild (*.png)", ".png"},
}};

QStringList filterTexts() {
    QStringList texts;
    for (const ExportFilter& f : kFilters) {
        texts << QString::fromUtf8(f.filter);
    }
    return texts;
}

void fillDefaultHooks(ExportHooks& hooks, QWidget* parent) {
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
        hooks.choosePaper = [parent](const QStringList& labels) -> std::optional<int> {
            bool ok = false;
            const QString label =
                QInputDialog::getItem(parent, QStringLiteral("Exportieren"),
                                      QStringLiteral("Papier:"), labels, 0, false, &ok);
            return ok ? std::optional<int>(static_cast<int>(labels.indexOf(label))) : std::nullopt;
        };
    }
    if (!hooks.message) {
        hooks.message = [parent](QMessageBox::Icon icon, const QString& caption,
                                 const QString& text) {
            QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
            box.exec();
        };
    }
}

// The paper of a PDF; false when the user cancelled.
bool choosePaper(VectorExportOptions& options, const ExportHooks& hooks) {
    QStringList labels;
    for (const PaperChoice& choice : kPaperChoices) {
        labels << QString::fromUtf8(choice.label);
    }
    const auto index = hooks.choosePaper(labels);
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

// Writes the file; an empty text on success, else why not. `skipped` counts the elements left
// out for their geometry.
std::string writeExport(ViewerState& state, const ExportTarget& target,
                        const VectorExportOptions& options, std::size_t& skipped) {
    const std::string file = localFileName(target.path);
    if (target.kind == ExportKind::Png) {
        ExportOptions png;
        png.format = ExportFormat::Png;
        state.renderer.invalidateElementCache();
        std::string problem = exportDrawing(state.drawing, state.renderer, file, png);
        state.renderer.invalidateElementCache();
        return problem;
    }
    const VectorFormat format = target.kind == ExportKind::Pdf   ? VectorFormat::Pdf
                                : target.kind == ExportKind::Svg ? VectorFormat::Svg
                                                                 : VectorFormat::Dxf;
    const VectorExportResult result =
        exportVectorFile(format, state.drawing, state.renderer, options, file);
    skipped = result.skipped;
    return result.error;
}

}  // namespace

ExportTarget exportTargetFor(const QString& typed, const QString& selectedFilter) {
    for (const ExportFilter& f : kFilters) {
        if (typed.endsWith(QLatin1String(f.extension), Qt::CaseInsensitive)) {
            return {typed, f.kind};
        }
    }
    for (const ExportFilter& f : kFilters) {
        if (selectedFilter == QString::fromUtf8(f.filter)) {
            return {typed + QLatin1String(f.extension), f.kind};
        }
    }
    return {typed + QLatin1String(kFilters.front().extension), kFilters.front().kind};
}

std::optional<QString> exportWithDialog(ViewerState& state, QWidget* parent,
                                        const QString& startFolder, ExportHooks hooks) {
    if (!state.drawing.loaded) {
        return std::nullopt;
    }
    fillDefaultHooks(hooks, parent);
    const QFileInfo drawing(
        fileNameFromLocal(QByteArray::fromStdString(state.drawing.currentDrawingPath)));
    const QStringList filters = filterTexts();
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
    if (hooks.confirmTarget && !hooks.confirmTarget(target.path)) {
        return std::nullopt;
    }
    VectorExportOptions options;
    options.background = state.renderer.backgroundColour();
    if (target.kind == ExportKind::Pdf && !choosePaper(options, hooks)) {
        return std::nullopt;
    }
    std::size_t skipped = 0;
    const std::string problem = writeExport(state, target, options, skipped);
    if (!problem.empty()) {
        hooks.message(QMessageBox::Warning, QStringLiteral("Fehler"),
                      QString::fromStdString(problem));
        return std::nullopt;
    }
    if (skipped > 0) {
        hooks.message(
            QMessageBox::Information, QStringLiteral("Planora-Info"),
            QStringLiteral("%1 Element(e) mit ungültiger Geometrie wurden nicht exportiert.")
                .arg(skipped));
    }
    return target.path;
}

}  // namespace planora
