#include "export_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>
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

}  // namespace

namespace {

// The file dialog offers every format of the table; returns the chosen path with its
// extension and the format, or none when cancelled.
std::optional<std::pair<QString, ExportFormat>> chooseFile(const QFileInfo& drawing,
                                                           QWidget* parent) {
    QStringList filters;
    std::vector<ExportFormat> formats;
    auto offer = [&](const ExportFormatInfo& f) {
        filters << QString::fromUtf8(f.dialogLabel.data(), static_cast<int>(f.dialogLabel.size()));
        formats.push_back(f.format);
    };
    // The exact formats for other programs first: DXF, PDF, SVG, then the picture.
    const auto all = exportFormats();
    for (auto f = all.rbegin(); f != all.rend(); ++f) {
        offer(*f);
    }
    QString selected = filters.front();
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Exportieren"),
        drawing.absolutePath() + QLatin1Char('/') + drawing.completeBaseName() +
            QStringLiteral(".dxf"),
        filters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const ExportFormat format = formats[static_cast<std::size_t>(
        std::max<qsizetype>(0, filters.indexOf(selected)))];
    const ExportFormatInfo& info = exportFormatInfo(format);
    const QString extension =
        QString::fromUtf8(info.extension.data(), static_cast<int>(info.extension.size()));
    if (!path.endsWith(extension, Qt::CaseInsensitive)) {
        path += extension;
    }
    return std::pair{path, format};
}

// Asks which paper a PDF goes on; false when cancelled.
bool choosePaper(ExportOptions& options, QWidget* parent) {
    QStringList labels;
    for (const PaperChoice& choice : kPaperChoices) {
        labels << QString::fromUtf8(choice.label);
    }
    bool ok = false;
    const QString label = QInputDialog::getItem(parent, QStringLiteral("Exportieren"),
                                                QStringLiteral("Papier:"), labels, 0, false, &ok);
    if (!ok) {
        return false;
    }
    const PaperChoice& choice = kPaperChoices[static_cast<std::size_t>(labels.indexOf(label))];
    if (choice.widthMm > 0) {
        options.pageWidthMm = choice.widthMm;
        options.pageHeightMm = choice.heightMm;
        options.trueScale = choice.trueScale;
        options.background.reset();  // paper stays white
    }
    return true;
}

// Asks what a DXF's coordinates mean; false when cancelled.
bool chooseUnits(ExportOptions& options, const DrawingModel& model, int denominator,
                 QWidget* parent) {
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
    bool ok = false;
    const QString label = QInputDialog::getItem(
        parent, QStringLiteral("Exportieren"), QStringLiteral("Einheiten:"), labels, 0, false, &ok);
    if (!ok) {
        return false;
    }
    options.units = labels.indexOf(label) == 1 ? DxfUnits::Paper : DxfUnits::RealWorld;
    if (denominator > 0) {
        options.scaleDenominator = denominator;
    }
    return true;
}

}  // namespace

bool exportWithDialog(ViewerState& state, QWidget* parent, int scaleDenominator) {
    if (!state.drawing.loaded) {
        return false;
    }
    const QFileInfo drawing(
        fileNameFromLocal(QByteArray::fromStdString(state.drawing.currentDrawingPath)));
    const auto chosen = chooseFile(drawing, parent);
    if (!chosen) {
        return false;
    }
    const QString& path = chosen->first;
    // Never over the drawing itself.
    if (QFileInfo(path).canonicalFilePath() == drawing.canonicalFilePath()) {
        QMessageBox::warning(parent, QStringLiteral("Fehler"),
                             QStringLiteral("Die Zeichnung kann nicht mit sich selbst "
                                            "überschrieben werden."));
        return false;
    }
    ExportOptions options;
    options.format = chosen->second;
    options.background = state.renderer.backgroundColour();
    if (options.format == ExportFormat::Pdf && !choosePaper(options, parent)) {
        return false;
    }
    if (options.format == ExportFormat::Dxf &&
        !chooseUnits(options, state.drawing, scaleDenominator, parent)) {
        return false;
    }
    state.renderer.invalidateElementCache();
    const ExportResult result =
        exportDrawing(state.drawing, state.renderer, localFileName(path), options);
    state.renderer.invalidateElementCache();
    if (!result.error.empty()) {
        QMessageBox::warning(parent, QStringLiteral("Fehler"),
                             QString::fromStdString(result.error));
        return false;
    }
    if (result.skipped > 0) {
        QMessageBox::information(
            parent, QStringLiteral("Planora-Info"),
            QStringLiteral("%1 Element(e) mit ungültiger Geometrie wurden nicht exportiert.")
                .arg(result.skipped));
    }
    return true;
}

}  // namespace planora
