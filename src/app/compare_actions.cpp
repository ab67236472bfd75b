// "Vergleichen mit ...": opens the window "Vergleich" (src/compare_view) for two drawings selected
// in the document list, the one listed first taken as the older revision, or else for a drawing
// chosen in a file dialog (the older) against the drawing shown (the newer).
#include <QFileDialog>
#include <QFileInfo>

#include <sys/stat.h>

#include "compare_window.h"
#include "document_list_widget.h"
#include "local_file_names.h"
#include "main_window.h"
#include "status_texts.h"

namespace planora {

namespace {

// Two names count as the same file when their local names match byte for byte. Failing that, they
// count as the same when both stat calls succeed and report the same device and inode, which also
// catches hard links and symlinks to one file. If either stat fails and the names differ, the
// result is false.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    const std::string la = localFileName(a), lb = localFileName(b);
    return la == lb || (::stat(la.c_str(), &sa) == 0 && ::stat(lb.c_str(), &sb) == 0 &&
                        sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino);
}

}  // namespace

CompareWindow* MainWindow::compareWindow() const {
    return compareWindow_.data();
}

void MainWindow::compareWith() {
    const QString caption = QString::fromUtf8(kCaptionWarning);
    QString oldPath, newPath;
    const std::vector<int> selected = documentList_->selectedEntryIndexes();
    // With exactly two entries selected, the first index returned becomes the older drawing and
    // the second the newer.
    if (selected.size() == 2) {
        QStringList paths;
        for (const int index : selected) {
            const std::string stored =
                documentList_->list().items()[static_cast<std::size_t>(index)].entry.path();
            const auto found = locateListedDrawing(stored, documentList_->list().archiveFolder());
            // One drawing that cannot be found stops the whole comparison before any window is
            // created.
            if (!found) {
                showMessage(QMessageBox::Warning, caption,
                            QString::fromStdString(listedDrawingMissingMessage(stored)));
                return;
            }
            paths << fileNameFromLocal(QByteArray::fromStdString(*found));
        }
        oldPath = paths[0];
        newPath = paths[1];
    } else if (state_.drawing.loaded) {
        newPath = fileNameFromLocal(QByteArray::fromStdString(state_.drawing.currentDrawingPath));
        const QString folder = QFileInfo(newPath).absolutePath();
        oldPath = compareFileRunner_
                      ? compareFileRunner_(folder)
                      : QFileDialog::getOpenFileName(
                            this, QStringLiteral("Vergleichen mit ..."), folder,
                            QStringLiteral("Zeichnungen (*.akt *.AKT);;Alle Dateien (*)"));
        // An empty name means the dialog was cancelled, so nothing opens.
        if (oldPath.isEmpty()) {
            return;
        }
    } else {
        showMessage(QMessageBox::Information, caption,
                    QStringLiteral("Zum Vergleichen eine Zeichnung öffnen oder zwei Zeichnungen "
                                   "in der Liste auswählen (Strg + Klick)."));
        return;
    }
    // This check runs after both names are known. It therefore also refuses a pair from the list,
    // or a file picked in the dialog, that is the same file as the other.
    if (sameFile(oldPath, newPath)) {
        showMessage(QMessageBox::Warning, caption,
                    QStringLiteral("Beide Angaben bezeichnen dieselbe Datei (%1); verglichen "
                                   "werden zwei Stände.")
                        .arg(QFileInfo(newPath).fileName()));
        return;
    }
    // The hooks are set before start() is called. The window's messages then go through the main
    // window's showMessage as warnings.
    auto* window = new CompareWindow(oldPath, newPath, state_.renderer.backgroundColour(), this);
    CompareWindowHooks hooks;
    hooks.message = [this](const QString& title, const QString& text) {
        showMessage(QMessageBox::Warning, title, text);
    };
    window->setHooks(std::move(hooks));
    // compareWindow_ now refers to this newest window. An earlier comparison window is not closed
    // here.
    compareWindow_ = window;
    window->show();
    window->start();
}

}  // namespace planora
