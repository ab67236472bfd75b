// The main window's file intake: every file the user brings in (the open dialog, the recent
// files, the command line, drops, the document list) enters through openFile(), which tells
// drawings, zip files and archives apart. A drawing that takes longer than a moment is read in
// the background while the window answers input.
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QTimer>

#include <chrono>

#include "document_list_widget.h"
#include "element_intake.h"
#include "file_types.h"
#include "graphics_window.h"
#include "layer_panel_widget.h"
#include "local_file_names.h"
#include "element_intake.h"
#include "main_window.h"
#include "status_texts.h"

namespace planora {

namespace {

// The longest the window blocks on a load before it answers input again.
constexpr int kAnswerWithinMs = 25;

}  // namespace

struct MainWindow::BackgroundLoad {
    explicit BackgroundLoad(DrawingRead& r) : read(r) {}
    DrawingRead& read;
    QEventLoop loop;
    bool announced = false;  // backgroundLoadStarted was emitted
};

void MainWindow::openCommandLineFiles() {
    openFileList(commandLineFiles_, true);
    startedRead_.reset();  // a read the intake did not take is not kept
    graphics_->zoomAll();
    buildScaleMenu();
}

void MainWindow::showOpenDialog() {
    const DialogSetup setup = dialogMemory_.openDialogSetup();
    QString selected = setup.selectedFilter;
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), setup.initialFile, setup.filters, &selected);
    if (path.isEmpty()) {
        return;
    }
    const QString chosen = dialogMemory_.acceptOpenChoice(resolveLossyFileName(path));
    if (openFile(chosen, true, true) > 0) {
        explainRejectedFiles(1);
    }
}

int MainWindow::openFile(const QString& path, bool rebuildRecentMenu, bool addToList) {
    int rejected = 0;
    // A folder, a named pipe or a device is never opened: reading a pipe would block the window.
    if (const auto notRegular = nonRegularFileText(path)) {
        showMessage(QMessageBox::Warning, QString::fromUtf8(kCaptionWarning),
                    loadErrorText(*notRegular));
        buildRecentMenu();
        return 1;
    }
    switch (classifyFile(path)) {
        case FileKind::Drawing:
            rejected = openDrawingFile(path, addToList) ? 1 : 0;
            break;
        case FileKind::Zip:
            // Its drawings come back through this function; their rejections are reported
            // there and not counted here.
            openZip(path, rebuildRecentMenu);
            break;
        case FileKind::Archive:
            openArchive(path);
            recent_.addRecentFile(path);
            break;
        case FileKind::Other:
            rejected = 1;
            break;
    }
    buildRecentMenu();
    return rejected;
}

bool MainWindow::openDrawingFile(const QString& path, bool addToList) {
    DrawingReadResult read = readDrawing(path);
    OpenResult& opened = read.open;
    if (opened.cancelled) {
        return false;  // nothing changes: the drawing, its view and the status line stay
    }
    if (!opened.ok()) {
        if (!opened.error.empty()) {
            showMessage(QMessageBox::Warning, QString::fromUtf8(kCaptionWarning),
                        loadErrorText(QString::fromStdString(opened.error)));
        }
        return true;
    }
    installReadDrawing(path, read, addToList);
    return false;
}

void MainWindow::installReadDrawing(const QString& path, DrawingReadResult& read, bool addToList) {
    graphics_->finishPictures();
    installDrawing(state_, std::move(*read.open.model));
    drawingReplaced();
    if (read.boxes) {
        // Built on the reading thread; the renderer checks them against the store.
        state_.renderer.adoptElementCache(std::move(read.boxes));
    }
    loadWarning_ = QString::fromStdString(read.open.warning);
    // The window's view is fitted to the drawing first: a large drawing's picture is then drawn
    // on the window's worker thread while this thread renders the thumbnail, with a view of its
    // own.
    graphics_->drawingLoaded();
    if (addToList) {
        documentList_->addDrawing(localFileName(path), state_.drawing, state_.renderer);
    }
    layerPanel_->refresh();
    updateStatusFields();
    setStatusText(StatusMessagePart, loadWarning_);  // clears an earlier warning
    if (!zipFolders_.isInZipTempFolder(localFileName(path))) {
        recent_.addRecentFile(path);  // an unpacked copy goes with the program
    }
    buildScaleMenu();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void MainWindow::setStartedRead(std::unique_ptr<DrawingRead> read) {
    startedRead_ = std::move(read);
}

DrawingReadResult MainWindow::readDrawing(const QString& path) {
    const std::string local = localFileName(path);
    // The read begun at the program's start serves the first open of its file only.
    std::unique_ptr<DrawingRead> read = std::move(startedRead_);
    if (read && read->path() != local) {
        read.reset();
    }
    // A load asked for while another runs in the background (a nested intake) is read here at
    // once.
    if (loading_ || backgroundLoadDelayMs_ < 0) {
        if (read) {
            return read->take();
        }
        return DrawingReadResult{openDrawing(local, figureOpenOptions()), nullptr};
    }
    if (!read) {
        read = std::make_unique<DrawingRead>(local);
    }
    // The window blocks for no longer than it may take to answer input; a load that takes
    // longer goes on while the window runs its event loop.
    const auto started = std::chrono::steady_clock::now();
    const int blockMs = std::min(backgroundLoadDelayMs_, kAnswerWithinMs);
    if (blockMs > 0 && read->finished(std::chrono::milliseconds(blockMs))) {
        return read->take();
    }
    return waitForRead(std::move(read), path, started);
}

DrawingReadResult MainWindow::waitForRead(std::unique_ptr<DrawingRead> read, const QString& path,
                                          std::chrono::steady_clock::time_point started) {
    BackgroundLoad load(*read);
    loading_ = &load;
    refreshCommandStates();
    // Longer than the delay: the wait cursor and "Lade <name> … n %" show.
    bool shown = false;
    QString before;
    const QString name = fileNameOfPath(path);
    auto showProgress = [&] {
        if (!shown) {
            if (std::chrono::steady_clock::now() - started <
                std::chrono::milliseconds(backgroundLoadDelayMs_)) {
                return;
            }
            shown = true;
            before = statusText(StatusMessagePart);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        setStatusText(StatusMessagePart,
                      QStringLiteral("Lade %1 … %2 %").arg(name).arg(read->percent()));
        if (!load.announced) {
            load.announced = true;
            emit backgroundLoadStarted(path);
        }
    };
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, &load.loop, [&] {
        if (read->finished()) {
            load.loop.quit();
        } else {
            showProgress();
        }
    });
    poll.start();
    showProgress();
    if (!read->cancelled() && !read->finished()) {
        load.loop.exec();
    }
    // The loop also ends when the program quits: a load that is not complete then is dropped.
    if (!read->finished()) {
        read->cancel();
    }
    poll.stop();
    loading_ = nullptr;
    refreshCommandStates();
    if (shown) {
        QApplication::restoreOverrideCursor();
        setStatusText(StatusMessagePart, before);
    }
    if (read->cancelled()) {
        keepCancelledRead(std::move(read));
        DrawingReadResult cancelled;
        cancelled.open.cancelled = true;
        return cancelled;
    }
    return read->take();
}

void MainWindow::keepCancelledRead(std::unique_ptr<DrawingRead> read) {
    // Only a complete load that nobody cancelled replaces the drawing. The reader stops at its
    // next step, or after the element boxes it is building: the window goes on without waiting
    // for it.
    if (read->finished()) {
        return;
    }
    cancelledReads_.push_back(std::move(read));
    if (!cancelledReadsPoll_) {
        cancelledReadsPoll_ = new QTimer(this);
        cancelledReadsPoll_->setInterval(50);
        connect(cancelledReadsPoll_, &QTimer::timeout, this, &MainWindow::dropEndedReads);
    }
    cancelledReadsPoll_->start();
}

void MainWindow::dropEndedReads() {
    std::erase_if(cancelledReads_,
                  [](const std::unique_ptr<DrawingRead>& r) { return r->finished(); });
    if (cancelledReads_.empty() && cancelledReadsPoll_) {
        cancelledReadsPoll_->stop();
    }
}

void MainWindow::cancelLoad() {
    if (loading_) {
        loading_->read.cancel();
        loading_->loop.quit();
    }
}

int MainWindow::openEach(const QStringList& paths, bool rebuildRecentMenu) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int rejected = 0;
    for (const QString& path : paths) {
        rejected += openFile(path, rebuildRecentMenu, true);
    }
    QApplication::restoreOverrideCursor();
    setStatusText(StatusMessagePart, QString());
    showLoadWarning();
    return rejected;
}

int MainWindow::openFileList(const QStringList& paths, bool rebuildRecentMenu) {
    const int rejected = openEach(paths, false);
    if (rejected > 0) {
        showMessage(QMessageBox::Information, QString::fromUtf8(kCaptionWarning),
                    rejectedCountText(rejected));
    }
    updateStatusFields();
    if (rebuildRecentMenu) {
        buildRecentMenu();
    }
    if (rejected > 0) {
        explainRejectedFiles(rejected);
    }
    return rejected;
}

void MainWindow::explainRejectedFiles(int count) {
    showMessage(QMessageBox::Warning, QString::fromUtf8(kCaptionInformation),
                rejectedExplanationText(count));
}

void MainWindow::handleDroppedFiles(const QStringList& paths) {
    if (loading_) {
        return;  // drops are not taken while a drawing is read
    }
    const int rejected = openEach(paths, true);
    graphics_->zoomAll();
    updateStatusFields();
    buildScaleMenu();
    if (rejected > 0) {
        explainRejectedFiles(rejected);
    }
}

void MainWindow::showLoadWarning() {
    if (!loadWarning_.isEmpty()) {
        setStatusText(StatusMessagePart, loadWarning_);
    }
}

}  // namespace planora
