// The desktop's side of the print preview: the CUPS queues and the scaled print output, the file
// dialog for the PDF, the question after the calibration print and the message boxes.
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>

#include "german_number_field.h"
#include "print_preview_dialog.h"

namespace planora {

namespace {

// Settings key under which the folder of the last written PDF is kept between runs, so the next
// save dialog can start there.
const QString kPdfFolderKey = QStringLiteral("ScaledPrint/pdfFolder");

// Starts the save dialog in the remembered folder when it still exists, keeping only the file name
// of `proposed`. For example, "/home/p/plan.pdf" with "/tmp/out" remembered starts at
// "/tmp/out/plan.pdf". Cancelling returns the empty path and leaves the remembered folder as it
// was.
QString askPdfPathOnDesktop(QWidget* parent, const QString& proposed) {
    QSettings settings(QStringLiteral("Quellmark"), QStringLiteral("Planora"));
    QString start = proposed;
    const QString folder = settings.value(kPdfFolderKey).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        start = QDir(folder).filePath(QFileInfo(proposed).fileName());
    }
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Als PDF speichern"), start,
                                                QStringLiteral("PDF-Dateien (*.pdf)"));
    if (path.isEmpty()) {
        return path;
    }
    // The dialog's filter does not add the suffix, so it is appended here. The test ignores case,
    // so "Plan.PDF" is kept as typed.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".pdf");
    }
    // The folder is remembered only after a path was actually chosen.
    settings.setValue(kPdfFolderKey, QFileInfo(path).absolutePath());
    return path;
}

// The range 50–199.9 keeps every entry above zero and below twice the nominal 100 mm, so
// calibrationFactor always accepts it. The start value 100 leaves the factor unchanged if the user
// just confirms.
QDoubleSpinBox* measuredBox() {
    auto* box = new QDoubleSpinBox;
    useGermanNumbers(box);
    box->setRange(50.0, 199.9);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(100.0);
    return box;
}

// Modal dialog on the stack: the spin boxes belong to it through the layout and are destroyed with
// it. That is why their values are read before returning. Cancel or close gives no measurement.
std::optional<std::pair<double, double>> askMeasuredOnDesktop(QWidget* parent,
                                                              const QString& queue) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Kalibrieren"));
    auto* text = new QLabel(
        QStringLiteral("Die Testseite ist an „%1“ gesendet: ein Kreuz aus zwei Linien von je "
                       "100 mm. Legen Sie ein Lineal an und tragen Sie ein, wie lang die Linien "
                       "auf dem Papier sind.")
            .arg(queue));
    text->setWordWrap(true);
    QDoubleSpinBox* x = measuredBox();
    QDoubleSpinBox* y = measuredBox();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Waagrechte Linie (&X):"), x);
    form->addRow(QStringLiteral("Senkrechte Linie (&Y):"), y);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return std::make_pair(x->value(), y->value());
}

// `error` only chooses a warning box over an information box; both carry the same title.
void tellOnDesktop(QWidget* parent, const QString& text, bool error) {
    if (error) {
        QMessageBox::warning(parent, QStringLiteral("Drucken mit Maßstab"), text);
    } else {
        QMessageBox::information(parent, QStringLiteral("Drucken mit Maßstab"), text);
    }
}

}  // namespace

// The print and PDF lambdas hold `model` and `renderer` by reference, so both must outlive every
// use of the returned services.
PrintPreviewServices PrintPreviewServices::desktop(const DrawingModel& model,
                                                   const Renderer& renderer) {
    PrintPreviewServices s;
    // Asks for the queues anew on each call, so the list reflects printers added since the last
    // one.
    s.queues = [] { return printQueues(); };
    s.print = [&model, &renderer](const ScaledPrintOptions& options, const QString& queue,
                                  const PrintProgress& progress) {
        return printScaled(model, renderer, options, queue, progress);
    };
    s.writePdf = [&model, &renderer](const ScaledPrintOptions& options, const QString& path,
                                     const PrintProgress& progress) {
        return writeScaledPdf(model, renderer, options, path, progress);
    };
    s.printCross = [](const QString& queue, double w, double h) {
        return printCalibrationCross(queue, w, h);
    };
    s.askPdfPath = askPdfPathOnDesktop;
    s.askMeasured = askMeasuredOnDesktop;
    s.tell = tellOnDesktop;
    return s;
}

}  // namespace planora
