// Printing and exporting from the window "Vergleich": the groups shown, in their colours, with
// the legend below the drawing, on white paper.
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>

#include <algorithm>
#include <new>

#include "compare_picture.h"
#include "compare_window.h"
#include "drawing_export.h"
#include "graphics_window.h"
#include "local_file_names.h"
#include "printing.h"
#include "text_encoding.h"

namespace planora {

namespace {

constexpr char kFolderKey[] = "vergleich/exportOrdner";

QString exportFilters() {
    QStringList filters;
    for (const ExportFormatInfo& f : exportFormats()) {
        if (comparisonFormat(f.format)) {
            filters << QString::fromUtf8(f.dialogLabel.data(),
                                         static_cast<qsizetype>(f.dialogLabel.size()));
        }
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace

// Checks run before anything is written: a comparison must exist, the extension must name a format
// comparisonFormat accepts, the target must not be either input drawing (compared by local file
// name), and nonRegularFileText must raise no objection. Each failure reports through message and
// returns false.
bool CompareWindow::exportTo(const QString& path) {
    if (!result_) {
        return false;
    }
    const auto format = exportFormatForPath(localFileName(path));
    if (!format || !comparisonFormat(*format)) {
        message(QStringLiteral("%1: Ein Vergleich wird als .png, .svg oder .pdf exportiert.")
                    .arg(QFileInfo(path).fileName()));
        return false;
    }
    const std::string target = localFileName(path);
    if (target == localFileName(oldPath_) || target == localFileName(newPath_)) {
        message(
            QStringLiteral("Die Ausgabe ist eine der Zeichnungen; sie wird nicht "
                           "überschrieben."));
        return false;
    }
    if (const auto why = nonRegularFileText(path)) {
        message(*why);
        return false;
    }
    // The picture borrows the drawings and the result through raw pointers, so it must not outlive
    // this call; the legend carries the two file names without their folders.
    ComparisonPicture picture;
    picture.oldDrawing = oldDrawing_.get();
    picture.newDrawing = newDrawing_.get();
    picture.result = result_.get();
    picture.visibility = visibility_;
    picture.legend = {QFileInfo(oldPath_).fileName().toStdString(),
                      QFileInfo(newPath_).fileName().toStdString()};
    ExportOptions options;
    options.format = *format;
    // inputBytes is the sum of the two input files' sizes, e.g. 120000 and 80000 bytes give
    // 200000.
    options.inputBytes = static_cast<std::uint64_t>(QFileInfo(oldPath_).size()) +
                         static_cast<std::uint64_t>(QFileInfo(newPath_).size());
    const ExportResult written = writeComparison(picture, target, options);
    if (!written.error.empty()) {
        message(QString::fromStdString(written.error));
        return false;
    }
    // Only a successful export remembers its folder, which exportCommand proposes the next time.
    QSettings(QStringLiteral("Quellmark"), QStringLiteral("Planora"))
        .setValue(QString::fromLatin1(kFolderKey), QFileInfo(path).absolutePath());
    return true;
}

void CompareWindow::exportCommand() {
    const QString folder =
        QSettings(QStringLiteral("Quellmark"), QStringLiteral("Planora"))
            .value(QString::fromLatin1(kFolderKey), QFileInfo(newPath_).absolutePath())
            .toString();
    // The proposal keeps the new drawing's name up to its last dot, so "/plans/hall.v2.akt" with a
    // remembered folder "/out" gives "/out/hall.v2-vergleich.pdf".
    const QString proposed = folder + QLatin1Char('/') + QFileInfo(newPath_).completeBaseName() +
                             QStringLiteral("-vergleich.pdf");
    // When hooks_ supplies exportTarget, it replaces the save dialog; an empty path means the
    // choice was cancelled, and nothing is exported.
    const QString path = hooks_.exportTarget ? hooks_.exportTarget(this, proposed)
                                             : QFileDialog::getSaveFileName(
                                                   this, QStringLiteral("Vergleich exportieren"),
                                                   proposed, exportFilters());
    if (!path.isEmpty() && exportTo(path)) {
        status_->setText(QStringLiteral("Exportiert: %1").arg(QFileInfo(path).fileName()));
    }
}

// Builds a separate viewer state for paper, so the window's own view and background stay
// untouched; returns false when there is no comparison, when printPage fails or when memory runs
// out.
bool CompareWindow::printTo(QPrinter& printer) {
    if (!result_) {
        return false;
    }
    try {
        const LegendText legend{QFileInfo(oldPath_).fileName().toStdString(),
                                QFileInfo(newPath_).fileName().toStdString()};
        ViewerState paper;
        useCompareColours(paper.renderer);
        paper.renderer.setBackgroundColour(0x00FFFFFFu);
        // The page takes the drawing area's current size but no side below 64, so a collapsed view
        // does not give a zero-sized page.
        const int w = std::max(graphics_->width(), 64), h = std::max(graphics_->height(), 64);
        installDrawing(paper,
                       std::move(buildComparisonDrawing(*oldDrawing_, *newDrawing_, *result_,
                                                        visibility_, &legend)
                                     .model),
                       ZoomOnInstall::All, w, h);
        printer.setDocName(windowTitle());
        return printPage(paper, w, h, printer, false);
    } catch (const std::bad_alloc&) {
        message(QStringLiteral("Nicht genug Arbeitsspeicher zum Drucken."));
        return false;
    }
}

void CompareWindow::printCommand() {
    if (!result_) {
        return;
    }
    // The printer is set up by hooks_.printDialog when present, else by the standard print dialog;
    // printing starts only when it is accepted.
    QPrinter printer;
    const bool accepted = hooks_.printDialog
                              ? hooks_.printDialog(printer, this)
                              : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
    if (accepted && !printTo(printer)) {
        message(QStringLiteral("Druck konnte nicht gestartet werden."));
    }
}

}  // namespace planora
