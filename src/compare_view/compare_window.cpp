/*
 * Runs a comparison of two drawing files in a window, from the background work to the list of
 * changes and the view. The constructor sets the renderer's colours, reads both ignore options
 * from the settings and builds the widgets. start and every option change call runComparison,
 * which starts a thread that reads the revisions with readRevision, compares them and builds the
 * comparison drawing. Progress and the outcome come back to the GUI thread as queued calls tagged
 * with a generation number, and finished drops any whose number is stale. showOutcome installs the
 * drawing and fills the list, and current_ with showCurrent steers zoom and frame.
 */
#include "compare_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "change_steps.h"
#include "compare_picture.h"
#include "element_intake.h"
#include "german_number_field.h"
#include "graphics_window.h"
#include "local_file_names.h"
#include "open_drawing.h"
#include "painter_surface.h"

namespace planora {

namespace {

constexpr char kCaption[] = "Vergleich";

// The settings hold both ignore options: the constructor reads them, and setIgnoreText and
// setIgnorePens write them back.
QSettings programSettings() {
    return QSettings(QStringLiteral("Quellmark"), QStringLiteral("Planora"));
}

QString displayName(const QString& path) {
    return QFileInfo(path).fileName();
}

// A 14 by 14 pixel square in the group's colour, used as the icon of that group's check box.
QIcon swatch(std::uint32_t colour) {
    QPixmap p(14, 14);
    p.fill(colourFromColorref(colour));
    return QIcon(p);
}

// Reads one revision as stored (layers switched off in the file are compared too).
std::shared_ptr<const DrawingModel> readRevision(const QString& path,
                                                 const std::atomic<bool>* cancel,
                                                 std::function<void(int)> progress,
                                                 QString& error) {
    // A returned reason stops the read before the file is opened, and that reason becomes the
    // error.
    if (const auto why = nonRegularFileText(path)) {
        error = *why;
        return nullptr;
    }
    OpenOptions options = figureOpenOptions();
    options.hideSwitchedOffLayers = false;
    options.cancel = cancel;
    options.progress = std::move(progress);
    OpenResult read = openDrawing(localFileName(path), std::move(options));
    // A cancelled read returns null with the error left empty; the job then marks the outcome
    // cancelled, and finished drops it without a message.
    if (read.cancelled) {
        return nullptr;
    }
    // The message names only the file, not its folder, and an empty reader error is replaced by
    // "unbekannter Fehler".
    if (!read.ok()) {
        error =
            QStringLiteral("%1 kann nicht gelesen werden: %2")
                .arg(displayName(path), read.error.empty() ? QStringLiteral("unbekannter Fehler")
                                                           : QString::fromStdString(read.error));
        return nullptr;
    }
    // The model is moved into a shared const object, so the window and later runs can use one
    // copy.
    return std::make_shared<const DrawingModel>(std::move(*read.model));
}

}  // namespace

// What one run hands to the GUI thread: a non-empty error or a null drawing means failure, and the
// drawings come back so that later runs need not read them again.
struct CompareWindow::Outcome {
    QString error;
    bool cancelled = false;
    std::shared_ptr<const DrawingModel> oldDrawing;
    std::shared_ptr<const DrawingModel> newDrawing;
    std::shared_ptr<const CompareResult> result;
    std::unique_ptr<ComparisonDrawing> drawing;
};

// The threads that read and compare. Each run has a cancel flag of its own; a cancelled run
// goes on to its end unseen (comparing cannot be broken off), and the window waits for every
// run only when it goes.
struct CompareWindow::Worker {
    // cancel and done are shared with the run's job, so both flags live as long as either the
    // thread or this entry does.
    struct Run {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Run> runs;
    // Raised by each new run and by cancel; queued progress and outcome calls compare their
    // captured number with it and do nothing when it differs.
    std::uint64_t generation = 0;
    // True from runComparison until finished accepts an outcome or cancel ends the wait.
    bool busy = false;

    void cancelAll() {
        for (Run& r : runs) {
            r.cancel->store(true);
        }
    }
    // Joins only runs whose done flag is set. The job sets it as its last step, after posting its
    // outcome, so this join waits at most for the job's return.
    void dropEnded() {
        std::erase_if(runs, [](Run& r) {
            if (!r.done->load()) {
                return false;
            }
            r.thread.join();
            return true;
        });
    }
    // The joins block until every run has ended, including a comparison that was cancelled but
    // still runs to its end.
    ~Worker() {
        cancelAll();
        for (Run& r : runs) {
            r.thread.join();
        }
    }
};

CompareWindow::CompareWindow(QString oldPath, QString newPath, std::uint32_t background,
                             QWidget* parent)
    : QWidget(parent, Qt::Window),
      oldPath_(std::move(oldPath)),
      newPath_(std::move(newPath)),
      worker_(std::make_unique<Worker>()) {
    // The window deletes itself when closed, which destroys worker_ and so joins its threads.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption());
    useCompareColours(state_.renderer);
    state_.renderer.setBackgroundColour(background);
    QSettings settings = programSettings();
    // A key that is missing from the settings reads as false.
    options_.ignoreText = settings.value(QStringLiteral("vergleich/texteUebergehen")).toBool();
    options_.ignorePens = settings.value(QStringLiteral("vergleich/stifteUebergehen")).toBool();
    buildWidgets();
    resize(1200, 800);
}

// The view was built on state_, so its picture work is finished here while state_ still exists.
CompareWindow::~CompareWindow() {
    if (graphics_) {
        graphics_->finishPictures();
    }
}

void CompareWindow::setHooks(CompareWindowHooks hooks) {
    hooks_ = std::move(hooks);
}

void CompareWindow::buildWidgets() {
    auto* splitter = new QSplitter(this);
    graphics_ = new GraphicsWindow(state_, splitter);
    graphics_->setPictureWorkerEnabled(true);
    splitter->addWidget(graphics_);
    splitter->addWidget(buildSidePanel());
    splitter->setStretchFactor(0, 1);
    // The view starts 850 pixels wide and the side panel 350; extra width goes to the view through
    // stretch factor 1.
    splitter->setSizes({850, 350});
    status_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    progress_->setMaximumWidth(220);
    progress_->hide();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(progress_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    connect(graphics_, &GraphicsWindow::measureTextChanged, status_, &QLabel::setText);
    connect(graphics_, &GraphicsWindow::statusTextRequested, this,
            [this](int, const QString& text) { status_->setText(text); });
    // Each start restarts the 400 ms single shot, so a burst of changes gives one run, and
    // runComparison(false) reuses the drawings already read.
    rerun_ = new QTimer(this);
    rerun_->setSingleShot(true);
    rerun_->setInterval(400);
    connect(rerun_, &QTimer::timeout, this, [this] { runComparison(false); });
    addKeys({QKeySequence(Qt::Key_F3), QKeySequence(Qt::Key_PageDown)}, &CompareWindow::nextChange);
    addKeys({QKeySequence(Qt::SHIFT | Qt::Key_F3), QKeySequence(Qt::Key_PageUp)},
            &CompareWindow::previousChange);
    addKeys({QKeySequence(Qt::Key_Escape)}, &CompareWindow::escape);
}

QWidget* CompareWindow::buildSidePanel() {
    auto* panel = new QWidget(this);
    auto* v = new QVBoxLayout(panel);
    files_ = new QLabel(panel);
    files_->setWordWrap(true);
    files_->setText(
        QStringLiteral("Alt: %1\nNeu: %2").arg(displayName(oldPath_), displayName(newPath_)));
    v->addWidget(files_);
    v->addWidget(buildGroupBox());
    v->addWidget(buildOptionsBox());
    title_ = new QLabel(QStringLiteral("Vergleiche …"), panel);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    v->addWidget(title_);
    auto* steps = new QHBoxLayout;
    auto* previous = new QPushButton(QStringLiteral("◀ &Vorherige"), panel);
    auto* next = new QPushButton(QStringLiteral("&Nächste ▶"), panel);
    previous->setToolTip(QStringLiteral("Vorherige Änderung (Umschalt+F3, Bild auf)"));
    next->setToolTip(QStringLiteral("Nächste Änderung (F3, Bild ab)"));
    connect(previous, &QPushButton::clicked, this, &CompareWindow::previousChange);
    connect(next, &QPushButton::clicked, this, &CompareWindow::nextChange);
    steps->addWidget(previous);
    steps->addWidget(next);
    v->addLayout(steps);
    changes_ = new QListWidget(panel);
    // A row's index equals the index of its change set, because fillChangeList adds one item per
    // set in order and only hides items, never leaves them out.
    connect(changes_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        goToChange(static_cast<std::size_t>(changes_->row(item)));
    });
    connect(changes_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        goToChange(static_cast<std::size_t>(changes_->row(item)));
    });
    v->addWidget(changes_, 1);
    layersOnlyInOne_ = new QLabel(panel);
    layersOnlyInOne_->setWordWrap(true);
    v->addWidget(layersOnlyInOne_);
    auto* tools = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("&Alles"), panel);
    connect(all, &QPushButton::clicked, graphics_, &GraphicsWindow::zoomAll);
    measure_ = new QPushButton(QStringLiteral("&Messen"), panel);
    measure_->setCheckable(true);
    // The status text is cleared because measuring writes its readings there.
    connect(measure_, &QPushButton::toggled, this, [this](bool on) {
        on ? graphics_->startMeasuring() : graphics_->endMeasuring();
        status_->clear();
    });
    auto* exportButton = new QPushButton(QStringLiteral("&Exportieren ..."), panel);
    connect(exportButton, &QPushButton::clicked, this, &CompareWindow::exportCommand);
    auto* print = new QPushButton(QStringLiteral("&Drucken ..."), panel);
    connect(print, &QPushButton::clicked, this, &CompareWindow::printCommand);
    for (QPushButton* b : {all, measure_, exportButton, print}) {
        tools->addWidget(b);
    }
    v->addLayout(tools);
    auto* close = new QPushButton(QStringLiteral("&Schließen"), panel);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    v->addWidget(close);
    return panel;
}

QWidget* CompareWindow::buildGroupBox() {
    auto* box = new QGroupBox(QStringLiteral("Zeigen"), this);
    auto* v = new QVBoxLayout(box);
    // The check boxes appear in this order, but groupBoxes_ is indexed by each group's enum value.
    const CompareGroup order[] = {CompareGroup::Added, CompareGroup::Removed, CompareGroup::Changed,
                                  CompareGroup::Unchanged};
    for (const CompareGroup g : order) {
        auto* check = new QCheckBox(QString::fromUtf8(compareGroupName(g)), box);
        check->setIcon(swatch(compareColour(g)));
        // Checked before the toggled connection exists, so building the box calls no
        // setGroupShown.
        check->setChecked(true);
        connect(check, &QCheckBox::toggled, this, [this, g](bool on) { setGroupShown(g, on); });
        groupBoxes_[static_cast<std::size_t>(g)] = check;
        v->addWidget(check);
    }
    return box;
}

QWidget* CompareWindow::buildOptionsBox() {
    auto* box = new QGroupBox(QStringLiteral("Vergleichen"), this);
    auto* v = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Toleranz:"), box));
    tolerance_ = new QDoubleSpinBox(box);
    useGermanNumbers(tolerance_);
    tolerance_->setDecimals(3);
    // Tolerance from 0 to 1000 drawing units, in steps of 0.01 with three decimals.
    tolerance_->setRange(0.0, 1000.0);
    tolerance_->setSingleStep(0.01);
    tolerance_->setValue(options_.tolerance);
    tolerance_->setSuffix(QStringLiteral(" Einheiten"));
    row->addWidget(tolerance_, 1);
    v->addLayout(row);
    toleranceHint_ = new QLabel(box);
    toleranceHint_->setWordWrap(true);
    v->addWidget(toleranceHint_);
    ignoreText_ = new QCheckBox(QStringLiteral("Geänderte Texte übergehen"), box);
    ignorePens_ = new QCheckBox(QStringLiteral("Geänderte Stifte (Farben) übergehen"), box);
    // The saved options are set before the connections below, so showing them schedules no
    // comparison.
    ignoreText_->setChecked(options_.ignoreText);
    ignorePens_->setChecked(options_.ignorePens);
    v->addWidget(ignoreText_);
    v->addWidget(ignorePens_);
    connect(tolerance_, &QDoubleSpinBox::valueChanged, this, &CompareWindow::setTolerance);
    connect(ignoreText_, &QCheckBox::toggled, this, &CompareWindow::setIgnoreText);
    connect(ignorePens_, &QCheckBox::toggled, this, &CompareWindow::setIgnorePens);
    auto* swap = new QPushButton(QStringLiteral("Alt und neu &tauschen"), box);
    connect(swap, &QPushButton::clicked, this, &CompareWindow::swapRevisions);
    v->addWidget(swap);
    // No drawing is read yet, so the first hint uses the scale 1:100.
    updateToleranceHint();
    return box;
}

void CompareWindow::start() {
    runComparison(true);
}

bool CompareWindow::busy() const {
    return worker_->busy;
}

void CompareWindow::cancel() {
    // With nothing under way, Esc and closing the window leave the status alone.
    if (!worker_->busy) {
        return;
    }
    worker_->cancelAll();
    // The run keeps going in its thread; cancelAll only asks it to stop between reads.
    ++worker_->generation;  // whatever the run still brings is not shown
    worker_->busy = false;
    progress_->hide();
    status_->setText(QStringLiteral("Abgebrochen."));
    // The previous result stays shown, and the title explains how to go on only when no comparison
    // has been shown yet.
    if (!result_) {
        title_->setText(
            QStringLiteral("Abgebrochen; \"Alt und neu tauschen\" oder eine Option "
                           "vergleicht erneut."));
    }
}

void CompareWindow::runComparison(bool load) {
    // A rerun falls back to loading when either drawing is missing, for example after a failed or
    // cancelled first load.
    load = load || !oldDrawing_ || !newDrawing_;
    // Older runs are asked to stop, and those already done are joined; the rest are joined by
    // later calls or by ~Worker.
    worker_->cancelAll();
    worker_->dropEnded();
    const std::uint64_t generation = ++worker_->generation;
    worker_->busy = true;
    // Loading shows a share starting at 0, while comparing shows a busy bar (-1) because it
    // reports no share.
    showBusy(load ? QStringLiteral("Lade …") : QStringLiteral("Vergleiche …"), load ? 0 : -1);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The guard lets queued calls see a window that was deleted before they ran.
    QPointer<CompareWindow> self(this);
    // Called on the worker thread, report posts showBusy to the GUI thread. The old file fills 0
    // to 50 and the new one 50 to 100: the new file at 60 % gives 50 + 30 = 80, and 100 switches
    // the text to comparing.
    auto report = [self, generation](int percent) {
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, percent] {
                if (self && self->worker_->generation == generation && self->worker_->busy) {
                    self->showBusy(
                        percent < 100 ? QStringLiteral("Lade …") : QStringLiteral("Vergleiche …"),
                        percent < 100 ? percent : -1);
                }
            },
            Qt::QueuedConnection);
    };
    // Paths, drawings and options are captured by value, so edits on the GUI thread during the run
    // leave this run's inputs alone.
    auto job = [=, oldPath = oldPath_, newPath = newPath_, oldDrawing = oldDrawing_,
                newDrawing = newDrawing_, options = options_]() mutable {
        auto outcome = std::make_shared<Outcome>();
        try {
            if (load) {
                oldDrawing = readRevision(
                    oldPath, cancel.get(), [&](int p) { report(p / 2); }, outcome->error);
                // The new file is read only when the old one was, so the error names the first
                // file that failed.
                if (oldDrawing) {
                    newDrawing = readRevision(
                        newPath, cancel.get(), [&](int p) { report(50 + p / 2); }, outcome->error);
                }
            }
            report(100);
            // The cancel flag is checked only here; once compareDrawings has started, the run goes
            // to its end.
            if (oldDrawing && newDrawing && !cancel->load()) {
                auto result = std::make_shared<CompareResult>(
                    compareDrawings(*oldDrawing, *newDrawing, options));
                outcome->drawing = std::make_unique<ComparisonDrawing>(
                    buildComparisonDrawing(*oldDrawing, *newDrawing, *result));
                outcome->result = std::move(result);
            }
        } catch (const std::bad_alloc&) {
            outcome->error = QStringLiteral("Nicht genug Arbeitsspeicher für den Vergleich.");
            // The drawing is dropped so that finished treats an out-of-memory run as failed.
            outcome->drawing.reset();
        }
        // The flag is read at the end, so a run cancelled during the comparison is still marked
        // cancelled and dropped.
        outcome->cancelled = cancel->load();
        outcome->oldDrawing = std::move(oldDrawing);
        outcome->newDrawing = std::move(newDrawing);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, outcome] {
                if (self) {
                    self->finished(generation, outcome);
                }
            },
            Qt::QueuedConnection);
        // Set only after the outcome has been posted, so a join in dropEnded never waits for work
        // still in progress.
        done->store(true);
    };
    worker_->runs.push_back({std::thread(std::move(job)), cancel, done});
}

void CompareWindow::finished(std::uint64_t generation, std::shared_ptr<Outcome> outcome) {
    worker_->dropEnded();
    // busy stays as it is here, because it belongs to the newer run or was already cleared by
    // cancel.
    if (generation != worker_->generation || outcome->cancelled) {
        return;  // cancelled, or a newer run is under way
    }
    worker_->busy = false;
    progress_->hide();
    status_->clear();
    if (!outcome->error.isEmpty() || !outcome->drawing) {
        message(outcome->error.isEmpty() ? QStringLiteral("Der Vergleich ist fehlgeschlagen.")
                                         : outcome->error);
        title_->setText(QStringLiteral("Kein Vergleich."));
        emit comparisonDone(false);
        return;
    }
    showOutcome(*outcome);
    emit comparisonDone(true);
}

void CompareWindow::showOutcome(Outcome& outcome) {
    // The drawings are kept so that reruns skip reading and swapRevisions can exchange them.
    oldDrawing_ = std::move(outcome.oldDrawing);
    newDrawing_ = std::move(outcome.newDrawing);
    result_ = std::move(outcome.result);
    // Picture work on the old drawing is finished before the drawing is replaced.
    graphics_->finishPictures();
    ComparisonDrawing& d = *outcome.drawing;
    for (const CompareGroup g : kAllCompareGroups) {
        // Groups that are unchecked are hidden in the new drawing before it is installed. Counts
        // are shown in German form, so 1234 reads "1.234".
        if (!visibility_[g]) {
            showCompareGroup(d, g, false);
        }
        groupBoxes_[static_cast<std::size_t>(g)]->setText(QStringLiteral("%1 (%2)").arg(
            QString::fromUtf8(compareGroupName(g)),
            QLocale(QLocale::German).toString(static_cast<qulonglong>(d.count(g)))));
    }
    // The model moves into state_, and shown_ keeps only the group ranges that setGroupShown needs
    // later.
    installDrawing(state_, std::move(d.model));
    shown_.first = d.first;
    shown_.end = d.end;
    // Only the first result fits the view to the drawing; later results keep the user's zoom.
    if (!viewFitted_) {
        viewFitted_ = true;
        graphics_->drawingLoaded();
    } else {
        graphics_->drawingChanged();
    }
    // The index is reset because the new result's change list can differ from the old one.
    current_.reset();
    fillChangeList();
    updateToleranceHint();
    showCurrent();
}

void CompareWindow::fillChangeList() {
    changes_->clear();
    const auto& sets = result_->changes;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const QString line = QString::fromStdString(changeSetLine(i, sets.size(), sets[i]));
        auto* item = new QListWidgetItem(line, changes_);
        item->setToolTip(line);
        item->setHidden(!changeSetShown(sets[i], visibility_));
    }
    QStringList only;
    for (const int l : result_->layersOnlyInOld) {
        only << QStringLiteral("Folie %1 gibt es nur in der alten Zeichnung.").arg(l);
    }
    for (const int l : result_->layersOnlyInNew) {
        only << QStringLiteral("Folie %1 gibt es nur in der neuen Zeichnung.").arg(l);
    }
    if (!result_->commonArea) {
        only << QStringLiteral(
            "Hinweis: Die beiden Zeichnungen haben keinen gemeinsamen "
            "Bereich.");
    }
    layersOnlyInOne_->setText(only.join(QLatin1Char('\n')));
}

QString CompareWindow::changeTitle() const {
    if (!result_) {
        return title_->text();
    }
    const std::size_t n = result_->changes.size();
    if (n == 0) {
        return result_->equal() ? QStringLiteral("Keine Unterschiede")
                                : QStringLiteral("Keine Änderungen an Elementen");
    }
    // With changes but none chosen, only the count is shown, for example 12 gives "12 Änderungen".
    if (!current_) {
        return n == 1 ? QStringLiteral("1 Änderung") : QStringLiteral("%1 Änderungen").arg(n);
    }
    return QString::fromStdString(changeSetTitle(*current_, n));
}

QString CompareWindow::caption() const {
    // The change shown stands in the title too, so that the taskbar and scripts see it.
    const QString files =
        QStringLiteral("Vergleich: %1 → %2").arg(displayName(oldPath_), displayName(newPath_));
    return result_ ? files + QStringLiteral(" – ") + changeTitle() : files;
}

void CompareWindow::showCurrent() {
    title_->setText(changeTitle());
    setWindowTitle(caption());
    DrawingOverlay overlay;
    // The bounds check keeps an index from an older list from reaching past the current one.
    if (current_ && result_ && *current_ < result_->changes.size()) {
        const ChangeSet& set = result_->changes[*current_];
        // A set as small as a dot is shown with a fiftieth of the drawing around it.
        const GeometryBox whole =
            drawingExtentsOf(state_.drawing.store).value_or(GeometryBox{0, 0, 1, 1});
        // For a 200 by 100 drawing the least box is 4 units wide; a drawing without extents falls
        // back to a 1 by 1 box, giving 0.02.
        const double least = std::max(whole.xmax - whole.xmin, whole.ymax - whole.ymin) / 50.0;
        graphics_->zoomToBox(set.box, least);
        // The frame stands a few pixels outside the set, so that it hides none of its lines.
        const double m = 4.0 * graphics_->unitsPerPixel();
        overlay.marked =
            GeometryBox{set.box.xmin - m, set.box.ymin - m, set.box.xmax + m, set.box.ymax + m};
        changes_->setCurrentRow(static_cast<int>(*current_));
    }
    // The overlay is set even when empty, so a frame left over from an earlier change disappears.
    graphics_->setOverlay(std::move(overlay));
}

void CompareWindow::nextChange() {
    if (result_) {
        // Without a result the keys and buttons do nothing.
        current_ = stepChangeSet(result_->changes, current_, +1, visibility_);
        showCurrent();
    }
}

void CompareWindow::previousChange() {
    if (result_) {
        current_ = stepChangeSet(result_->changes, current_, -1, visibility_);
        showCurrent();
    }
}

void CompareWindow::goToChange(std::size_t index) {
    // Indices outside the list are ignored.
    if (result_ && index < result_->changes.size()) {
        current_ = index;
        showCurrent();
    }
}

void CompareWindow::setGroupShown(CompareGroup group, bool shown) {
    // Returning on an unchanged state also stops the re-entry caused by setChecked through the
    // box's toggled signal.
    if (visibility_[group] == shown) {
        return;
    }
    visibility_.set(group, shown);
    groupBoxes_[static_cast<std::size_t>(group)]->setChecked(shown);
    if (!result_) {
        return;
    }
    graphics_->finishPictures();
    // The installed model is wrapped with its stored ranges so showCompareGroup can hide or show
    // the group in place. The model is then moved back, with no new comparison.
    ComparisonDrawing view;
    view.first = shown_.first;
    view.end = shown_.end;
    view.model = std::move(state_.drawing);
    showCompareGroup(view, group, shown);
    state_.drawing = std::move(view.model);
    graphics_->drawingChanged();
    fillChangeList();
    // The chosen change is dropped when its set belongs only to groups now hidden.
    if (current_ && !changeSetShown(result_->changes[*current_], visibility_)) {
        current_.reset();
    }
    showCurrent();
}

void CompareWindow::setTolerance(double tolerance) {
    // The spin box clamps and rounds the value it is given, and the value it settles on is the one
    // stored.
    if (tolerance_->value() != tolerance) {
        tolerance_->setValue(tolerance);  // comes back here through the signal
        return;
    }
    options_.tolerance = tolerance;
    updateToleranceHint();
    scheduleComparison();
}

void CompareWindow::setIgnoreText(bool on) {
    // setChecked re-emits toggled only on a change; the second pass finds the option already set
    // and stops.
    ignoreText_->setChecked(on);
    if (options_.ignoreText != on) {
        options_.ignoreText = on;
        programSettings().setValue(QStringLiteral("vergleich/texteUebergehen"), on);
        scheduleComparison();
    }
}

void CompareWindow::setIgnorePens(bool on) {
    ignorePens_->setChecked(on);
    if (options_.ignorePens != on) {
        options_.ignorePens = on;
        programSettings().setValue(QStringLiteral("vergleich/stifteUebergehen"), on);
        scheduleComparison();
    }
}

void CompareWindow::scheduleComparison() {
    // Typing a tolerance gives one comparison when the typing pauses, not one per key.
    rerun_->start();
}

void CompareWindow::swapRevisions() {
    // The loaded drawings are swapped with the paths, so the rerun compares without reading the
    // files again.
    std::swap(oldPath_, newPath_);
    std::swap(oldDrawing_, newDrawing_);
    setWindowTitle(caption());
    files_->setText(
        QStringLiteral("Alt: %1\nNeu: %2").arg(displayName(oldPath_), displayName(newPath_)));
    runComparison(false);
}

void CompareWindow::updateToleranceHint() {
    // Drawing units are centimetres on paper; the real size follows from the first scale.
    const QLocale german(QLocale::German);
    // The hint uses 1:100 when the new drawing has no scale or its first denominator is not
    // positive.
    int denominator = 100;
    if (newDrawing_ && !newDrawing_->scales.entries().empty() &&
        newDrawing_->scales.entries().front().denominator > 0) {
        denominator = newDrawing_->scales.entries().front().denominator;
    }
    // A tolerance of 0.01 gives 0.1 mm on paper, and at 1:100 that is 0.1 × 100 / 10 = 1 cm.
    const double paperMm = options_.tolerance * 10.0;
    toleranceHint_->setText(QStringLiteral("= %1 mm auf dem Papier, %2 cm bei 1:%3 "
                                           "(Vorgabe 0,01: die Druckauflösung)")
                                .arg(german.toString(paperMm, 'g', 4),
                                     german.toString(paperMm * denominator / 10.0, 'g', 4))
                                .arg(denominator));
}

void CompareWindow::showBusy(const QString& text, int percent) {
    status_->setText(text + QStringLiteral(" (Esc bricht ab)"));
    // A range of 0 to 0 makes the bar run without showing a share.
    progress_->setRange(0, percent < 0 ? 0 : 100);  // 0..0: busy without a share
    if (percent >= 0) {
        progress_->setValue(percent);
    }
    progress_->show();
}

void CompareWindow::message(const QString& text) {
    // A message hook, when set, replaces the blocking warning box.
    if (hooks_.message) {
        hooks_.message(QString::fromUtf8(kCaption), text);
    } else {
        QMessageBox::warning(this, QString::fromUtf8(kCaption), text);
    }
}

void CompareWindow::addKeys(const QList<QKeySequence>& keys, void (CompareWindow::*command)()) {
    // Window-wide, so that the keys work whichever part of the window has the focus.
    auto* action = new QAction(this);
    action->setShortcuts(keys);
    // Window-wide shortcuts need the action added to this window, as the next lines do.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, command);
    addAction(action);
}

void CompareWindow::escape() {
    // Esc first cancels running work; otherwise it ends a zoom window, and only when there was
    // none does it switch measuring off.
    if (busy()) {
        cancel();
    } else if (!graphics_->cancelZoomWindow() && measure_->isChecked()) {
        measure_->setChecked(false);
    }
}

// These keys reach this handler only when the focused child passes them on.
void CompareWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Home:
            graphics_->zoomAll();
            return;
        case Qt::Key_Plus:
            graphics_->zoomAtCentre(1.25);
            return;
        case Qt::Key_Minus:
            graphics_->zoomAtCentre(0.8);
            return;
        case Qt::Key_Backspace:
            graphics_->zoomPrevious();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void CompareWindow::closeEvent(QCloseEvent* event) {
    // cancel does not join the running thread; that happens when the window is deleted.
    cancel();
    // Back to the window it was opened from.
    if (QWidget* main = parentWidget()) {
        main->raise();
        main->activateWindow();
    }
    event->accept();
}

}  // namespace planora
