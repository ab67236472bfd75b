/*
 * Dialog for printing the drawing at a chosen scale over one or more sheets. Each control change
 * ends in relayout, which builds ScaledPrintOptions from the controls, lays out the sheets and
 * hands the result to the canvas, which draws its picture through the PreviewPictureWorker. The
 * settings are stored per printer queue: they are loaded when a queue is chosen and saved when the
 * queue changes, on done, on printing, on PDF output and on calibration. filling_ suppresses
 * relayout while controls are filled in code, so a queue switch ends in one relayout.
 */
#include "print_preview_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "german_number_field.h"
#include "drawing_model.h"
#include "preview_canvas.h"
#include "preview_picture.h"
#include "renderer.h"

namespace planora {

namespace {

// Item data of the scale box. When the item is chosen, chosenScale passes this text to
// parsePrintScale, and memoryFromChoices stores it.
const QString kAsDrawn = QStringLiteral("wie gezeichnet");
const QString kFit = QStringLiteral("auf Seite einpassen");

// Must match the order of the items added to area_box_.
enum AreaChoice { AreaWhole = 0, AreaView = 1, AreaWindow = 2 };

// Grey and Black map to their own preview mode; Colour and any other value show in colour.
PreviewColours previewColours(PrintColourMode mode) {
    switch (mode) {
        case PrintColourMode::Grey:
            return PreviewColours::Grey;
        case PrintColourMode::Black:
            return PreviewColours::Black;
        case PrintColourMode::Colour:
            break;
    }
    return PreviewColours::Colour;
}

// For example 50 gives "1:50"; used for item texts, item data and the effective scale label.
QString scaleText(int denominator) {
    return QStringLiteral("1:%1").arg(denominator);
}

}  // namespace

PrintPreviewDialog::PrintPreviewDialog(const PrintPreviewSource& source,
                                       PrintPreviewServices services, QWidget* parent)
    : QDialog(parent), source_(source), services_(std::move(services)) {
    setWindowTitle(QStringLiteral("Drucken mit Maßstab"));
    area_ = source_.wholeDrawing;
    // Without both a model and a renderer no worker exists, and the canvas receives nullptr.
    if (source_.model && source_.renderer) {
        worker_ = std::make_unique<PreviewPictureWorker>(source_.model->store, *source_.renderer);
    }
    // Controls must exist before fillQueues, which fills printer_ and may disable printButton_ and
    // calibrateButton_.
    buildControls();
    canvas_->setPictureWorker(worker_.get());
    // Selecting the starting queue runs queueChosen, which loads that queue's settings and lays
    // out the first preview.
    fillQueues();
    resize(1100, 720);
}

// If done() has not run, worker_ is destroyed here and its destructor joins the drawing thread.
PrintPreviewDialog::~PrintPreviewDialog() = default;

void PrintPreviewDialog::buildControls() {
    auto* controls = new QVBoxLayout;
    controls->addWidget(buildPaperBox());
    controls->addWidget(buildScaleBox());
    controls->addWidget(buildMarksBox());
    controls->addStretch(1);
    canvas_ = new PreviewCanvas(this);
    canvas_->setMode(PreviewCanvas::Mode::MoveDrawing);
    connect(canvas_, &PreviewCanvas::sheetClicked, this, &PrintPreviewDialog::sheetClicked);
    connect(canvas_, &PreviewCanvas::drawingDragged, this, &PrintPreviewDialog::drawingDragged);
    connect(canvas_, &PreviewCanvas::windowChosen, this, &PrintPreviewDialog::windowChosen);
    hint_ =
        new QLabel(QStringLiteral("Ziehen verschiebt die Zeichnung auf dem Papier; ein Klick "
                                  "auf ein Blatt lässt es aus oder nimmt es wieder auf."));
    hint_->setWordWrap(true);
    auto* right = new QVBoxLayout;
    right->addWidget(canvas_, 1);
    right->addWidget(hint_);
    right->addLayout(buildButtons());
    auto* top = new QHBoxLayout(this);
    top->addLayout(controls, 0);
    top->addLayout(right, 1);
}

QWidget* PrintPreviewDialog::buildPaperBox() {
    auto* box = new QGroupBox(QStringLiteral("Drucker und Papier"));
    auto* form = new QFormLayout(box);
    printer_ = new QComboBox;
    paper_ = new QComboBox;
    orientation_ = new QComboBox;
    orientation_->addItems({QStringLiteral("Hochformat"), QStringLiteral("Querformat")});
    copies_ = new QSpinBox;
    useGermanNumbers(copies_);
    copies_->setRange(1, 999);
    form->addRow(QStringLiteral("D&rucker:"), printer_);
    form->addRow(QStringLiteral("&Papier:"), paper_);
    form->addRow(QStringLiteral("&Ausrichtung:"), orientation_);
    form->addRow(QStringLiteral("&Exemplare:"), copies_);
    // Changing printer saves the old queue's settings and loads the new one's before laying out
    // again.
    connect(printer_, &QComboBox::currentIndexChanged, this, &PrintPreviewDialog::queueChosen);
    // relayout(true) clears the left-out sheets, because a new paper size or orientation changes
    // the sheet grid.
    connect(paper_, &QComboBox::currentIndexChanged, this, [this] { relayout(true); });
    connect(orientation_, &QComboBox::currentIndexChanged, this, [this] { relayout(true); });
    return box;
}

QWidget* PrintPreviewDialog::buildScaleBox() {
    auto* box = new QGroupBox(QStringLiteral("Maßstab und Bereich"));
    auto* form = new QFormLayout(box);
    scale_ = new QComboBox;
    scale_->setEditable(true);
    scale_->setInsertPolicy(QComboBox::NoInsert);
    scale_->setCompleter(nullptr);  // "1:50" typed must not become "1:500"
    // The visible text includes the drawing's own scale, but the data is kAsDrawn, so the stored
    // choice stays the same when that scale differs.
    scale_->addItem(
        QStringLiteral("wie gezeichnet (%1)").arg(scaleText(source_.drawingDenominator)), kAsDrawn);
    for (int d : standardScaleDenominators()) {
        // For standard scales the data equals the visible text, e.g. "1:100".
        scale_->addItem(scaleText(d), scaleText(d));
    }
    scale_->addItem(kFit, kFit);
    effective_ = new QLabel;
    QFont bold = effective_->font();
    bold.setBold(true);
    effective_->setFont(bold);
    area_box_ = new QComboBox;
    area_box_->addItems({QStringLiteral("Ganze Zeichnung"), QStringLiteral("Aktuelle Ansicht"),
                         QStringLiteral("Fenster im Vorschaubild ...")});
    if (!source_.currentView) {
        area_box_->setItemData(AreaView, 0, Qt::UserRole - 1);  // not selectable
    }
    colours_ = new QComboBox;
    colours_->addItems(
        {QStringLiteral("Farbe"), QStringLiteral("Graustufen"), QStringLiteral("Schwarz")});
    form->addRow(QStringLiteral("&Maßstab:"), scale_);
    form->addRow(QStringLiteral("Gedruckt in:"), effective_);
    form->addRow(QStringLiteral("&Bereich:"), area_box_);
    form->addRow(QStringLiteral("&Farben:"), colours_);
    // Both picking an item and finishing typed text apply the scale.
    connect(scale_, &QComboBox::activated, this, [this] { scaleEdited(); });
    connect(scale_->lineEdit(), &QLineEdit::editingFinished, this, [this] { scaleEdited(); });
    connect(area_box_, &QComboBox::activated, this, &PrintPreviewDialog::areaChosen);
    // Colours do not change the sheet grid, so the left-out sheets are kept.
    connect(colours_, &QComboBox::currentIndexChanged, this, [this] { relayout(false); });
    return box;
}

QWidget* PrintPreviewDialog::buildMarksBox() {
    auto* box = new QGroupBox(QStringLiteral("Blätter"));
    auto* form = new QFormLayout(box);
    overlap_ = new QDoubleSpinBox;
    useGermanNumbers(overlap_);
    // Overlap is limited to 0–100 mm in 0.1 mm steps and starts at 10 mm.
    overlap_->setRange(0.0, 100.0);
    overlap_->setDecimals(1);
    overlap_->setSuffix(QStringLiteral(" mm"));
    overlap_->setValue(10.0);
    cropMarks_ = new QCheckBox(QStringLiteral("&Schnittmarken"));
    glueMarks_ = new QCheckBox(QStringLiteral("&Klebemarken"));
    keyLine_ = new QCheckBox(QStringLiteral("Blattkenn&ung auf jedem Blatt"));
    titleStrip_ = new QCheckBox(QStringLiteral("&Titelstreifen mit Maßstabsleiste"));
    sheets_ = new QLabel;
    sheets_->setWordWrap(true);
    calibration_ = new QLabel;
    form->addRow(QStringLiteral("Über&lappung:"), overlap_);
    // Crop marks, glue marks and the key line trigger no relayout; currentOptions reads them when
    // printing or writing a PDF.
    form->addRow(cropMarks_);
    form->addRow(glueMarks_);
    form->addRow(keyLine_);
    form->addRow(titleStrip_);
    form->addRow(QStringLiteral("Seiten:"), sheets_);
    form->addRow(QStringLiteral("Kalibrierung:"), calibration_);
    connect(overlap_, &QDoubleSpinBox::valueChanged, this, [this] { relayout(true); });
    // Toggling the title strip relays out, keeping the left-out sheets.
    connect(titleStrip_, &QCheckBox::toggled, this, [this] { relayout(false); });
    return box;
}

QLayout* PrintPreviewDialog::buildButtons() {
    calibrateButton_ = new QPushButton(QStringLiteral("Kal&ibrieren ..."));
    pdfButton_ = new QPushButton(QStringLiteral("Als PDF spei&chern ..."));
    printButton_ = new QPushButton(QStringLiteral("&Drucken"));
    // No default button: Enter in the scale box applies the scale typed, it does not print.
    for (QPushButton* b : {calibrateButton_, pdfButton_, printButton_}) {
        b->setAutoDefault(false);
    }
    auto* close = new QPushButton(QStringLiteral("Schließen"));
    close->setAutoDefault(false);
    connect(calibrateButton_, &QPushButton::clicked, this, &PrintPreviewDialog::calibrate);
    connect(pdfButton_, &QPushButton::clicked, this, &PrintPreviewDialog::saveAsPdf);
    connect(printButton_, &QPushButton::clicked, this, &PrintPreviewDialog::print);
    // Closing goes through reject and thus done(), so the choices are still remembered.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(calibrateButton_);
    row->addStretch(1);
    row->addWidget(pdfButton_);
    row->addWidget(printButton_);
    row->addWidget(close);
    return row;
}

// ---- Printers and what is remembered for them ----

void PrintPreviewDialog::fillQueues() {
    // With no queue service, the list stays empty and the placeholder below is used.
    queues_ = services_.queues ? services_.queues() : std::vector<PrintQueue>{};
    const QString last = lastQueue();
    int chosen = -1;
    // addItem makes the first entry current and emits currentIndexChanged; filling_ makes
    // queueChosen ignore that.
    filling_ = true;
    for (std::size_t i = 0; i < queues_.size(); ++i) {
        const PrintQueue& q = queues_[i];
        printer_->addItem(q.description == q.name || q.description.isEmpty()
                              ? q.name
                              : QStringLiteral("%1 (%2)").arg(q.name, q.description),
                          q.name);
        // The last used queue wins; a default queue is taken only while nothing has matched yet.
        // With [A default, B last], B is chosen.
        if (q.name == last || (chosen < 0 && q.isDefault)) {
            chosen = static_cast<int>(i);
        }
    }
    filling_ = false;
    if (queues_.empty()) {
        // Without a printer the sheets can still be laid out and written as PDF, on A4 to A0.
        printer_->addItem(QStringLiteral("(kein Drucker eingerichtet)"), QString());
        printButton_->setEnabled(false);
        calibrateButton_->setEnabled(false);
    }
    // Going through -1 makes the next call emit currentIndexChanged even when index 0 is already
    // current, so queueChosen runs once with filling_ false.
    printer_->setCurrentIndex(-1);
    printer_->setCurrentIndex(std::max(chosen, 0));
}

QString PrintPreviewDialog::currentQueue() const {
    return printer_->currentData().toString();
}

void PrintPreviewDialog::queueChosen() {
    // Index -1 is the reset in fillQueues.
    if (filling_ || printer_->currentIndex() < 0) {
        return;
    }
    if (!shownQueue_.isEmpty()) {
        // The settings of the queue shown so far are saved before the new queue's settings replace
        // them.
        saveQueueMemory(shownQueue_, memoryFromChoices());
    }
    shownQueue_ = currentQueue();
    const QueueMemory memory = shownQueue_.isEmpty() ? QueueMemory{} : loadQueueMemory(shownQueue_);
    PrintQueue queue;
    const int i = printer_->currentIndex();
    // For the placeholder, index 0 lies beyond an empty queues_, so a default PrintQueue with no
    // papers is used.
    if (i >= 0 && i < static_cast<int>(queues_.size())) {
        queue = queues_[static_cast<std::size_t>(i)];
    }
    if (queue.papers.empty()) {
        // A queue that reports no papers gets the standard sizes, so a layout and a PDF stay
        // possible.
        queue.papers = standardPapers();
    }
    // Filling papers and applying memory changes many controls; filling_ holds back their
    // relayouts until the single one below.
    filling_ = true;
    // The paper remembered for this queue is preferred; otherwise the queue's default is used.
    fillPapers(queue, memory.paper.isEmpty() ? queue.defaultPaper : memory.paper);
    applyMemory(memory);
    filling_ = false;
    relayout(true);
}

void PrintPreviewDialog::fillPapers(const PrintQueue& queue, const QString& wanted) {
    paper_->clear();
    int chosen = -1;
    for (const PaperSize& p : queue.papers) {
        // Item data is the list [name, width mm, height mm]; currentOptions requires exactly three
        // entries.
        paper_->addItem(QStringLiteral("%1 (%2 × %3 mm)")
                            .arg(p.name)
                            .arg(std::round(p.widthMm))
                            .arg(std::round(p.heightMm)),
                        QVariant::fromValue(QList<QVariant>{p.name, p.widthMm, p.heightMm}));
        // The wanted name matches case-insensitively and wins over the default paper; the default
        // counts only while nothing has matched yet.
        if (p.name.compare(wanted, Qt::CaseInsensitive) == 0 ||
            (chosen < 0 && p.name == queue.defaultPaper)) {
            chosen = paper_->count() - 1;
        }
    }
    // Falls back to the first paper when neither name matches.
    paper_->setCurrentIndex(std::max(chosen, 0));
}

void PrintPreviewDialog::applyMemory(const QueueMemory& m) {
    // Kept so that memoryFromChoices and currentOptions carry over fields that no control shows,
    // such as the calibration factors.
    memory_ = m;
    orientation_->setCurrentIndex(m.landscape ? 1 : 0);
    copies_->setValue(m.copies);
    // Stored item data, such as kAsDrawn or "1:100", selects its item; any other text, such as
    // "1:75", is put into the edit field.
    const int scaleIndex = scale_->findData(m.scale);
    if (scaleIndex >= 0) {
        scale_->setCurrentIndex(scaleIndex);
    } else {
        scale_->setEditText(m.scale);
    }
    // The enum's integer value is used as the index; colourMode() casts the index back the same
    // way.
    colours_->setCurrentIndex(static_cast<int>(m.colourMode));
    overlap_->setValue(m.overlapMm);
    cropMarks_->setChecked(m.cropMarks);
    glueMarks_->setChecked(m.glueMarks);
    keyLine_->setChecked(m.keyLine);
    titleStrip_->setChecked(m.titleStrip);
    showCalibration();
}

QueueMemory PrintPreviewDialog::memoryFromChoices() const {
    // Starts from memory_ so the calibration factors survive.
    QueueMemory m = memory_;
    m.paper = paper_->currentData().toList().value(0).toString();
    m.landscape = orientation_->currentIndex() == 1;
    m.copies = copies_->value();
    const QString data = scale_->currentData().toString();
    // When the edit text is still the current item's text, the item data is stored, so "wie
    // gezeichnet (1:100)" becomes kAsDrawn; typed text such as "1:75" is stored trimmed.
    m.scale = scale_->currentText() == scale_->itemText(scale_->currentIndex()) && !data.isEmpty()
                  ? data
                  : scale_->currentText().trimmed();
    m.colourMode = colourMode();
    m.overlapMm = overlap_->value();
    m.cropMarks = cropMarks_->isChecked();
    m.glueMarks = glueMarks_->isChecked();
    m.keyLine = keyLine_->isChecked();
    m.titleStrip = titleStrip_->isChecked();
    return m;
}

void PrintPreviewDialog::rememberChoices() {
    // The placeholder queue has no name, so nothing is stored.
    if (shownQueue_.isEmpty()) {
        return;
    }
    memory_ = memoryFromChoices();
    saveQueueMemory(shownQueue_, memory_);
    saveLastQueue(shownQueue_);
}

void PrintPreviewDialog::done(int result) {
    rememberChoices();
    // The canvas is detached before the worker goes, so it no longer refers to it.
    canvas_->setPictureWorker(nullptr);
    worker_.reset();  // no thread reads the drawing once the window is gone
    QDialog::done(result);
}

void PrintPreviewDialog::showCalibration() {
    // For example 1.0025 is shown as "1,003" (German decimal comma, three places).
    const QLocale german(QLocale::German, QLocale::Germany);
    calibration_->setText(QStringLiteral("X %1 · Y %2")
                              .arg(german.toString(memory_.calibrationX, 'f', 3),
                                   german.toString(memory_.calibrationY, 'f', 3)));
}

// ---- Scale, area and the layout ----

std::optional<PrintScale> PrintPreviewDialog::chosenScale(QString* error) const {
    const QString text = scale_->currentText().trimmed();
    // Text equal to an item's text uses that item's data, so the "wie gezeichnet (…)" entry is
    // parsed as kAsDrawn rather than its visible text.
    const int i = scale_->findText(text);
    const QString value = i >= 0 ? scale_->itemData(i).toString() : text;
    const PrintScaleParse parsed = parsePrintScale(value.toStdString());
    // error is written only on failure and only when a pointer is given.
    if (!parsed.scale && error) {
        *error = QString::fromStdString(parsed.error);
    }
    return parsed.scale;
}

PrintColourMode PrintPreviewDialog::colourMode() const {
    // The index is clamped to 0–2, so -1 (empty box) reads as the first mode.
    return static_cast<PrintColourMode>(std::clamp(colours_->currentIndex(), 0, 2));
}

void PrintPreviewDialog::scaleEdited() {
    relayout(true);
}

void PrintPreviewDialog::areaChosen(int index) {
    // Choosing a window only switches the canvas mode; area_ changes later, in windowChosen.
    if (index == AreaWindow) {
        canvas_->setMode(PreviewCanvas::Mode::ChooseWindow);
        hint_->setText(
            QStringLiteral("Ziehen Sie im Vorschaubild ein Fenster um den Teil der "
                           "Zeichnung, der gedruckt werden soll."));
        return;
    }
    // Falls back to the whole drawing when no current view exists.
    area_ = index == AreaView && source_.currentView ? *source_.currentView : source_.wholeDrawing;
    // A new area starts undisplaced on the paper.
    offsetXMm_ = offsetYMm_ = 0.0;
    canvas_->setMode(PreviewCanvas::Mode::MoveDrawing);
    relayout(true);
}

void PrintPreviewDialog::windowChosen(const PreviewRect& pixels) {
    canvas_->setMode(PreviewCanvas::Mode::MoveDrawing);
    hint_->setText(
        QStringLiteral("Ziehen verschiebt die Zeichnung auf dem Papier; ein Klick auf "
                       "ein Blatt lässt es aus oder nimmt es wieder auf."));
    const auto& geometry = canvas_->geometry();
    // Without canvas geometry the window is ignored, but the canvas mode and hint are still
    // restored.
    if (!geometry) {
        return;
    }
    // When the pixel rectangle gives no box, area_ and the offsets are left as they were.
    if (const auto box = geometry->drawingBoxUnder(canvas_->frame(), pixels)) {
        area_ = *box;
        offsetXMm_ = offsetYMm_ = 0.0;
        relayout(true);
    }
}

std::optional<ScaledPrintOptions> PrintPreviewDialog::currentOptions() const {
    QString error;
    const auto scale = chosenScale(&error);
    // Returns nothing when the scale does not parse or the paper item lacks its three-entry data.
    if (!scale) {
        return std::nullopt;
    }
    const QList<QVariant> paper = paper_->currentData().toList();
    if (paper.size() != 3) {
        return std::nullopt;
    }
    ScaledPrintOptions o;
    const double w = paper[1].toDouble(), h = paper[2].toDouble();
    const bool landscape = orientation_->currentIndex() == 1;
    // The orientation decides the sides: A4 at 210 × 297 in landscape gives width 297 and height
    // 210.
    o.layout.paperWidthMm = landscape ? std::max(w, h) : std::min(w, h);
    o.layout.paperHeightMm = landscape ? std::min(w, h) : std::max(w, h);
    o.layout.overlapMm = overlap_->value();
    o.layout.scale = *scale;
    o.layout.drawingDenominator = source_.drawingDenominator;
    o.layout.area = area_;
    o.layout.offsetXMm = offsetXMm_;
    o.layout.offsetYMm = offsetYMm_;
    o.layout.calibrationX = memory_.calibrationX;
    o.layout.calibrationY = memory_.calibrationY;
    // Sheets left out by clicks are passed on, so the layout omits them.
    o.layout.leftOut = leftOut_;
    o.colourMode = colourMode();
    o.copies = copies_->value();
    o.cropMarks = cropMarks_->isChecked();
    o.glueMarks = glueMarks_->isChecked();
    o.keyLine = keyLine_->isChecked();
    o.titleStrip = titleStrip_->isChecked();
    o.fileName = source_.fileName;
    return o;
}

void PrintPreviewDialog::relayout(bool shapeChanged) {
    if (filling_) {
        return;
    }
    if (shapeChanged) {
        // A different shape means a different sheet grid, so sheets left out by key no longer
        // apply.
        leftOut_.clear();
    }
    layout_.reset();
    QString error;
    std::optional<ScaledPrintOptions> options = currentOptions();
    // chosenScale runs again only to fetch its error text; if the scale parses, the failure is put
    // down to the paper.
    if (!options && !chosenScale(&error)) {
        status_ = error;
    } else if (!options) {
        status_ = QStringLiteral("Der Drucker nennt kein Papier.");
    } else {
        const PrintSettings settings = effectiveSettings(*options);
        const PrintLayoutResult laid = layoutPrint(settings);
        if (laid.layout) {
            layout_ = laid.layout;
            // Trims leftOut_ to the current grid.
            dropMissingSheets(leftOut_, layout_->columns, layout_->rows);
            canvas_->showLayout(settings, *layout_, previewColours(options->colourMode));
            const int all = layout_->columns * layout_->rows;
            const int printed = static_cast<int>(layout_->sheets.size());
            // With all sheets printed, e.g. "6 Blätter (3 × 2)"; with one of 3 × 2 left out, "5
            // von 6 Blättern (3 × 2), 1 ausgelassen".
            status_ =
                printed == all
                    ? QStringLiteral("%1 %2 (%3 × %4)")
                          .arg(printed)
                          .arg(printed == 1 ? QStringLiteral("Blatt") : QStringLiteral("Blätter"))
                          .arg(layout_->columns)
                          .arg(layout_->rows)
                    : QStringLiteral("%1 von %2 Blättern (%3 × %4), %5 ausgelassen")
                          .arg(printed)
                          .arg(all)
                          .arg(layout_->columns)
                          .arg(layout_->rows)
                          .arg(all - printed);
        } else {
            status_ = QString::fromStdString(laid.error);
        }
    }
    if (!layout_) {
        // On any failure the canvas shows the same text as the sheet label.
        canvas_->showMessage(status_);
        effective_->setText(QStringLiteral("–"));
    } else {
        effective_->setText(scaleText(layout_->effectiveDenominator));
    }
    sheets_->setText(status_);
    sheets_->setStyleSheet(layout_ ? QString() : QStringLiteral("color: #b00000;"));
    // Printing needs both a layout and a real queue; PDF output needs only a layout.
    printButton_->setEnabled(layout_.has_value() && !currentQueue().isEmpty());
    pdfButton_->setEnabled(layout_.has_value());
    setWindowTitle(
        layout_ ? QStringLiteral("Drucken mit Maßstab – %1 – %2, %3")
                      .arg(source_.fileName, status_, scaleText(layout_->effectiveDenominator))
                : QStringLiteral("Drucken mit Maßstab – %1").arg(source_.fileName));
}

QString PrintPreviewDialog::statusText() const {
    return status_;
}

void PrintPreviewDialog::finishPicture() {
    if (worker_) {
        // busy_ clears only after the picture is posted, so processEvents then delivers
        // pictureReady to the canvas.
        worker_->waitIdle();
        QCoreApplication::processEvents();
    }
}

// ---- The mouse on the preview ----

void PrintPreviewDialog::sheetClicked(const QString& key) {
    if (!layout_) {
        return;
    }
    // When toggleSheet returns false, the label shows that the last sheet cannot be left out, and
    // no relayout runs.
    if (toggleSheet(leftOut_, key.toStdString(), layout_->columns * layout_->rows)) {
        relayout(false);
    } else {
        sheets_->setText(QStringLiteral("Das letzte Blatt kann nicht ausgelassen werden."));
    }
}

void PrintPreviewDialog::drawingDragged(double dx, double dy, bool finished) {
    // The offset at the start of the drag is kept, and each call applies dx and dy to that value
    // rather than adding step by step.
    if (!dragStarted_) {
        dragStarted_ = true;
        dragStartX_ = offsetXMm_;
        dragStartY_ = offsetYMm_;
    }
    const PaperOffset o =
        draggedOffset(dragStartX_, dragStartY_, dx, dy, canvas_->frame().pixelsPerMm);
    if (finished) {
        // Clearing the flag lets the next drag capture a fresh starting offset.
        dragStarted_ = false;
    }
    offsetXMm_ = o.xMm;
    offsetYMm_ = o.yMm;
    // relayout(false) keeps the left-out sheets while dragging.
    relayout(false);
}

// ---- Printing, PDF and calibration ----

PrintProgress PrintPreviewDialog::progressFor(const QString& text) {
    // Held by shared_ptr so that every copy of the returned callback keeps the dialog alive. Range
    // 0–0 shows a busy bar until the first setMaximum.
    auto progress =
        std::make_shared<QProgressDialog>(text, QStringLiteral("Abbrechen"), 0, 0, this);
    progress->setWindowModality(Qt::WindowModal);
    // The dialog appears only when the work takes longer than 500 ms.
    progress->setMinimumDuration(500);
    return [progress](int done, int total) {
        progress->setMaximum(total);
        progress->setValue(done);
        // Processing events keeps the window responsive and lets a click on Abbrechen be seen; the
        // callback returns false once it has been.
        QCoreApplication::processEvents();
        return !progress->wasCanceled();
    };
}

void PrintPreviewDialog::print() {
    const auto options = currentOptions();
    if (!options || !layout_ || currentQueue().isEmpty() || !services_.print) {
        return;
    }
    // Choices are saved before sending, so they are kept even when printing fails.
    rememberChoices();
    const ScaledPrintResult r =
        services_.print(*options, currentQueue(), progressFor(QStringLiteral("Drucke ...")));
    if (!r.ok) {
        services_.tell(this, r.message, true);
        return;
    }
    emit printed(r.message);
    // accept goes through done(), which stops the worker and closes the dialog.
    accept();
}

void PrintPreviewDialog::saveAsPdf() {
    const auto options = currentOptions();
    if (!options || !layout_ || !services_.writePdf) {
        return;
    }
    const QFileInfo drawing(source_.filePath);
    const QString proposed =
        drawing.absoluteDir().filePath(drawing.completeBaseName() + QStringLiteral(".pdf"));
    const QString path = services_.askPdfPath(this, proposed);
    if (path.isEmpty()) {
        return;
    }
    // A chosen path equal to the drawing's own file is refused.
    if (QFileInfo(path).absoluteFilePath() == drawing.absoluteFilePath()) {
        services_.tell(this, QStringLiteral("Die Zeichnung selbst wird nicht überschrieben."),
                       true);
        return;
    }
    rememberChoices();
    const ScaledPrintResult r =
        services_.writePdf(*options, path, progressFor(QStringLiteral("Schreibe PDF ...")));
    services_.tell(this, r.message, !r.ok);
    // The dialog stays open after a PDF is written, unlike after printing.
    if (r.ok) {
        emit printed(r.message);
    }
}

void PrintPreviewDialog::calibrate() {
    const auto options = currentOptions();
    const QString queue = currentQueue();
    if (!options || queue.isEmpty() || !services_.printCross) {
        return;
    }
    const ScaledPrintResult sent =
        services_.printCross(queue, options->layout.paperWidthMm, options->layout.paperHeightMm);
    if (!sent.ok) {
        services_.tell(this, sent.message, true);
        return;
    }
    const auto measured = services_.askMeasured(this, queue);
    if (!measured) {
        return;
    }
    // The cross is printed at its nominal size, without the factors in use: what the ruler
    // shows is the printer's own stretch.
    const auto fx = calibrationFactor(100.0, measured->first, 1.0);
    // The nominal length is 100 mm; when either factor cannot be computed, the old calibration is
    // kept.
    const auto fy = calibrationFactor(100.0, measured->second, 1.0);
    if (!fx || !fy) {
        services_.tell(this,
                       QStringLiteral("Die gemessenen Längen müssen zwischen 0 und 200 mm "
                                      "liegen; die Kalibrierung bleibt, wie sie war."),
                       true);
        return;
    }
    // Reads the controls first so unsaved choices are not lost when memory_ is stored with the new
    // factors.
    memory_ = memoryFromChoices();
    memory_.calibrationX = *fx;
    memory_.calibrationY = *fy;
    saveQueueMemory(queue, memory_);
    showCalibration();
    // Relays out with the new factors, keeping the left-out sheets.
    relayout(false);
}

}  // namespace planora
