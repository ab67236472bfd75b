/*
 * Prepares the sheets from the scaled-print options once, then writes them either to a PDF file or
 * straight into a CUPS job. Both paths share writePdfSheets, a progress callback that can stop the
 * run, and one result type. The public functions add the success message with the effective scale
 * denominator. The calibration functions reuse the same two paths with an empty drawing and one
 * black sheet.
 */
#include "scaled_print.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "drawing_model.h"
#include "export_plan.h"
#include "output_file.h"
#include "print_stop.h"
#include "print_submit.h"
#include "renderer.h"
#include "sheet_marks.h"

namespace planora {

namespace {

// Colour, and any value outside the enum, falls out of the switch as colour ink.
InkMode inkFor(PrintColourMode mode) {
    switch (mode) {
        case PrintColourMode::Grey:
            return InkMode::Grey;
        case PrintColourMode::Black:
            return InkMode::Black;
        case PrintColourMode::Colour:
            break;
    }
    return InkMode::Colour;
}

QString pagesText(int pages) {
    return pages == 1 ? QStringLiteral("1 Blatt") : QStringLiteral("%1 Blätter").arg(pages);
}

// A target that is there and is not a PDF file (a drawing, a folder, a device) is never
// replaced; German reason, or empty.
QString targetRefusal(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty()) {
        return QStringLiteral("Es ist keine Ausgabedatei angegeben.");
    }
    // A dangling symlink does not exist but is a link, so it goes on to the isFile() test and is
    // refused.
    if (!info.exists() && !info.isSymLink()) {
        return {};
    }
    if (!info.isFile()) {
        return QStringLiteral("„%1“ ist keine Datei und wird nicht überschrieben.").arg(path);
    }
    QFile file(path);
    // An existing empty file may be replaced; a non-empty one must begin with "%PDF-".
    if (info.size() > 0 && (!file.open(QIODevice::ReadOnly) || !file.read(5).startsWith("%PDF-"))) {
        return QStringLiteral("„%1“ ist keine PDF-Datei und wird nicht überschrieben.").arg(path);
    }
    return {};
}

// The layout of the options, or the German reason why there is none.
struct PreparedPrint {
    PrintSettings settings;
    PrintLayout layout;
    std::vector<PdfSheet> sheets;
    QString error;
};

// Copies are checked here so both output paths refuse the same range. A missing date becomes
// today's date in dd.MM.yyyy form.
PreparedPrint prepare(const ScaledPrintOptions& options) {
    PreparedPrint p;
    if (options.copies < 1 || options.copies > 999) {
        p.error = QStringLiteral("Die Anzahl der Kopien muss zwischen 1 und 999 liegen.");
        return p;
    }
    p.settings = effectiveSettings(options);
    PrintLayoutResult laid = layoutPrint(p.settings);
    if (!laid.layout) {
        p.error = QString::fromStdString(laid.error);
        return p;
    }
    p.layout = std::move(*laid.layout);
    SheetDecorations d;
    d.cropMarks = options.cropMarks;
    d.glueMarks = options.glueMarks;
    d.keyLine = options.keyLine;
    d.titleStrip = options.titleStrip;
    d.fileName = options.fileName.toStdString();
    d.date = (options.date.isEmpty()
                  ? QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
                  : options.date)
                 .toStdString();
    p.sheets = pdfSheets(p.settings, p.layout, d);
    return p;
}

// The target is checked before OutputFile is made. The file is committed only after every sheet
// was written and discarded on a writer error. Without a progress callback, writing always goes
// on.
ScaledPrintResult writeSheets(const DrawingModel& model, const Renderer& renderer,
                              const std::vector<PdfSheet>& sheets, InkMode ink,
                              const QString& path, const PrintProgress& progress) {
    ScaledPrintResult result;
    if (const QString refusal = targetRefusal(path); !refusal.isEmpty()) {
        result.message = refusal;
        return result;
    }
    OutputFile file(QFile::encodeName(path).toStdString());
    if (!file.begin()) {
        result.message = QStringLiteral("„%1“ kann nicht geschrieben werden.").arg(path);
        return result;
    }
    const int total = static_cast<int>(sheets.size());
    const auto told = [&](int done) { return !progress || progress(done, total); };
    const ExportResult written = writePdfSheets(file, model, renderer, sheets, ink, told);
    if (!written.error.empty()) {
        file.discard();
        result.message = QString::fromStdString(written.error);
        return result;
    }
    if (!file.commit()) {
        result.message = QStringLiteral("„%1“ kann nicht geschrieben werden.").arg(path);
        return result;
    }
    result.ok = true;
    result.pages = total;
    return result;
}

// A job stopped by a signal (print_stop.h), cancelled at the server.
ScaledPrintResult stoppedResult(CupsJobDevice& job, const QString& queue) {
    // The job id is read before cancel(), which resets it to 0.
    ScaledPrintResult result;
    const int id = job.jobId();
    result.message =
        job.cancel()
            ? QStringLiteral("Drucken abgebrochen; der Auftrag %1 wurde beim Drucker „%2“ "
                             "entfernt.")
                  .arg(id)
                  .arg(queue)
            : QStringLiteral("Drucken abgebrochen; der Auftrag %1 konnte beim Drucker „%2“ "
                             "nicht entfernt werden.")
                  .arg(id)
                  .arg(queue);
    return result;
}

// The sheets written straight into a job on the queue; the job is taken back when writing fails,
// the user cancels or a signal stops the print.
ScaledPrintResult sendSheets(const DrawingModel& model, const Renderer& renderer,
                             const std::vector<PdfSheet>& sheets, InkMode ink,
                             const QString& queue, const QString& title, int copies,
                             const PrintSettings& paper, const PrintProgress& progress) {
    // When the job could not be created, the queue's existence separates "no such printer" from
    // the queue's own refusal.
    ScaledPrintResult result;
    CupsJobDevice job(queue, title, copies, paper.paperWidthMm, paper.paperHeightMm);
    if (!job.isOpen()) {
        result.message = printQueueExists(queue)
                             ? job.error()
                             : QStringLiteral("Den Drucker „%1“ gibt es nicht.").arg(queue);
        return result;
    }
    const int total = static_cast<int>(sheets.size());
    const auto told = [&](int done) {
        return !printStopRequested() && (!progress || progress(done, total));
    };
    const ExportResult written = writePdfSheets(job, model, renderer, sheets, ink, told);
    // A writer error during a stop request is reported as the stop, with the job's removal result.
    if (!written.error.empty() && printStopRequested()) {
        return stoppedResult(job, queue);
    }
    if (!written.error.empty()) {
        job.cancel();
        // The writer's "Abgebrochen." text means the progress callback said stop. For other
        // errors, the job's own message is preferred because a failed write records the
        // connection's cause.
        result.message = written.error == "Abgebrochen."
                             ? QStringLiteral("Abgebrochen; der Auftrag wurde zurückgenommen.")
                             : job.error().isEmpty() ? QString::fromStdString(written.error)
                                                     : job.error();
        return result;
    }
    const int id = job.jobId();
    // A signal after the last sheet still cancels the job instead of ending the document.
    if (printStopRequested()) {
        return stoppedResult(job, queue);
    }
    if (!job.finish()) {
        result.message = job.error();
        return result;
    }
    result.ok = true;
    result.pages = total;
    result.jobId = id;
    return result;
}

}  // namespace

// Without any visible element there is no area; otherwise it is the box of the drawing's plan.
std::optional<GeometryBox> drawingPrintArea(const DrawingModel& model) {
    const auto& elements = model.store.elements();
    const bool anyVisible = std::any_of(elements.begin(), elements.end(),
                                        [](const Element& e) { return e.visible(); });
    if (!anyVisible) {
        return std::nullopt;
    }
    return planDrawing(model).box;
}

PrintSettings effectiveSettings(const ScaledPrintOptions& options) {
    PrintSettings s = options.layout;
    // Room for the title strip is reserved only when the strip is printed.
    s.titleStripMm = options.titleStrip ? kTitleStripMm : 0.0;
    return s;
}

ScaledPrintResult writeScaledPdf(const DrawingModel& model, const Renderer& renderer,
                                 const ScaledPrintOptions& options, const QString& path,
                                 const PrintProgress& progress) {
    const PreparedPrint p = prepare(options);
    if (!p.error.isEmpty()) {
        return {false, p.error, 0, 0, 0};
    }
    ScaledPrintResult result =
        writeSheets(model, renderer, p.sheets, inkFor(options.colourMode), path, progress);
    // The denominator is set on failure too, so a caller can still show the scale that was tried.
    result.effectiveDenominator = p.layout.effectiveDenominator;
    if (result.ok) {
        result.message = QStringLiteral("%1 im Maßstab 1:%2 nach „%3“ geschrieben.")
                             .arg(pagesText(result.pages))
                             .arg(result.effectiveDenominator)
                             .arg(path);
    }
    return result;
}

ScaledPrintResult printScaled(const DrawingModel& model, const Renderer& renderer,
                              const ScaledPrintOptions& options, const QString& queue,
                              const PrintProgress& progress) {
    const PreparedPrint p = prepare(options);
    if (!p.error.isEmpty()) {
        return {false, p.error, 0, 0, 0};
    }
    // Without a job title, the job is named after the drawing's file name.
    const QString title = options.jobTitle.isEmpty()
                              ? QStringLiteral("Planora-Druck %1").arg(options.fileName)
                              : options.jobTitle;
    ScaledPrintResult result = sendSheets(model, renderer, p.sheets, inkFor(options.colourMode),
                                          queue, title, options.copies, p.settings, progress);
    result.effectiveDenominator = p.layout.effectiveDenominator;
    if (result.ok) {
        result.message = QStringLiteral("%1 im Maßstab 1:%2 an „%3“ gesendet (Auftrag %4).")
                             .arg(pagesText(result.pages))
                             .arg(result.effectiveDenominator)
                             .arg(queue)
                             .arg(result.jobId);
    }
    return result;
}

// An empty model and a default renderer draw only the cross sheet, in black and without progress
// reports.
ScaledPrintResult writeCalibrationCross(const QString& path, double w, double h) {
    const DrawingModel empty;
    const Renderer renderer;
    ScaledPrintResult result =
        writeSheets(empty, renderer, {calibrationSheet(w, h)}, InkMode::Black, path, {});
    if (result.ok) {
        result.message = QStringLiteral("Das Kalibrierkreuz steht in „%1“.").arg(path);
    }
    return result;
}

ScaledPrintResult printCalibrationCross(const QString& queue, double w, double h) {
    const DrawingModel empty;
    const Renderer renderer;
    // Only the paper size of these settings is read by sendSheets, to choose the job's media.
    PrintSettings paper;
    paper.paperWidthMm = w;
    paper.paperHeightMm = h;
    ScaledPrintResult result =
        sendSheets(empty, renderer, {calibrationSheet(w, h)}, InkMode::Black, queue,
                   QStringLiteral("Planora-Kalibrierung"), 1, paper, {});
    if (result.ok) {
        result.message = QStringLiteral("Das Kalibrierkreuz wurde an „%1“ gesendet.").arg(queue);
    }
    return result;
}

}  // namespace planora
