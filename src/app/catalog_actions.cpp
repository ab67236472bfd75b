// The drawing catalogue in the main window: "Katalog > Ordner aufnehmen ..." and "Katalog >
// Suchen ...", opening a search result (also out of a zip file or an archive) through the file
// intake, and the catalogue's database in "Optionen > Allgemein ...". The windows themselves
// live in src/catalog_view.
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

#include <sys/stat.h>

#include "archive_file.h"
#include "catalog_database.h"
#include "catalog_indexing.h"
#include "catalog_search_window.h"
#include "document_list.h"
#include "find_bar.h"
#include "general_options_dialog.h"
#include "graphics_window.h"
#include "local_file_names.h"
#include "main_window.h"
#include "status_texts.h"

namespace planora {

namespace {

// The setting that names the catalogue's database; `planora-cli catalog` reads it too.
const QString kCatalogSetting = QStringLiteral("Katalogdatenbank");
const QString kCatalogFolderSetting = QStringLiteral("KatalogOrdner");
constexpr char kCatalogCaption[] = "Planora - Katalog";

bool isRegularFile(const std::string& local) {
    struct stat st {};
    return ::stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The catalogue stores local names as UTF-8.
std::string localOf(const std::string& stored) {
    return localFileName(QString::fromStdString(stored));
}

// "liste.ad[garage.akt]": the archive and the name of its item.
std::optional<std::pair<std::string, std::string>> archiveReference(const std::string& path) {
    if (path.empty() || path.back() != ']') {
        return std::nullopt;
    }
    const std::size_t open = path.rfind('[');
    if (open == std::string::npos || open < 3) {
        return std::nullopt;
    }
    const QString archive = QString::fromStdString(path.substr(0, open));
    if (!archive.endsWith(QStringLiteral(".ad"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return std::make_pair(path.substr(0, open), path.substr(open + 1, path.size() - open - 2));
}

// The name an archive's item is catalogued under: the file name of its stored path, for an
// item out of a zip file the entry's.
std::string catalogItemName(std::string stored) {
    if (const auto zip = parseZipEntryReference(stored)) {
        stored = zip->entryName;
    }
    const std::size_t cut = stored.find_last_of("/\\");
    return cut == std::string::npos ? stored : stored.substr(cut + 1);
}

// The drawing an archive's item stands for, as the indexer found it: its stored path, else a
// file of its name beside the archive. None when the archive or the item is gone.
std::optional<std::string> archivedDrawing(const std::string& archivePath,
                                           const std::string& itemName) {
    const std::string local = localOf(archivePath);
    if (!isRegularFile(local)) {
        return std::nullopt;
    }
    const ArchiveContents contents = readArchiveFile(local);
    if (contents.status != ArchiveLoadStatus::Ok) {
        return std::nullopt;
    }
    const std::string folder =
        QFileInfo(QString::fromStdString(archivePath)).absolutePath().toStdString();
    for (const ArchiveItem& item : contents.items.items) {
        if (catalogItemName(item.entry.path()) != itemName) {
            continue;
        }
        if (auto found = locateListedDrawing(item.entry.path(), localOf(folder))) {
            return found;
        }
        const std::string beside = localOf(folder + "/" + itemName);
        return isRegularFile(beside) ? std::optional(beside) : std::nullopt;
    }
    return std::nullopt;
}

// Checks a database for the options dialog: the reason it cannot be used, empty when it can.
QString checkCatalogDatabase(const QString& location) {
    if (!location.isEmpty() && !isPostgresAddress(location.toStdString()) &&
        !QFileInfo(location).isAbsolute()) {
        return QStringLiteral(
            "Bitte eine Adresse postgresql://BENUTZER@RECHNER:PORT/DATENBANK "
            "oder den vollständigen Pfad einer SQLite-Datei eingeben (leer: die "
            "eigene Datei katalog.sqlite).");
    }
    CatalogDatabase db;
    std::string error;
    if (db.open(location.toStdString(), error)) {
        return {};
    }
    // The server's hints on further lines are for its administrator.
    return QString::fromStdString(error).section(QLatin1Char('\n'), 0, 0).trimmed();
}

}  // namespace

QString MainWindow::catalogLocation() const {
    return settings_.readStringSetting(kCatalogSetting).value_or(QString()).trimmed();
}

void MainWindow::prepareCatalogOption(GeneralOptionsDialog& dialog) {
    dialog.setCatalogDatabase(catalogLocation(), checkCatalogDatabase);
}

void MainWindow::takeCatalogOption(const GeneralOptionsDialog& dialog) {
    if (dialog.catalogDatabase() == catalogLocation()) {
        return;
    }
    settings_.writeStringSetting(kCatalogSetting, dialog.catalogDatabase());
    if (catalogWindow_) {
        catalogWindow_->setDatabase(dialog.catalogDatabase());
    }
}

void MainWindow::indexCatalogFolder() {
    const QString start =
        settings_.readStringSetting(kCatalogFolderSetting)
            .value_or(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    const QString folder =
        catalogFolderRunner_ ? catalogFolderRunner_(start)
                             : QFileDialog::getExistingDirectory(
                                   this, QStringLiteral("Ordner in den Katalog aufnehmen"), start);
    if (folder.isEmpty()) {
        return;
    }
    settings_.writeStringSetting(kCatalogFolderSetting, folder);
    const IndexingOutcome outcome = runCatalogIndexing(this, catalogLocation(), folder);
    const bool fine = outcome.kind == IndexingOutcome::Kind::Done ||
                      outcome.kind == IndexingOutcome::Kind::Cancelled;
    showMessage(fine ? QMessageBox::Information : QMessageBox::Warning,
                QString::fromUtf8(kCatalogCaption), outcome.text);
    if (catalogWindow_ && catalogWindow_->isVisible()) {
        catalogWindow_->setDatabase(catalogLocation());  // shows what was just indexed
    }
}

void MainWindow::openCatalogSearch() {
    if (!catalogWindow_) {
        catalogWindow_ = new CatalogSearchWindow(this);
        connect(catalogWindow_, &CatalogSearchWindow::openRequested, this,
                [this](const QString& path, const QString& zoomText) {
                    openCatalogHit(path, zoomText);
                });
    }
    catalogWindow_->setDatabase(catalogLocation());
    catalogWindow_->open();
}

bool MainWindow::openCatalogHit(const QString& path, const QString& zoomText) {
    if (loading_) {
        return false;
    }
    const std::string stored = path.toStdString();
    QString target = path;
    const auto missing = [&](const QString& what) {
        showMessage(QMessageBox::Warning, QString::fromUtf8(kCatalogCaption),
                    QStringLiteral("%1 gibt es nicht mehr. Nehmen Sie den Ordner erneut in den "
                                   "Katalog auf.")
                        .arg(what));
        return false;
    };
    if (const auto zip = parseZipEntryReference(stored)) {
        const std::string local = localOf(zip->zipPath);
        if (!isRegularFile(local)) {
            return missing(QString::fromStdString(zip->zipPath));
        }
        Progress progress;
        const auto drawings = openZipFile(zipFolders_, local, progress);
        if (!drawings) {
            showMessage(QMessageBox::Warning, QStringLiteral("Planora: Zip-Fehler"),
                        QString::fromStdString(zipErrorLog()).trimmed());
            return false;
        }
        const auto entry = std::find_if(drawings->begin(), drawings->end(), [&](const auto& d) {
            return d.entryName == zip->entryName;
        });
        if (entry == drawings->end()) {
            return missing(path);
        }
        target = fileNameFromLocal(QByteArray::fromStdString(entry->path));
    } else if (const auto archive = archiveReference(stored)) {
        const auto found = archivedDrawing(archive->first, archive->second);
        if (!found) {
            return missing(path);
        }
        target = fileNameFromLocal(QByteArray::fromStdString(*found));
    } else if (!isRegularFile(localOf(stored))) {
        return missing(path);
    }
    if (openFile(target, true, true) > 0) {
        explainRejectedFiles(1);
        return false;
    }
    if (!state_.drawing.loaded) {
        return false;
    }
    updateStatusFields();
    if (zoomText.isEmpty()) {
        graphics_->zoomAll();
    } else {
        // The find bar zooms to the first text with the match; F3 goes on to the others.
        openFindBar();
        findBar_->patternField()->setText(zoomText);
    }
    raise();
    activateWindow();
    return true;
}

}  // namespace planora
