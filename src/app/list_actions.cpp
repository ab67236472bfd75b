// The document list's commands in the main window: saving the list as an archive (or, under a
// ".zip" name, packing its drawings), opening an archive, and showing, refreshing and describing
// its items.
#include <QApplication>

#include "document_list_widget.h"
#include "drawing_info_dialog.h"
#include "file_types.h"
#include "graphics_window.h"
#include "local_file_names.h"
#include "main_window.h"
#include "status_texts.h"

namespace planora {

void MainWindow::saveList() {
    DialogSetup setup = dialogMemory_.saveDialogSetup(false);
    setup.folder = outputStartFolder(OutputKind::List);
    const QString chosen = saveRunner_(setup);
    if (chosen.isEmpty()) {
        return;
    }
    const QString path = dialogMemory_.acceptSaveChoice(resolveLossyFileName(chosen));
    // The dialog only asked whether to replace the file; a drawing or any other file that is not
    // a list is never replaced, whatever its name.
    if (const auto refused = listTargetRefusal(path)) {
        showMessage(QMessageBox::Warning, QString::fromUtf8(kCaptionWarning), *refused);
        return;
    }
    if (!confirmOutputTarget(path)) {
        return;
    }
    outputFolders_.remember(OutputKind::List, path);
    if (isZipFile(path, false)) {
        packListAsZip(path);
        return;
    }
    // Drawings unpacked from zip files are stored as "plans.zip[EG/Wand.akt]", not as their
    // temporary copies, which go when the program ends.
    const std::string why = documentList_->list().saveArchive(
        localFileName(path), [this](const std::string& p) { return zipFolders_.originOf(p); });
    if (!why.empty()) {
        // The reason starts with "Speichern fehl!"; an earlier archive of that name is kept.
        showMessage(QMessageBox::NoIcon, QString::fromUtf8(kCaptionWarning),
                    QString::fromStdString(why));
    }
}

void MainWindow::openArchive(const QString& path) {
    // A list is only replaced by an archive that could be read: when the file or its thumbnails
    // cannot be read, the list that is shown stays.
    DocumentList& list = documentList_->list();
    const DocumentList::LoadResult result = list.loadArchive(localFileName(path));
    if (!result.ok) {
        const bool plain = result.message == kArchiveLoadBadImages;
        showMessage(plain ? QMessageBox::NoIcon : QMessageBox::Warning,
                    QString::fromUtf8(kCaptionWarning), QString::fromStdString(result.message));
        return;
    }
    Progress unpacking;
    const std::vector<std::string> missing = list.unpackZipItems(zipFolders_, unpacking);
    documentList_->rebuild();
    if (!result.message.empty()) {
        // The thumbnails were read, the items were not.
        showMessage(QMessageBox::Warning, QString::fromUtf8(kCaptionWarning),
                    QString::fromStdString(result.message));
    }
    QStringList notes;
    for (const std::string& warning : result.warnings) {
        notes << QString::fromStdString(warning);
    }
    for (const std::string& note : missing) {
        notes << QString::fromStdString(note).trimmed();
    }
    if (!notes.isEmpty()) {
        showMessage(QMessageBox::Warning, QString::fromUtf8(kCaptionWarning),
                    path + QStringLiteral(":\n") + notes.join(QLatin1Char('\n')));
    }
}

bool MainWindow::showListEntry(int index) {
    if (loading_) {
        return false;
    }
    const auto& items = documentList_->list().items();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        return false;
    }
    const std::string stored = items[static_cast<std::size_t>(index)].entry.path();
    // Archives made elsewhere hold paths of that machine; a drawing of the same name beside the
    // archive is taken instead. The archive itself is not changed.
    const auto found = locateListedDrawing(stored, documentList_->list().archiveFolder());
    if (!found) {
        showMessage(QMessageBox::Warning, QString::fromUtf8(kCaptionWarning),
                    QString::fromStdString(listedDrawingMissingMessage(stored)));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int rejected =
        openFile(fileNameFromLocal(QByteArray::fromStdString(*found)), false, false);
    QApplication::restoreOverrideCursor();
    graphics_->zoomAll();
    updateStatusFields();
    buildScaleMenu();
    return rejected == 0;
}

void MainWindow::refreshListEntry() {
    const int index = documentList_->currentEntryIndex();
    if (index < 0) {
        return;
    }
    // The new thumbnail shows the file as it is on disk now; when it cannot be opened, the old
    // thumbnail stays rather than showing whatever drawing happens to be loaded.
    if (!showListEntry(index)) {
        return;
    }
    documentList_->refreshThumbnail(index, state_.drawing, state_.renderer);
}

void MainWindow::showListInformation() {
    if (const DocumentEntry* entry = documentList_->currentEntry()) {
        DrawingInfoDialog dialog(*entry, this);
        infoRunner_(dialog);
    }
}

}  // namespace planora
