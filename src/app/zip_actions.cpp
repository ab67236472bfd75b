// Zip files in the main window: opening one unpacks it into a "zpt…" folder and lists its
// drawings; saving the list under a ".zip" name packs its drawings; "Zip-Datei entpacken" copies
// an unpacked drawing elsewhere. While a zip file is worked on, a progress bar stands in place of
// the status line.
#include <QApplication>
#include <QProgressBar>

#include "document_list_widget.h"
#include "file_copy.h"
#include "local_file_names.h"
#include "main_window.h"
#include "progress.h"
#include "status_line.h"
#include "status_texts.h"

namespace planora {

namespace {

constexpr char kZipErrorCaption[] = "Planora: Zip-Fehler";
constexpr char kZipInfoCaption[] = "Planora - Information";
constexpr char kZipNotUnpackedText[] = "Zip-Datei konnte nicht ausgepackt werden!";
constexpr char kUmlautCaption[] = "Planora - Achtung";
constexpr char kUmlautQuestion[] =
    "Mindestens ein Dateiname enthält Umlaute (äöüß...).\n"
    "Diese können von Planora in einer Zip-Datei nicht korrekt konvertiert\n"
    "werden. Sie können den Zip-Vorgang jetzt abbrechen und die Dateien\n"
    "umbenennen. Andererseits können Sie auch fortfahren und später beim\n"
    "Auspacken die Dateinamen korrigieren.\n\n"
    "Möchten Sie weitermachen?";

QString localText(const std::string& bytes) {
    return fileNameFromLocal(QByteArray::fromStdString(bytes));
}

}  // namespace

// While a zip file is packed or unpacked the progress bar stands in place of the status line and
// the title shows the caption of the run. The work runs on this thread; between reads the window
// repaints, while mouse and keyboard input waits until the run is over.
class MainWindow::ZipRun {
  public:
    explicit ZipRun(MainWindow& window) : window_(window), title_(window.windowTitle()) {
        window_.zipRunning_ = true;
        QProgressBar* bar = window_.progressBar_;
        bar->setGeometry(window_.statusRect());
        window_.statusLine_->hide();
        bar->show();
        bar->setRange(0, 1);
        bar->setValue(0);
        progress_.initProgress(kMainWindowProgressFields);
        ProgressSink sink;
        sink.setTitle = [this](const std::string& title) {
            window_.setWindowTitle(localText(title));
        };
        sink.setBarRange = [bar](int, int steps) {
            bar->setRange(0, std::max(steps, 1));
            bar->setValue(0);
        };
        sink.stepBar = [bar](int) { bar->setValue(std::min(bar->value() + 1, bar->maximum())); };
        sink.keepAlive = [] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        progress_.attachProgress(std::move(sink));
    }
    ~ZipRun() {
        window_.progressBar_->hide();
        window_.statusLine_->show();
        window_.setWindowTitle(title_);
        window_.zipRunning_ = false;
    }
    ZipRun(const ZipRun&) = delete;
    ZipRun& operator=(const ZipRun&) = delete;

    Progress& progress() { return progress_; }

  private:
    MainWindow& window_;
    QString title_;
    Progress progress_;
};

void MainWindow::openZip(const QString& path, bool rebuildRecentMenu) {
    const std::string zipPath = localFileName(path);
    // One new folder per opening; it goes with its contents when the window closes.
    const auto folder = zipFolders_.makeZipTempFolder(zipPath);
    if (!folder) {
        showMessage(QMessageBox::Information, QString::fromUtf8(kZipInfoCaption),
                    QString::fromUtf8(kZipNotUnpackedText));
        return;
    }
    std::vector<UnpackedDrawing> drawings;
    {
        ZipRun run(*this);
        drawings = unpackZip(ZipSource{zipPath}, *folder, run.progress());
    }
    if (!zipErrorLog().empty()) {
        // Nothing of a zip file that did not unpack cleanly is opened; the log's lines (some
        // of them the zip library's own) follow a plain German headline.
        showMessage(QMessageBox::Warning, QString::fromUtf8(kZipErrorCaption),
                    QStringLiteral("Aus der Zip-Datei %1 wurde nichts geöffnet:\n\n%2")
                        .arg(path, localText(zipErrorLog()).trimmed()));
        return;
    }
    QStringList paths;
    for (const UnpackedDrawing& drawing : drawings) {
        paths << localText(drawing.path);
    }
    openFileList(paths, rebuildRecentMenu);
    recent_.addRecentFile(path);
}

void MainWindow::packListAsZip(const QString& path) {
    const std::vector<std::string> paths = documentList_->list().collectPaths();
    if (countUmlautNames(paths) > 0 &&
        !questionHandler_({QMessageBox::Question, QString::fromUtf8(kUmlautCaption),
                           QString::fromUtf8(kUmlautQuestion)})) {
        return;
    }
    {
        ZipRun run(*this);
        // The save dialog has asked before replacing an existing file.
        packZip(localFileName(path), paths, PackOptions{}, run.progress());
    }
    if (!zipErrorLog().empty()) {
        showMessage(QMessageBox::Warning, QString::fromUtf8(kZipErrorCaption),
                    localText(zipErrorLog()).trimmed());
        return;
    }
    setStatusText(StatusMessagePart, zipPackedText(path, static_cast<int>(paths.size())));
}

bool MainWindow::currentEntryFromZip() const {
    const DocumentEntry* entry = documentList_->currentEntry();
    return entry != nullptr && zipFolders_.isInZipTempFolder(entry->path());
}

void MainWindow::copyListEntryOut() {
    if (!currentEntryFromZip()) {
        return;  // the command is greyed for such items
    }
    const std::string source = documentList_->currentEntry()->path();
    const auto zip = zipFolders_.zipOfTempPath(source);
    const QString fallback = zip ? folderOfPath(localText(*zip)) : QString();
    // The drawing's own name with ".akt" and the drawing filter, whatever the list was saved as.
    const QString chosen = saveRunner_(unzipDialogSetup(
        localText(source), outputFolders_.startFolder(OutputKind::Unzip, fallback)));
    if (chosen.isEmpty()) {
        return;
    }
    const QString target = unzipTargetPath(resolveLossyFileName(chosen));
    if (!confirmOutputTarget(target)) {
        return;
    }
    outputFolders_.remember(OutputKind::Unzip, target);
    if (const auto why = copyRegularFile(source, localFileName(target))) {
        showMessage(QMessageBox::Warning, QString::fromUtf8(kCaptionWarning),
                    QStringLiteral("Die Zeichnung wurde nicht kopiert.\n") + *why);
    }
}

QString MainWindow::outputStartFolder(OutputKind kind) const {
    // Beside the zip file a drawing came out of, else beside the drawing.
    const std::string& drawing = state_.drawing.currentDrawingPath;
    QString fallback;
    if (const auto zip = zipFolders_.zipOfTempPath(drawing)) {
        fallback = folderOfPath(localText(*zip));
    } else if (!drawing.empty()) {
        fallback = folderOfPath(localText(drawing));
    }
    return outputFolders_.startFolder(kind, fallback);
}

bool MainWindow::confirmOutputTarget(const QString& path) {
    if (!isInZipTempFolder(path) && !zipFolders_.isInZipTempFolder(localFileName(path))) {
        return true;
    }
    return questionHandler_({QMessageBox::Warning, QString::fromUtf8(kZipTempTargetCaption),
                             zipTempTargetQuestion(path)});
}

}  // namespace planora
